/*
 * Describes one file system entry: its reference, stat data, kind, MIME type, preferred
 * application and where its icon comes from. Each SetTo clears the old state, finds the entry,
 * reads its stat data and opens the node. The first successful open also works out the type, so
 * kind and type stay known after the node is closed. Later calls that need the node use a
 * ModelNodeLazyOpener, which opens it for a scope and then restores the earlier state. fStatus
 * holds the outcome of the latest step, and fNode is null whenever the node is not open.
 */
#include "services/Model.h"

#include "services/Attributes.h"
#include "services/EachListItem.h"
#include "services/IconCache.h"
#include "services/ShellHooks.h"
#include "services/Utilities.h"
#include "services/WellKnownFolders.h"

#include "app/Message.h"
#include "app/Messenger.h"
#include "storage/AppFileInfo.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/SymLink.h"
#include "storage/Volume.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace YPrivate {

namespace {

// The node's own type and preferred application.
status_t GetNodeType(YNode* node, char* type)
{
	// The buffer must have room for Y_MIME_TYPE_LENGTH characters, as the callers' buffers do.
	return YNodeInfo(node).GetType(type);
}

status_t GetNodePreferredApp(YNode* node, char* signature)
{
	return YNodeInfo(node).GetPreferredApp(signature, Y_OPEN);
}

// Whether the node carries an icon of its own.
bool NodeHasOwnIcon(const YNode* node)
{
	return CheckNodeIconHintPrivate(node, !ShellHooks::Current().IsShellRunning());
}

// The names of a node's attributes, listed once, so that setting up a Model
// reads only the attributes the node has (most nodes have none: one listing
// in place of a read of each). A node that cannot be listed may have any.
class ListedAttrNames
{
public:
	explicit ListedAttrNames(YNode* node)
	{
		if (node->RewindAttrs() != Y_OK)
			return;
		char name[Y_ATTR_NAME_LENGTH];
		status_t status;
		while ((status = node->GetNextAttrName(name)) == Y_OK)
			fNames.emplace_back(name);
		// Only Y_ENTRY_NOT_FOUND means the end of the list was reached. Any other error leaves a
		// partial list, so fListed stays false and MayHave answers true for every name rather than
		// hide an attribute.
		fListed = status == Y_ENTRY_NOT_FOUND;
		// Winds the node back so that the next reader of its attribute list starts at the first
		// name.
		node->RewindAttrs();
	}

	bool MayHave(const char* name) const
	{
		if (!fListed)
			return true;
		for (const std::string& listed : fNames) {
			if (listed == name)
				return true;
		}
		return false;
	}

private:
	std::vector<std::string> fNames;
	bool fListed = false;
};

// How well a supported type string matches a document's type: 2 the same
// type, 1 its supertype, else 0.
int32 MatchMimeTypeString(const char* documentType, const char* supportedType)
{
	// For the document type "text/plain", a supported "text/plain" gives 2 and "text" gives 1.
	// "text/html" gives 0 because it is a full type that differs, and "tex" gives 0 because its 3
	// letters do not reach the slash at index 4.
	if (strcasecmp(documentType, supportedType) == 0)
		return 2;
	if (strchr(supportedType, '/') != nullptr)
		return 0;
	const char* slash = strchr(documentType, '/');
	size_t supportedLength = strlen(supportedType);
	if (slash == nullptr || static_cast<size_t>(slash - documentType) != supportedLength)
		return 0;
	return strncasecmp(documentType, supportedType, supportedLength) == 0 ? 1 : 0;
}

int32 MatchOneMimeType(const YString* documentType, const char* supportedType)
{
	return MatchMimeTypeString(documentType->String(), supportedType);
}

} // namespace

// #pragma mark - Model

Model::Model()
    : fStatBuf(), fBaseType(kKindUnset), fIconFrom(kIconFromUnknown), fWritable(false),
      fStatus(Y_NO_INIT)
{
}

