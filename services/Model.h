// Model: the program's record of one file-system entry. Every pose, menu item,
// window, file operation and open request works on one: where the entry is
// (its entry_ref), which node it is (its stat record, whose first 12 bytes are
// its node_ref), what sort of entry it is, its MIME type, where its icon is to
// be found, and, by kind, its preferred application, its volume's name or the
// Model a link points to.
//
// A Model opens its node (a YFile, YDirectory or YSymLink) only when asked and
// closes it again early, so that thousands of them hold no open files.
// ModelNodeLazyOpener opens it for the span of one operation and puts the
// previous state back afterwards.
//
// A Model has no lock: it belongs to the thread of its owner.
#pragma once

#include "services/ObjectList.h"

#include "app/Refs.h"
#include "storage/AppFileInfo.h"
#include "storage/StorageDefs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <memory>

class YEntry;
class YHandler;
class YMessage;
class YNode;
class YPath;

namespace YPrivate {

// The MIME types of the sorts of entries the program tells apart.
inline constexpr char kOctetStreamMimeType[] = "application/octet-stream";
inline constexpr char kQueryMimeType[] = "application/x-vnd.Oz-query";
inline constexpr char kQueryTemplateMimeType[] = "application/x-vnd.Oz-queryTemplate";
inline constexpr char kRootMimeType[] = "application/x-vnd.Oz-root";
inline constexpr char kDirectoryMimeType[] = "application/x-vnd.Oz-directory";
inline constexpr char kVolumeMimeType[] = "application/x-vnd.Oz-volume";
inline constexpr char kLinkMimeType[] = "application/x-vnd.Oz-symlink";

// What sort of entry a Model stands for.
enum EntryKind : uint8 {
	kKindPlainFile = 0,  // regular file without the owner-execute bit
	kKindExecutable = 1, // regular file with it
	kKindDirectory = 2,
	kKindSymLink = 3,
	kKindQuery = 4,         // a file of the query type
	kKindQueryTemplate = 5, // a file of the query-template type
	kKindVolume = 6,        // the root folder of a volume
	kKindDisksRoot = 7,     // the root of all volumes, shown as "Disks"
	kKindUnset = 8          // not derived yet, or a device, pipe or socket
};

// Where the icon cache last found a Model's icon.
enum IconSource : uint8 {
	kIconFromUnknown = 0,      // not looked up yet
	kIconFromNotNode = 1,      // the node has no icon of its own
	kIconFromVolumeType = 2,   // the generic volume type's icon
	kIconFromProgram = 3,      // the program's own (a well-known folder, the Disks root)
	kIconFromType = 4,         // the MIME type's or its supertype's
	kIconFromPreferredApp = 6, // the one the preferred application gives the type
	kIconFromVolume = 7,       // the volume's own
	kIconFromNode = 8          // the node's icon attributes; the icon cache must hear of its end
};

// How an entry takes a drop (CanHandleDrops).
enum {
	kCanHandle = 0,      // any drop: a container
	kCannotHandle = 1,   // none
	kNeedToCheckType = 2 // an application: by the document's type
};

// How an application supports a document type (SupportsMimeType).
enum {
	kDoesNotSupportType = 0,
	kSuperhandlerModel = 1,      // it takes any file
	kModelSupportsSupertype = 2, // the type's supertype
	kModelSupportsType = 3       // the exact type
};

class Model
{
public:
	// Empty: kind kKindUnset, InitCheck Y_NO_INIT.
	Model();
	// Starts with the kind-dependent data of the other Model (a link's
	// target is copied too) and opens the node as the other has it.
	Model(const Model& other);
	Model(const entry_ref* ref, bool traverse = false, bool keepOpen = false,
	      bool writable = false);
	Model(const YEntry* entry, bool keepOpen = false, bool writable = false);
	// The form node-monitor notices give: the folder, the node and the name.
	Model(const node_ref* dirNode, const node_ref* node, const char* name, bool keepOpen = false,
	      bool writable = false);
	~Model();

	Model& operator=(const Model&) = delete;

	// Each SetTo re-targets the Model completely: it closes the node, forgets
	// kind, type and icon source, takes the entry's ref and stat, and opens
	// the node, closing it again unless asked to keep it open.
	status_t SetTo(const YEntry* entry, bool keepOpen = false, bool writable = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false, bool keepOpen = false,
	               bool writable = false);
	status_t SetTo(const node_ref* dirNode, const node_ref* node, const char* name,
	               bool keepOpen = false, bool writable = false);

	status_t InitCheck() const { return fStatus; }

	// Opens the node (a file read-only or read-write) unless it is open in
	// that mode already.
	status_t OpenNode(bool writable = false);
	// As OpenNode, reading the stat record anew first.
	status_t UpdateStatAndOpenNode(bool writable = false);
	void CloseNode();
	bool IsNodeOpen() const { return fNode != nullptr; }
	bool IsNodeOpenForWriting() const { return fNode != nullptr && fWritable; }
	// With the node open: reads the stat record anew; when the mode changed,
	// opens the node again and answers true.
	bool StatChanged();

	const entry_ref* EntryRef() const { return &fEntryRef; }
	// A view of the stat record's first 12 bytes.
	const node_ref* NodeRef() const { return reinterpret_cast<const node_ref*>(&fStatBuf); }
	const y_stat* StatBuf() const { return &fStatBuf; }
	const char* MimeType() const { return fMimeType.String(); }
	YNode* Node() const { return fNode.get(); }
	uint8 Kind() const { return fBaseType; }

	// Read and written by the icon cache.
	IconSource IconFrom() const { return static_cast<IconSource>(fIconFrom); }
	void SetIconFrom(IconSource source) { fIconFrom = source; }
	// Re-derives the icon source after an icon changed.
	void ResetIconFrom();

