// Links: the link operation over a selection and the one link it makes, and
// links in a copy: copied as they are when they will still resolve inside the
// copy (or are absolute or broken), made anew as relative links to the same
// entry when they point out of what is copied, or replaced by a copy of what
// they point to when the user asks for that.
#include "fileops/FSContext.h"

#include "fileops/DataFile.h"
#include "fileops/FSContextPrivate.h"
#include "fileops/FSNames.h"

#include "services/Attributes.h"

#include "storage/Mime.h"
#include "storage/Path.h"
#include "storage/SymLink.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <memory>

namespace fs {

namespace {

// Link contents may be as long as a Linux path.
constexpr size_t kMaxLinkContents = 4096;

// The components of `path` below `top`; false when it does not lie there.
bool components_below(const std::string& top, const std::string& path,
                      std::vector<std::string>* components)
{
	std::string prefix = top == "/" ? top : top + "/";
	if (path != top && path.compare(0, prefix.size(), prefix) != 0)
		return false;
	components->clear();
	size_t start = path == top ? path.size() : prefix.size();
	while (start < path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		components->push_back(path.substr(start, end - start));
		start = end + 1;
	}
	return true;
}

} // namespace

bool FSContext::LinkResolvesInsideCopy(const YEntry& link, const char* contents)
{
	if (fTopLevelIterator == nullptr)
		return false;
	YEntry linkFolder;
	YPath linkFolderPath;
	YDirectory top(&fTopLevelSourceDirRef);
	YEntry topEntry;
	YPath topPath;
	if (link.GetParent(&linkFolder) != Y_OK || linkFolder.GetPath(&linkFolderPath) != Y_OK ||
	    Retry([&] { return top.InitCheck(); }) != Y_OK || top.GetEntry(&topEntry) != Y_OK ||
	    topEntry.GetPath(&topPath) != Y_OK)
		return false;
	std::vector<std::string> below;
	if (!components_below(topPath.Path(), linkFolderPath.Path(), &below))
		return false;

	// The names the copy takes along from that folder.
	std::unique_ptr<EntryIterator> selection(fTopLevelIterator->Clone());
	std::vector<std::string> copied;
	EntryRef ref;
	while (selection->GetNext(ref)) {
		if (ref.device == fTopLevelSourceDirRef.device &&
		    ref.directory == fTopLevelSourceDirRef.node)
			copied.push_back(ref.name);
	}
	return relative_link_stays_inside(below, contents, [&copied](const std::string& name) {
		for (const std::string& entry : copied) {
			if (entry == name)
				return true;
		}
		return false;
	});
}

bool FSContext::CopyLink(EntryIterator& iterator, YEntry& source, YDirectory& target, char* name)
{
	for (;;) {
		YEntry existing(&target, name, false);
		if (!existing.Exists())
			break;
		AnswerNameClash(kEntryExists, source, target, name, existing);
	}

	entry_ref sourceRef;
	if (Retry([&] { return source.GetRef(&sourceRef); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);

	if (!fCopyLinkTargets) {
		YSymLink link;
		OpenLink(source, link);
		char contents[kMaxLinkContents];
		ssize_t length = link.ReadLink(contents, sizeof(contents));
		YEntry resolved(&sourceRef, true);
		if (length <= 0 || static_cast<size_t>(length) >= sizeof(contents) || !resolved.Exists() ||
		    link.IsAbsolute()) {
			RawCopyLink(source, target, name);
			return true;
		}
		{
			OperationPusher inspecting(kInspecting, this);
			if (LinkResolvesInsideCopy(source, contents)) {
				RawCopyLink(source, target, name);
				return true;
			}
		}
		// Out of what is copied: a new relative link to the same entry.
		if (CreateLink(resolved, target, name, true)) {
			DataNode newLink;
			if (Retry([&] { return newLink.SetTo(&target, name); }) == Y_OK) {
				CopyAdditionals(link, newLink);
				node_ref folder;
				if (FolderRef(target, &folder) == Y_OK)
					NextEntryCreated(folder, newLink);
			}
			return true;
		}
		// The user chose to copy link targets instead: from now on.
	}

	// A copy of what the link points to, under the link's name.
	OperationPusher copying(kCopying, this);
	YEntry resolved;
	if (RetryUnlessNotFound([&] { return resolved.SetTo(&sourceRef, true); }) != Y_OK ||
	    !resolved.Exists()) {
		RawCopyLink(source, target, name);
		return true;
	}
	if (resolved.IsDirectory()) {
		// A folder that holds the link, or the folder copied into, would be
		// copied into itself without end: that link stays a link.
		YDirectory folder(&resolved);
		YEntry targetEntry;
		if (folder.InitCheck() == Y_OK && target.GetEntry(&targetEntry) == Y_OK &&
		    (folder.Contains(&source) || folder.Contains(&targetEntry) ||
		     resolved == targetEntry)) {
			RawCopyLink(source, target, name);
			return true;
		}
	}
	EntryRef resolvedRef;
	{
		entry_ref ref;
		if (Retry([&] { return resolved.GetRef(&ref); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		resolvedRef.SetTo(ref);
	}
	CurrentEntrySaver saver(this);
	SourceCacheSaver cache(this);
	SetCurrentEntry(&resolvedRef);
	SetUpSourceCache(resolvedRef);
	{
		OperationPusher initializing(kInitializing, this);
		AccumulateItemsAndSize(resolved, true);
		fInfo.mTotalLinks -= 1;
		fInfo.mTotalItems -= 1;
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
	}
	source.Unset();
	resolved.Unset();
	// What the link points to is copied, never moved: a move removes the
	// link alone.
	FlagSaver keepTarget(fRemoveCopiedSources, false);
	CopyEntry(iterator, resolvedRef, target, name, false);
	return false; // the link itself is not counted
}

void FSContext::OpenLink(const YEntry& entry, YSymLink& link)
{
	MaskSaver mask(this);
	mask.Forbid(kRetryAllowed);
	if (Retry([&] { return link.SetTo(&entry); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);
}

void FSContext::RawCopyLink(const YEntry& source, YDirectory& target, char* name)
{
	YSymLink link;
	OpenLink(source, link);
	char contents[kMaxLinkContents];
	// A link longer than any path cannot be copied as it is: never a shorter,
	// different link in its place.
	status_t status = Retry([&]() -> status_t {
		ssize_t length = link.ReadLink(contents, sizeof(contents));
		if (length < 0)
			return static_cast<status_t>(length);
		return static_cast<size_t>(length) >= sizeof(contents) ? Y_NAME_TOO_LONG : Y_OK;
	});
	if (status != Y_OK)
		throw static_cast<int32>(kSkipEntry);
	if (Retry([&] { return target.CreateSymLink(name, contents, nullptr); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);
	DataNode newLink;
	if (Retry([&] { return newLink.SetTo(&target, name); }) != Y_OK)
		return;
	CopyAdditionals(link, newLink);
	node_ref folder;
	if (FolderRef(target, &folder) == Y_OK)
		NextEntryCreated(folder, newLink);
}

// #pragma mark - The link operation

int32 FSContext::CreateLinkTo(EntryIterator& iterator, YDirectory& target, bool relative)
{
	return RunOperation([&] { CreateLinkToRun(iterator, target, relative); });
}

int32 FSContext::CreateLinkTo(EntryIterator* iterator, YDirectory target, bool relative, bool async)
{
	if (async)
		return LaunchAsync(
		    "FS create link thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, YDirectory, bool, bool)>(
		        &FSContext::CreateLinkTo),
		    iterator, target, relative);
	int32 result = CreateLinkTo(*iterator, target, relative);
	delete iterator;
	return result;
}

void FSContext::CreateLinkToRun(EntryIterator& iterator, YDirectory& target, bool relative)
{
	PreparingOperation();
	OperationPusher creating(kCreatingLink, this);
	{
		OperationPusher initializing(kInitializing, this);
		status_t status = Retry([&] { return target.InitCheck(); });
		if (status == Y_OK)
			status = Retry([&] { return target.GetNodeRef(&fTargetDirRef); });
		if (status != Y_OK)
			throw status;
		SetTargetVolume(target);
	}
	MaskSaver mask(this);
	BeginCountedOperation(iterator, mask);
	WalkSourceSaver selection(this, &iterator);
	EachCountedEntry(iterator, [&](EntryRef& ref) { LinkEntry(iterator, ref, target, relative); });
}

void FSContext::LinkEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target, bool relative)
{
	CheckCancel();
	char name[Y_FILE_NAME_LENGTH];
	copy_name(name, ref.name);
	YEntry entry;
	{
		OperationPusher initializing(kInitializing, this);
		if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		SetUpSourceCache(ref);
		fTopLevelSourceDirRef = fCurrentSourceDirRef;
	}
	CheckTargetDirectory(entry, target, entry.IsDirectory());
	// Beside its source, a link takes the name with " link".
	if (fTargetDirRef == fCurrentSourceDirRef)
		MakeUniqueName(target, name, " link");

	if (!fCopyLinkTargets && CreateLink(entry, target, name, relative)) {
		DataNode link;
		YEntry made(&target, name, false);
		if (!made.Exists())
			return; // the user went on without it
		if (Retry([&] { return link.SetTo(&target, name); }) == Y_OK) {
			link.WriteAttr(YPrivate::kAttrMIMEType, Y_MIME_STRING_TYPE, 0, Y_SYMLINK_MIME_TYPE,
			               sizeof(Y_SYMLINK_MIME_TYPE));
			NextEntryCreated(fTargetDirRef, link);
		}
		fInfo.mDoneItems += 1;
		fInfo.SetDirty();
		return;
	}

	// The user chose to copy what is linked to instead, for this entry and
	// every later one.
	OperationPusher copying(kCopying, this);
	fInfo.mShowItemCounts = true;
	{
		OperationPusher initializing(kInitializing, this);
		AccumulateItemsAndSize(entry, true);
		fInfo.mTotalItems -= 1;
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
	}
	entry.Unset();
	CopyEntry(iterator, ref, target, nullptr, false);
}

// #pragma mark - One link

bool FSContext::CreateLink(YEntry& source, YDirectory& target, char* name, bool relative)
{
	if (Retry([&] { return target.InitCheck(); }) != Y_OK)
		return true;
	OperationPusher creating(kCreatingLink, this);
	YPath sourcePath;
	YPath targetPath;
	{
		OperationPusher initializing(kInitializing, this);
		entry_ref sourceRef;
		node_ref targetRef;
		if (Retry([&] { return source.GetRef(&sourceRef); }) != Y_OK ||
		    Retry([&] { return target.GetNodeRef(&targetRef); }) != Y_OK)
			return true;
		if (relative && sourceRef.device != targetRef.device) {
			int32 answer = Interaction(kCannotRelativeLink);
			if (answer == kCreateAbsoluteLink)
				relative = false;
			else if (answer == kCopyLinkTargets)
				fCopyLinkTargets = true;
		}
		YEntry targetEntry;
		if (Retry([&] { return source.GetPath(&sourcePath); }) != Y_OK ||
		    Retry([&] { return target.GetEntry(&targetEntry); }) != Y_OK ||
		    Retry([&] { return targetEntry.GetPath(&targetPath); }) != Y_OK)
			return true;
	}
	if (fCopyLinkTargets)
		return false;

	std::string contents = sourcePath.Path();
	if (relative) {
		YPath sourceFolder;
		sourcePath.GetParent(&sourceFolder);
		std::string from = std::string(sourceFolder.Path()) + "/";
		std::string to = std::string(targetPath.Path()) + "/";
		if (from == "//")
			from = "/";
		if (to == "//")
			to = "/";
		size_t common = 0;
		while (common < from.size() && common < to.size() && from[common] == to[common])
			common++;
		common = from.rfind('/', common > 0 ? common - 1 : 0) + 1;
		contents.clear();
		for (size_t index = common; index < to.size(); index++) {
			if (to[index] == '/')
				contents += "../";
		}
		contents += from.substr(common);
		contents += sourcePath.Leaf();
	}

	for (;;) {
		status_t status = target.CreateSymLink(name, contents.c_str(), nullptr);
		if (status == Y_OK)
			break;
		if (status == Y_FILE_EXISTS) {
			YEntry existing(&target, name, false);
			int32 interaction =
			    fOperationStack.OutermostOperation() == kCreatingLink ? kLinkExists : kEntryExists;
			AnswerNameClash(interaction, source, target, name, existing);
			continue;
		}
		if (status == Y_BAD_VALUE) {
			// The volume keeps no links.
			while (Interaction(kLinksNotSupported) != kCopyLinkTargets)
				SetInteractionAnswer(kLinksNotSupported, kNoAnswer);
			fCopyLinkTargets = true;
			break;
		}
		if (!ErrorHandler(status))
			break;
	}
	return !fCopyLinkTargets;
}

} // namespace fs