Model::Model(const Model& other)
    : fEntryRef(other.fEntryRef), fStatBuf(other.fStatBuf), fMimeType(other.fMimeType),
      fVolumeName(other.fVolumeName), fPreferredAppName(other.fPreferredAppName),
      fBaseType(other.fBaseType), fIconFrom(other.fIconFrom), fWritable(false),
      fStatus(other.fStatus)
{
	// The volume's name and the preferred application travel with the copy,
	// so that a copied volume keeps its name and a document its application.
	if (other.fLinkTo != nullptr)
		fLinkTo.reset(new Model(*other.fLinkTo));

	// Opened even when the other's node is closed, so that fStatus tells whether this copy can
	// reach the entry; the node is closed again below if the other's was. A type already copied is
	// not derived again.
	fStatus = OpenNode(other.IsNodeOpenForWriting());
	// A good status does not prove there is a node: an entry that is no folder, file or link keeps
	// kKindUnset, and _OpenNode then returns the earlier status without opening anything.
	if (fStatus == Y_OK && fNode != nullptr)
		fNode->GetStat(&fStatBuf);
	if (!other.IsNodeOpen())
		CloseNode();
}

Model::Model(const entry_ref* ref, bool traverse, bool keepOpen, bool writable) : Model()
{
	SetTo(ref, traverse, keepOpen, writable);
}

Model::Model(const YEntry* entry, bool keepOpen, bool writable) : Model()
{
	SetTo(entry, keepOpen, writable);
}

Model::Model(const node_ref* dirNode, const node_ref* node, const char* name, bool keepOpen,
             bool writable)
    : Model()
{
	SetTo(dirNode, node, name, keepOpen, writable);
}

Model::~Model()
{
	_ReleaseKindData();
	// The cache is told while this object and its node are still intact. It is told only for an
	// icon taken from the node, and only while a cache exists.
	if (fIconFrom == kIconFromNode && IconCache::sIconCache != nullptr)
		IconCache::sIconCache->Deleting(this);
	fNode.reset();
}

void Model::_ReleaseKindData()
{
	fVolumeName = "";
	fPreferredAppName = "";
	fLinkTo.reset();
}

void Model::_Unset()
{
	// The entry reference, the stat data and fStatus are left as they are; each SetTo assigns
	// fStatus on every path after this call.
	CloseNode();
	_ReleaseKindData();
	fIconFrom = kIconFromUnknown;
	fBaseType = kKindUnset;
	fMimeType = "";
	fWritable = false;
}

status_t Model::_SetStatAndOpen(const YEntry& entry, bool keepOpen, bool writable)
{
	// The stat data must be read before the open, because _OpenNode derives the kind from st_mode
	// and the kind decides which class of node is made.
	fStatus = entry.GetStat(&fStatBuf);
	if (fStatus != Y_OK)
		return fStatus;
	// The entry just found is opened as it is, not looked up again.
	fStatus = fNode != nullptr ? OpenNode(writable) : _OpenNode(writable, &entry);
	// Closing comes after the type was worked out, and fStatus still holds the result of the open.
	// A Model with a closed node can therefore be fully valid.
	if (!keepOpen)
		CloseNode();
	return fStatus;
}

status_t Model::SetTo(const YEntry* entry, bool keepOpen, bool writable)
{
	_Unset();
	if (entry == nullptr)
		return fStatus = Y_BAD_VALUE;
	fStatus = entry->GetRef(&fEntryRef);
	if (fStatus != Y_OK)
		return fStatus;
	return _SetStatAndOpen(*entry, keepOpen, writable);
}

status_t Model::SetTo(const entry_ref* ref, bool traverse, bool keepOpen, bool writable)
{
	_Unset();
	if (ref == nullptr)
		return fStatus = Y_BAD_VALUE;
	YEntry entry(ref, traverse);
	fStatus = entry.InitCheck();
	if (fStatus != Y_OK)
		return fStatus;
	// When traversing, the Model describes the link's target, so the target's reference is stored.
	// Otherwise the given reference is kept and a link is described as a link.
	if (traverse) {
		fStatus = entry.GetRef(&fEntryRef);
		if (fStatus != Y_OK)
			return fStatus;
	} else {
		fEntryRef = *ref;
	}
	return _SetStatAndOpen(entry, keepOpen, writable);
}