	bool IsContainer() const;
	bool IsDirectory() const { return fBaseType == kKindDirectory; }
	bool IsFile() const;
	bool IsVolume() const { return fBaseType == kKindVolume; }
	bool IsRoot() const { return fBaseType == kKindDisksRoot; }
	bool IsQuery() const { return fBaseType == kKindQuery; }
	bool IsQueryTemplate() const { return fBaseType == kKindQueryTemplate; }
	bool IsSymLink() const { return fBaseType == kKindSymLink; }
	bool IsExecutable() const { return fBaseType == kKindExecutable; }

	// The volume's name for a volume, "Disks" for the root of all volumes,
	// else the entry's name.
	const char* Name() const;
	void GetPath(YPath* path) const;
	status_t GetEntry(YEntry* entry) const;

	// A link's target, once a caller resolved it, else this Model.
	Model* ResolveIfLink();
	const Model* ResolveIfLink() const;
	Model* LinkTo() const { return fLinkTo.get(); }
	// Takes ownership of a link's target, deleting the previous one.
	void SetLinkTo(Model* model);

	// The stored signature; "" for volumes and links and when none is stored.
	const char* PreferredAppSignature() const;
	void SetPreferredAppSignature(const char* signature);
	// For a link whose target is gone: the link's own preferred application,
	// else the program's; "" for every other Model.
	void GetPreferredAppForBrokenSymLink(YString& result);

	// After a rename or move: the entry's new folder and name.
	void UpdateEntryRef(const node_ref* dirNode, const char* name);
	// After an attribute notice: re-reads what the attribute decides; answers
	// whether the icon must be drawn again.
	bool AttrChanged(const char* attrName);
	// Has the type sniffed again (forced: even when one is set) and re-reads it.
	void Mimeset(bool force);

	// Write through the node, opened for writing for the span of the call;
	// bytes written or an error, 0 when no node could be opened. The second
	// form removes the byte-order twin foreignName once every byte is stored.
	ssize_t WriteAttr(const char* attr, uint32 type, off_t offset, const void* buffer,
	                  size_t length);
	ssize_t WriteAttrKillForegin(const char* attr, const char* foreignAttr, uint32 type,
	                             off_t offset, const void* buffer, size_t length);

	// An application's version of that kind, as "major.middle.minor" or as
	// its long text, read from its file.
	status_t GetVersionString(YString& result, version_kind kind) const;
	status_t GetLongVersionString(YString& result, version_kind kind) const;

	// Volumes first, then containers, then names without regard to case.
	int CompareFolderNamesFirst(const Model* other) const;

	// kCanHandle, kCannotHandle or kNeedToCheckType.
	int32 CanHandleDrops() const;
	// Whether a document (or, without one, anything) may be dropped on the
	// entry; with traverse the document's type is read from the file it
	// resolves to.
	bool IsDropTarget(const Model* document = nullptr, bool traverse = false) const;
	bool IsDropTargetForList(const YObjectList<YString>* types) const;
	// How the application supports a type, or (with a null type) the first
	// of a list of types that it supports: one of kDoesNotSupportType to
	// kModelSupportsType. With keepLooking the best answer of all the
	// application's types is given, not the first.
	int32 SupportsMimeType(const char* type, const YObjectList<YString>* types,
	                       bool keepLooking = false) const;
	// The same over a message of supported types ("types", strings).
	static int32 SupportsMimeType(const YMessage& supportedTypes, const char* type,
	                              const YObjectList<YString>* types, bool keepLooking);
	// Whether the application takes any file.
	bool IsSuperHandler() const;

	// Watches the volume's node (and, for the boot volume, its mount point)
	// for the target.
	status_t WatchVolumeAndMountPoint(uint32 mask, YHandler* target);

private:
	friend class ModelNodeLazyOpener;

	void _Unset();
	void _ReleaseKindData();
	status_t _SetStatAndOpen(const YEntry& entry, bool keepOpen, bool writable);
	// entry, when given, is the one fEntryRef names, already found.
	status_t _OpenNode(bool writable, const YEntry* entry = nullptr);
	void _SetupBaseType();
	void _FinishSettingUpType();
	status_t _GetSupportedTypes(YMessage* types) const;
	status_t _GetVersionInfo(version_info* info, version_kind kind) const;

	entry_ref fEntryRef;
	y_stat fStatBuf;
	YString fMimeType;
	// The kind-dependent data: a volume's name (kind 6), a link's target
	// (kind 3), else the preferred application's signature. Released
	// whenever the Model is re-targeted.
	YString fVolumeName;
	std::unique_ptr<Model> fLinkTo;
	YString fPreferredAppName;
	uint8 fBaseType;
	uint8 fIconFrom;
	bool fWritable;
	std::unique_ptr<YNode> fNode;
	status_t fStatus;
};

// Opens a Model's node for one operation, when needed, and puts the previous
// state back when it goes out of scope: a node it opened is closed again, and
// a node that was open read-only is read-only again.
class ModelNodeLazyOpener
{
public:
	ModelNodeLazyOpener(Model* model, bool writable = false, bool deferOpen = false);
	~ModelNodeLazyOpener();

	ModelNodeLazyOpener(const ModelNodeLazyOpener&) = delete;
	ModelNodeLazyOpener& operator=(const ModelNodeLazyOpener&) = delete;

	bool IsOpen() const { return fModel->IsNodeOpen(); }
	bool IsOpenForWriting() const { return fModel->IsNodeOpenForWriting(); }
	// 0 when the node was open as needed already, else the Model's status.
	status_t OpenNode(bool writable = false);

private:
	Model* fModel;
	bool fWasOpen;
	bool fWasOpenForWriting;
};

} // namespace YPrivate