status_t Model::SetTo(const node_ref* dirNode, const node_ref* node, const char* name,
                      bool keepOpen, bool writable)
{
	_Unset();
	if (dirNode == nullptr || node == nullptr || name == nullptr)
		return fStatus = Y_BAD_VALUE;
	// The caller's node identity is stored first, so it is there even when the name or the entry
	// is refused below; the stat data read later replaces it.
	fStatBuf.st_dev = node->device;
	fStatBuf.st_ino = node->node;
	fEntryRef.device = dirNode->device;
	fEntryRef.directory = dirNode->node;
	fStatus = fEntryRef.set_name(name);
	if (fStatus != Y_OK)
		return fStatus;
	YEntry entry(&fEntryRef, false);
	fStatus = entry.InitCheck();
	if (fStatus != Y_OK)
		return fStatus;
	return _SetStatAndOpen(entry, keepOpen, writable);
}

status_t Model::OpenNode(bool writable)
{
	// The modes must match exactly: a node open for writing is switched back when asked for
	// reading. ModelNodeLazyOpener depends on this to restore a read-only node.
	if (fNode != nullptr && fWritable == writable)
		return Y_OK;
	return _OpenNode(writable);
}

status_t Model::UpdateStatAndOpenNode(bool writable)
{
	if (fNode != nullptr && fWritable == writable)
		return Y_OK;
	// The stat data is refreshed only when the node has to be opened or switched. The kind is not
	// derived anew from it unless it is still unset.
	YEntry entry(&fEntryRef, false);
	fStatus = entry.GetStat(&fStatBuf);
	if (fStatus != Y_OK)
		return fStatus;
	return _OpenNode(writable);
}

status_t Model::_OpenNode(bool writable, const YEntry* entry)
{
	// May leave the kind unset, for a device or a socket for instance. The switch then returns the
	// status set by the caller and opens no node.
	if (fBaseType == kKindUnset)
		_SetupBaseType();
	switch (fBaseType) {
	case kKindUnset:
		return fStatus;

	case kKindDirectory:
	case kKindVolume:
	case kKindDisksRoot:
		// Folders and links take no open mode, so a node already open is kept and only fWritable
		// changes below.
		if (fNode == nullptr)
			fNode.reset(new YDirectory(&fEntryRef));
		break;

	case kKindSymLink:
		if (fNode == nullptr) {
			YEntry entry(&fEntryRef, false);
			fNode.reset(new YSymLink(&entry));
		}
		break;

	default:
		// The old node is closed before the new one opens.
		fNode.reset();
		if (entry != nullptr)
			fNode.reset(new YFile(entry, writable ? Y_READ_WRITE : Y_READ_ONLY));
		else
			fNode.reset(new YFile(&fEntryRef, writable ? Y_READ_WRITE : Y_READ_ONLY));
		break;
	}

	fStatus = fNode->InitCheck();
	if (fStatus != Y_OK) {
		// A node that failed to open is dropped, so that a non-null fNode always means one that
		// passed its InitCheck.
		fNode.reset();
		return fStatus;
	}
	fWritable = writable;
	// An empty type marks the set-up as still to do. It runs on the first open, and again on a
	// later one after StatChanged or AttrChanged has cleared the type.
	if (fMimeType.IsEmpty())
		_FinishSettingUpType();
	return fStatus;
}

void Model::CloseNode()
{
	fNode.reset();
}

bool Model::StatChanged()
{
	if (fNode == nullptr)
		return false;
	// Kept before GetStat overwrites it. Only a changed mode leads to true; a new size or time
	// refreshes fStatBuf but answers false.
	mode_t oldMode = fStatBuf.st_mode;
	fStatus = fNode->GetStat(&fStatBuf);
	if (fStatus != Y_OK || oldMode == fStatBuf.st_mode)
		return false;

	// A file that gained or lost its execute bit becomes an application or
	// a document: derive its kind and type anew.
	if ((fBaseType == kKindPlainFile || fBaseType == kKindExecutable) &&
	    S_ISREG(fStatBuf.st_mode) &&
	    ((fStatBuf.st_mode & S_IXUSR) != 0) != (fBaseType == kKindExecutable)) {
		// A file going from mode 0644 to 0755 gets here, while 0644 to 0600 leaves the owner's
		// execute bit alone and only reopens the node. Both the kind and the type must be cleared,
		// or _OpenNode would keep the old ones.
		_ReleaseKindData();
		fMimeType = "";
		fBaseType = kKindUnset;
	}

	bool writable = fWritable;
	// Dropped first so that folders and links get a new node too, as _OpenNode would keep theirs.
	// The answer is true even if reopening fails; that failure is in fStatus.
	fNode.reset();
	_OpenNode(writable);
	return true;
}

void Model::_SetupBaseType()
{
	// Gives a first kind from the mode alone. Volumes, the disks root and queries start as folders
	// or files here and are told apart in _FinishSettingUpType, once the node is open.
	switch (fStatBuf.st_mode & S_IFMT) {
	case S_IFDIR:
		fBaseType = kKindDirectory;
		break;
	case S_IFREG:
		// Only the owner's execute bit counts: 0755 makes an executable, 0654 a plain file.
		fBaseType = (fStatBuf.st_mode & S_IXUSR) != 0 ? kKindExecutable : kKindPlainFile;
		break;
	case S_IFLNK:
		fBaseType = kKindSymLink;
		break;
	default:
		break;
	}
}

void Model::_FinishSettingUpType()
{
	char type[Y_MIME_TYPE_LENGTH];
	// Filled only for an open node that is not a link. Each names-> below stands behind the same
	// condition or tests has_value first.
	std::optional<ListedAttrNames> names;
	if (fNode != nullptr && fBaseType != kKindSymLink)
		names.emplace(fNode.get());

	// The cheap look at the listed names comes first, so a node with neither icon attribute is
	// settled without the fuller test. A node with an icon of its own leaves fIconFrom unchanged
	// here.
	if (fNode != nullptr && fBaseType != kKindSymLink &&
	    !((names->MayHave(Y_LARGE_ICON_ATTRIBUTE) || names->MayHave(Y_MINI_ICON_ATTRIBUTE)) &&
	      NodeHasOwnIcon(fNode.get())))
		fIconFrom = kIconFromNotNode;

	if (fNode != nullptr && fBaseType != kKindDirectory && fBaseType != kKindSymLink &&
	    fBaseType != kKindVolume) {
		// Queries are plain files by mode and are known only by their type attribute. Changing
		// fBaseType here also steers the switch below.
		if (names->MayHave(Y_TYPE_ATTRIBUTE) && GetNodeType(fNode.get(), type) == Y_OK) {
			fMimeType = type;
			if (strcmp(type, kQueryMimeType) == 0)
				fBaseType = kKindQuery;
			else if (strcmp(type, kQueryTemplateMimeType) == 0)
				fBaseType = kKindQueryTemplate;
		}
		char signature[Y_MIME_TYPE_LENGTH];
		if (names->MayHave(Y_PREFERRED_APP_ATTRIBUTE) &&
		    GetNodePreferredApp(fNode.get(), signature) == Y_OK) {
			_ReleaseKindData();
			fPreferredAppName = signature;
		}
	}

	switch (fBaseType) {
	case kKindExecutable: {
		char signature[kMaxAppSignatureLength + 1];
		YFile* file = dynamic_cast<YFile*>(fNode.get());
		// This comes after the preferred application was read, so an executable's own signature,
		// when it can be read, replaces that one.
		if (file != nullptr && (!names.has_value() || names->MayHave(kAttrAppSignature)) &&
		    GetAppSignatureFromAttr(file, signature) == Y_OK) {
			_ReleaseKindData();
			fPreferredAppName = signature;
		}
		if (fMimeType.IsEmpty())
			fMimeType = Y_APP_MIME_TYPE;
		break;
	}

	case kKindDirectory:
	case kKindVolume: {
		if (fEntryRef.device == fStatBuf.st_dev && fEntryRef.directory == fStatBuf.st_ino) {
			// A folder that is its own parent: the root of all volumes.
			fBaseType = kKindDisksRoot;
			fMimeType = kRootMimeType;
			break;
		}
		// The folder type is only a start: the node's type attribute replaces it, and for a
		// volume's root folder the volume type replaces both.
		fMimeType = kDirectoryMimeType;
		if (fNode == nullptr)
			break;
		if (names->MayHave(Y_TYPE_ATTRIBUTE) && GetNodeType(fNode.get(), type) == Y_OK)
			fMimeType = type;
		// Well-known folders are matched before the volume test. That test sets an icon source
		// only while it is still kIconFromNotNode, so a root folder that is also well known keeps
		// the program's icon.
		if (fIconFrom == kIconFromNotNode && WellKnownFolders::MatchEntry(NodeRef(), nullptr))
			fIconFrom = kIconFromProgram;
		YDirectory* directory = dynamic_cast<YDirectory*>(fNode.get());
		if (directory != nullptr && directory->IsRootDirectory()) {
			fBaseType = kKindVolume;
			fMimeType = kVolumeMimeType;
			if (fIconFrom == kIconFromNotNode)
				fIconFrom = kIconFromVolume;
			char name[Y_FILE_NAME_LENGTH];
			YVolume volume(fStatBuf.st_dev);
			// If the name cannot be read, fVolumeName stays empty and Name() falls back to the
			// entry's own name.
			if (volume.InitCheck() == Y_OK && volume.GetName(name) == Y_OK) {
				_ReleaseKindData();
				fVolumeName = name;
			}
		}
		break;
	}

	case kKindSymLink:
		fMimeType = kLinkMimeType;
		break;

	default:
		if (fMimeType.IsEmpty())
			fMimeType = kOctetStreamMimeType;
		break;
	}
}

void Model::ResetIconFrom()
{
	ModelNodeLazyOpener opener(this);
	IconSource source = kIconFromUnknown;
	// Applies the same order as the set-up: an icon of the node's own first, then a well-known
	// folder, then a volume. Every other case goes back to kIconFromUnknown.
	if (InitCheck() == Y_OK && (fBaseType == kKindDirectory || fBaseType == kKindVolume) &&
	    fNode != nullptr && !NodeHasOwnIcon(fNode.get())) {
		YDirectory* directory = dynamic_cast<YDirectory*>(fNode.get());
		if (WellKnownFolders::MatchEntry(NodeRef(), nullptr))
			source = kIconFromProgram;
		else if (directory != nullptr && directory->IsRootDirectory())
			source = kIconFromVolume;
	}
	fIconFrom = source;
}

bool Model::IsContainer() const
{
	return fBaseType == kKindDirectory || fBaseType == kKindVolume || fBaseType == kKindDisksRoot;
}

bool Model::IsFile() const
{
	return fBaseType == kKindPlainFile || fBaseType == kKindExecutable || fBaseType == kKindQuery ||
	       fBaseType == kKindQueryTemplate;
}

const char* Model::Name() const
{
	// The pointer returned belongs to this Model, or is a constant, and may not outlive a change
	// of name or the Model itself.
	if (fBaseType == kKindVolume && !fVolumeName.IsEmpty())
		return fVolumeName.String();
	if (fBaseType == kKindDisksRoot)
		return "Disks";
	return fEntryRef.name != nullptr ? fEntryRef.name : "";
}

void Model::GetPath(YPath* path) const
{
	YEntry entry(&fEntryRef, false);
	// On failure the path is unset rather than left with old contents, so callers can tell from
	// its InitCheck, as Mimeset does.
	if (entry.GetPath(path) != Y_OK)
		path->Unset();
}

status_t Model::GetEntry(YEntry* entry) const
{
	return entry->SetTo(&fEntryRef, false);
}

Model* Model::ResolveIfLink()
{
	// Follows the one stored target, without looking at the disk, and never answers null: a link
	// with no target stands for itself.
	return fBaseType == kKindSymLink && fLinkTo != nullptr ? fLinkTo.get() : this;
}

const Model* Model::ResolveIfLink() const
{
	return fBaseType == kKindSymLink && fLinkTo != nullptr ? fLinkTo.get() : this;
}

void Model::SetLinkTo(Model* model)
{
	// The old target's destructor tells the icon cache and closes its node.
	fLinkTo.reset(model);
}

const char* Model::PreferredAppSignature() const
{
	if (fBaseType == kKindVolume || fBaseType == kKindSymLink)
		return "";
	return fPreferredAppName.String();
}

void Model::SetPreferredAppSignature(const char* signature)
{
	fPreferredAppName = signature;
}

void Model::GetPreferredAppForBrokenSymLink(YString& result)
{
	// A link counts as broken when no target was set with SetLinkTo; the disk is not asked. One
	// that names no preferred application falls back to kOrchardSignature.
	if (fBaseType != kKindSymLink || fLinkTo != nullptr) {
		result = "";
		return;
	}
	ModelNodeLazyOpener opener(this);
	char signature[Y_MIME_TYPE_LENGTH];
	if (fNode != nullptr && GetNodePreferredApp(fNode.get(), signature) == Y_OK)
		result = signature;
	else
		result = kOrchardSignature;
}

void Model::UpdateEntryRef(const node_ref* dirNode, const char* name)
{
	fEntryRef.device = dirNode->device;
	fEntryRef.directory = dirNode->node;
	if (fEntryRef.name == nullptr || strcmp(fEntryRef.name, name) != 0)
		fEntryRef.set_name(name);
	// Name() prefers a volume's stored name, so without this a renamed volume would go on showing
	// the old one.
	if (fBaseType == kKindVolume)
		fVolumeName = name;
}

bool Model::AttrChanged(const char* attrName)
{
	// The answer tells whether the icon may have changed. An icon attribute means yes at once,
	// with nothing read again, and a null name means that any attribute may have changed.
	if (attrName != nullptr &&
	    (strcmp(attrName, kAttrMiniIcon) == 0 || strcmp(attrName, kAttrLargeIcon) == 0))
		return true;
	if (attrName != nullptr && strcmp(attrName, kAttrMIMEType) != 0 &&
	    strcmp(attrName, kAttrPreferredApp) != 0)
		return false;

	ModelNodeLazyOpener opener(this);
	char type[Y_MIME_TYPE_LENGTH];
	if (fNode == nullptr || GetNodeType(fNode.get(), type) != Y_OK) {
		// Left empty on purpose: the next _OpenNode finds no type and works it out again.
		fMimeType = "";
	} else {
		fMimeType = type;
		// A readable preferred application replaces ours, even an empty one.
		char signature[Y_MIME_TYPE_LENGTH];
		if (fBaseType != kKindVolume && fBaseType != kKindSymLink &&
		    GetNodePreferredApp(fNode.get(), signature) == Y_OK)
			fPreferredAppName = signature;
	}
	// An icon stored in the node does not depend on the type or the application, so only icons
	// from elsewhere are affected.
	return fIconFrom != kIconFromNode;
}

void Model::Mimeset(bool force)
{
	// Opening is deferred because only a forced update needs the node open for writing; otherwise
	// AttrChanged opens it for itself at the end.
	ModelNodeLazyOpener opener(this, false, true);
	YPath path;
	GetPath(&path);
	if (path.InitCheck() != Y_OK)
		return;
	if (force) {
		if (opener.OpenNode(true) != Y_OK)
			return;
		// The flag below keeps an existing type, so the old one has to go first for a new one to
		// be found.
		fNode->RemoveAttr(kAttrMIMEType);
		update_mime_info(path.Path(), 0, 1, Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE);
	} else {
		update_mime_info(path.Path(), 0, 1, Y_UPDATE_MIME_INFO_NO_FORCE);
	}
	AttrChanged(nullptr);
}

ssize_t Model::WriteAttr(const char* attr, uint32 type, off_t offset, const void* buffer,
                         size_t length)
{
	ModelNodeLazyOpener opener(this, true);
	// A node that will not open gives 0, as if no bytes were written, and not an error code; the
	// reason is in fStatus.
	if (fNode == nullptr)
		return 0;
	return fNode->WriteAttr(attr, type, offset, buffer, length);
}

ssize_t Model::WriteAttrKillForegin(const char* attr, const char* foreignAttr, uint32 type,
                                    off_t offset, const void* buffer, size_t length)
{
	ModelNodeLazyOpener opener(this, true);
	if (fNode == nullptr)
		return 0;
	ssize_t result = fNode->WriteAttr(attr, type, offset, buffer, length);
	// The other attribute goes only after every byte was written, so a failed or short write never
	// leaves the node with neither. The cast keeps the comparison signed for negative results.
	if (result == static_cast<ssize_t>(length) && foreignAttr != nullptr)
		fNode->RemoveAttr(foreignAttr);
	return result;
}

int Model::CompareFolderNamesFirst(const Model* other) const
{
	if (other == nullptr)
		return -1;
	// Links are grouped by what they point to but sorted by their own names: a link to a folder
	// stands among the folders. Volumes come first, then other containers, then the rest.
	const Model* resolvedThis = ResolveIfLink();
	const Model* resolvedOther = other->ResolveIfLink();
	if (resolvedThis->IsVolume() != resolvedOther->IsVolume())
		return resolvedThis->IsVolume() ? -1 : 1;
	if (resolvedThis->IsContainer() != resolvedOther->IsContainer())
		return resolvedThis->IsContainer() ? -1 : 1;
	return strcasecmp(Name(), other->Name());
}

int32 Model::CanHandleDrops() const
{
	if (IsContainer())
		return kCanHandle;
	if (IsExecutable())
		return kNeedToCheckType;
	if (IsSymLink()) {
		YEntry resolved(&fEntryRef, true);
		// Guards against endless recursion: an entry that resolves to the link itself would build
		// the same Model again and ask it the same question.
		if (resolved.InitCheck() == Y_OK && resolved != YEntry(&fEntryRef, false)) {
			Model target(&resolved);
			if (target.InitCheck() == Y_OK)
				return target.CanHandleDrops();
		}
	}
	return kCannotHandle;
}

bool Model::IsDropTarget(const Model* document, bool traverse) const
{
	switch (CanHandleDrops()) {
	case kCanHandle:
		return true;
	case kCannotHandle:
		return false;
	default:
		break;
	}
	// Without a document the question is only whether something might be accepted, and an
	// application might.
	if (document == nullptr)
		return true;

	// Declared outside the block below because documentType may point into it until the last line.
	char type[Y_MIME_TYPE_LENGTH];
	const char* documentType = document->MimeType();
	if (traverse) {
		YEntry entry(document->EntryRef(), true);
		YFile file(&entry, Y_READ_ONLY);
		if (file.InitCheck() != Y_OK || GetNodeType(&file, type) != Y_OK)
			return false;
		documentType = type;
	}
	return SupportsMimeType(documentType, nullptr, false) != kDoesNotSupportType;
}

bool Model::IsDropTargetForList(const YObjectList<YString>* types) const
{
	switch (CanHandleDrops()) {
	case kCanHandle:
		return true;
	case kCannotHandle:
		return false;
	default:
		return SupportsMimeType(nullptr, types, false) != kDoesNotSupportType;
	}
}

status_t Model::_GetSupportedTypes(YMessage* types) const
{
	// Opens a file of its own, so the query works on a const Model whose node is closed and leaves
	// fNode alone.
	YFile file(&fEntryRef, Y_READ_ONLY);
	if (file.InitCheck() != Y_OK)
		return file.InitCheck();
	YAppFileInfo info(&file);
	if (info.InitCheck() != Y_OK)
		return info.InitCheck();
	return info.GetSupportedTypes(types);
}

status_t Model::_GetVersionInfo(version_info* info, version_kind kind) const
{
	YFile file(&fEntryRef, Y_READ_ONLY);
	if (file.InitCheck() != Y_OK)
		return file.InitCheck();
	YAppFileInfo appInfo(&file);
	if (appInfo.InitCheck() != Y_OK)
		return appInfo.InitCheck();
	return appInfo.GetVersionInfo(info, kind);
}

status_t Model::GetVersionString(YString& result, version_kind kind) const
{
	version_info info;
	status_t status = _GetVersionInfo(&info, kind);
	if (status != Y_OK)
		return status;
	result.SetToFormat("%lu.%lu.%lu", static_cast<unsigned long>(info.major),
	                   static_cast<unsigned long>(info.middle),
	                   static_cast<unsigned long>(info.minor));
	return Y_OK;
}

status_t Model::GetLongVersionString(YString& result, version_kind kind) const
{
	version_info info;
	status_t status = _GetVersionInfo(&info, kind);
	if (status != Y_OK)
		return status;
	// The size of the field bounds the copy, so a text that fills it without a terminator is not
	// read past its end.
	result.SetTo(info.long_info, sizeof(info.long_info));
	return Y_OK;
}

int32 Model::SupportsMimeType(const char* type, const YObjectList<YString>* types,
                              bool keepLooking) const
{
	YMessage supportedTypes;
	if (_GetSupportedTypes(&supportedTypes) != Y_OK)
		return kDoesNotSupportType;
	return SupportsMimeType(supportedTypes, type, types, keepLooking);
}

int32 Model::SupportsMimeType(const YMessage& supportedTypes, const char* type,
                              const YObjectList<YString>* types, bool keepLooking)
{
	// With keepLooking the best match wins. For "text/plain" against octet-stream, "text" and
	// "text/plain", the result rises from superhandler to supertype and ends as
	// kModelSupportsType. Without it the first hit is returned, here kSuperhandlerModel.
	int32 result = kDoesNotSupportType;
	const char* supported;
	for (int32 index = 0; supportedTypes.FindString("types", index, &supported) == Y_OK; index++) {
		if (strcasecmp(supported, kOctetStreamMimeType) == 0) {
			if (!keepLooking)
				return kSuperhandlerModel;
			// Only raises the result from nothing, so an octet-stream entry listed after a
			// supertype does not replace the better answer. The entry is then also compared as an
			// ordinary type.
			if (result == kDoesNotSupportType)
				result = kSuperhandlerModel;
		}

		int32 match = 0;
		if (type != nullptr)
			match = MatchMimeTypeString(type, supported);
		else if (types != nullptr)
			match = WhileEachListItem(types, MatchOneMimeType, supported);

		if (match == 2)
			return kModelSupportsType;
		if (match == 1) {
			if (!keepLooking)
				return kModelSupportsSupertype;
			result = kModelSupportsSupertype;
		}
	}
	return result;
}

bool Model::IsSuperHandler() const
{
	YMessage supportedTypes;
	if (_GetSupportedTypes(&supportedTypes) != Y_OK)
		return false;
	const char* supported;
	for (int32 index = 0; supportedTypes.FindString("types", index, &supported) == Y_OK; index++) {
		if (strcasecmp(supported, kOctetStreamMimeType) == 0)
			return true;
	}
	return false;
}

status_t Model::WatchVolumeAndMountPoint(uint32 mask, YHandler* target)
{
	// A volume is mounted on its own root folder here, so the boot volume's
	// mount point is this very node and needs no watch of its own; nor is a
	// path ever made from the volume's name, which comes from the medium.
	return ShellHooks::Current().WatchNode(NodeRef(), mask, YMessenger(target));
}

// #pragma mark - ModelNodeLazyOpener

ModelNodeLazyOpener::ModelNodeLazyOpener(Model* model, bool writable, bool deferOpen)
    : fModel(model), fWasOpen(model->IsNodeOpen()),
      fWasOpenForWriting(model->IsNodeOpenForWriting())
{
	if (!deferOpen)
		OpenNode(writable);
}

ModelNodeLazyOpener::~ModelNodeLazyOpener()
{
	// Puts the node back as the constructor found it: closed, or open for reading. A node that is
	// closed by now stays closed. Nested openers work because the inner one restores the state the
	// outer one set.
	if (!fModel->IsNodeOpen())
		return;
	if (!fWasOpen)
		fModel->CloseNode();
	else if (!fWasOpenForWriting)
		fModel->OpenNode(false);
}

status_t ModelNodeLazyOpener::OpenNode(bool writable)
{
	// A node open for writing also serves a request to read, so it is not switched back in the
	// middle of an outer scope's writes.
	if (writable) {
		if (!fModel->IsNodeOpenForWriting())
			return fModel->OpenNode(true);
	} else if (!fModel->IsNodeOpen()) {
		return fModel->OpenNode(false);
	}
	return Y_OK;
}

} // namespace YPrivate
