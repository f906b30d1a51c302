/*
 * Finds, builds and draws icons for Models, keeping bitmaps in one table by node and another by
 * MIME type and application. Preload starts from the icon source the Model remembers, tries the
 * steps that fit it and ends in a generic icon. An alias entry holds the index of a shared entry
 * in place of bitmaps. A step that finds an icon leaves its cache locked, and callers use the
 * entry before the lock goes. When both locks are needed, the node lock comes first. Selected
 * icons are computed from normal ones through a colour table.
 */
#include "services/IconCache.h"

#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "services/ImageResources.h"
#include "services/InterfaceUtils.h"
#include "services/Utilities.h"
#include "services/WellKnownFolders.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstring>

namespace YPrivate {

IconCache* IconCache::sIconCache = nullptr;

namespace {

// The program's own icons: the generic file and the shared volume.
constexpr int32 kGenericFileIcon = 1001;
constexpr int32 kSharedVolumeIcon = 1051;

// Retired bitmaps beyond this count are deleted, oldest first, in batches.
constexpr int32 kMaxRetiredBitmaps = 10240;
constexpr int32 kRetiredBatch = 512;

// Only null is replaced; an empty type passes through unchanged. Hashing, finding and adding all
// go through this, so a null type and the octet-stream type share one entry.
const char* TypeOrOctetStream(const char* type)
{
	return type != nullptr ? type : kOctetStreamMimeType;
}

bool IsEmpty(const char* string)
{
	return string == nullptr || *string == '\0';
}

// An alias holds none: its slots stay empty.
bool HoldsBitmaps(const IconCacheEntry* entry)
{
	return entry->fLargeIcon != nullptr || entry->fMiniIcon != nullptr ||
	       entry->fLargeSelected != nullptr || entry->fMiniSelected != nullptr;
}

// Pairs the which value of a matched well-known folder with the number of the icon resource to
// load for it.
struct WellKnownIcon
{
	int32 which;
	int32 resource;
};

// Several folders may share a resource: 1004, 2004 and 3004 all lead to 1022. The search takes the
// first match, so a which value should appear once.
const WellKnownIcon kWellKnownIcons[] = {{1000, 1020}, {10000000, 1021}, {3000, 1019}, {1004, 1022},
                                         {2004, 1022}, {3004, 1022},     {1007, 1023}, {4000, 1023},
                                         {3504, 1023}, {1011, 1024},     {4001, 1024}, {3505, 1024},
                                         {3500, 1025}, {3501, 1026},     {3502, 1031}, {3503, 1030},
                                         {2011, 1029}, {3506, 1029},     {3001, 1033}};

int32 WellKnownIconResource(int32 which)
{
	for (const WellKnownIcon& icon : kWellKnownIcons) {
		if (icon.which == which)
			return icon.resource;
	}
	// Negative means no icon is listed; the caller tests for this before it asks the resources.
	return -1;
}

// Remembers whether the Model's node was open, and how, and restores that.
class NodeStateKeeper
{
public:
	// The state is taken at construction, so this object must exist before a lookup step opens the
	// node.
	explicit NodeStateKeeper(Model* model)
	    : fModel(model), fWasOpen(model->IsNodeOpen()), fWasWritable(model->IsNodeOpenForWriting())
	{
	}
	~NodeStateKeeper()
	{
		// A node that was closed is closed again, and one that was open for reading only is
		// reopened that way if it has become writable. A node that was already writable is left
		// alone.
		if (!fWasOpen && fModel->IsNodeOpen())
			fModel->CloseNode();
		else if (fWasOpen && !fWasWritable && fModel->IsNodeOpenForWriting())
			fModel->OpenNode(false);
	}

private:
	Model* fModel;
	bool fWasOpen;
	bool fWasWritable;
};

} // namespace

// #pragma mark - LazyBitmapAllocator

LazyBitmapAllocator::LazyBitmapAllocator(icon_size size, color_space space, bool preallocate)
    : fBitmap(nullptr), fSize(size), fColorSpace(space)
{
	if (preallocate)
		Get();
}

// Deletes only a bitmap that nobody adopted, such as the one left over from a failed read.
LazyBitmapAllocator::~LazyBitmapAllocator()
{
	delete fBitmap;
}

YBitmap* LazyBitmapAllocator::Get()
{
	// The rectangle's edges are inclusive, so a size of 32 gives 0 to 31. Until Adopt is called,
	// each call returns the same bitmap, which lets a failed step leave it for the next one to
	// overwrite.
	if (fBitmap == nullptr)
		fBitmap = new YBitmap(YRect(0, 0, fSize - 1, fSize - 1), fColorSpace);
	return fBitmap;
}

// Hands the bitmap over to the caller. As the allocator forgets it, the next Get makes a fresh
// one; this is how a single allocator can supply first the normal and then the selected icon.
YBitmap* LazyBitmapAllocator::Adopt()
{
	YBitmap* bitmap = Get();
	fBitmap = nullptr;
	return bitmap;
}

// #pragma mark - IconCacheEntry

IconCacheEntry::IconCacheEntry()
    : fLargeIcon(nullptr), fMiniIcon(nullptr), fLargeSelected(nullptr), fMiniSelected(nullptr),
      fAliasTo(-1), fNext(-1)
{
}

IconCacheEntry::~IconCacheEntry()
{
	// Only an entry that is no alias owns bitmaps. Retired icons are not deleted here, since
	// RetireIcons has emptied their slots.
	if (fAliasTo < 0) {
		delete fLargeIcon;
		delete fMiniIcon;
		delete fLargeSelected;
		delete fMiniSelected;
	}
	fLargeIcon = fMiniIcon = fLargeSelected = fMiniSelected = nullptr;
	fAliasTo = -1;
}

YBitmap* IconCacheEntry::IconForMode(IconDrawMode mode, icon_size size) const
{
	if (mode == kNormalIcon)
		return size == Y_LARGE_ICON ? fLargeIcon : fMiniIcon;
	if (mode == kSelectedIcon)
		return size == Y_LARGE_ICON ? fLargeSelected : fMiniSelected;
	// Modes other than normal and selected have no slot, so they read as missing.
	return nullptr;
}

bool IconCacheEntry::HaveIconBitmap(IconDrawMode mode, icon_size size) const
{
	return IconForMode(mode, size) != nullptr;
}

// Takes ownership of the bitmap but does not delete what the slot held, so the slot should be
// empty. Other modes are ignored, and the bitmap then stays with nobody.
void IconCacheEntry::SetIcon(YBitmap* bitmap, IconDrawMode mode, icon_size size)
{
	if (mode == kNormalIcon)
		(size == Y_LARGE_ICON ? fLargeIcon : fMiniIcon) = bitmap;
	else if (mode == kSelectedIcon)
		(size == Y_LARGE_ICON ? fLargeSelected : fMiniSelected) = bitmap;
}

// The low bit of the mode decides: odd modes can be built from the normal icon, while even ones
// leave the output untouched and return false.
bool IconCacheEntry::AlternateModeForIconConstructing(IconDrawMode mode, IconDrawMode* alternate)
{
	if ((mode & 1) == 0)
		return false;
	*alternate = kNormalIcon;
	return true;
}

// Builds a missing form from the normal bitmap of the same size. Without that bitmap it fails and
// changes nothing, so the normal icon has to be stored first.
bool IconCacheEntry::ConstructBitmap(IconCache* cache, IconDrawMode mode, icon_size size,
                                     LazyBitmapAllocator* allocator)
{
	if (!CanConstructBitmap(mode) || cache == nullptr)
		return false;
	const YBitmap* normal = IconForMode(kNormalIcon, size);
	if (normal == nullptr)
		return false;
	cache->MakeSelectedIcon(normal, size, allocator);
	// MakeSelectedIcon has written into the allocator's current bitmap, and Adopt now moves that
	// same bitmap into the entry.
	SetIcon(allocator->Adopt(), mode, size);
	return true;
}

// Follows a single step only, so an alias must point to an entry that holds its own icons. The
// returned pointer belongs to the shared cache and needs its lock.
IconCacheEntry* IconCacheEntry::ResolveIfAlias(const SharedIconCache* sharedCache)
{
	return fAliasTo < 0 ? this : sharedCache->EntryAt(fAliasTo);
}

void IconCacheEntry::SetAliasFor(const SharedIconCache* sharedCache,
                                 const IconCacheEntry* sharedEntry)
{
	// An index is stored instead of a pointer because entries may move when the table grows. The
	// cast requires that the target really is an entry of the shared cache.
	fAliasTo = sharedCache->EntryIndex(static_cast<const SharedCacheEntry*>(sharedEntry));
}

// Moves the bitmaps to the list instead of deleting them, so a drawing still under way can finish
// with its bitmap. The emptied slots keep the destructor from deleting them a second time.
void IconCacheEntry::RetireIcons(YObjectList<YBitmap>* retiredList)
{
	for (YBitmap** slot : {&fLargeIcon, &fMiniIcon, &fLargeSelected, &fMiniSelected}) {
		if (*slot != nullptr)
			retiredList->AddItem(*slot);
		*slot = nullptr;
	}
	// New bitmaps are added at the end, so the front holds the oldest. With 10239 in the list,
	// four more make 10243, which exceeds 10240, and 512 are deleted, leaving 9731.
	if (retiredList->CountItems() > kMaxRetiredBitmaps) {
		for (int32 count = 0; count < kRetiredBatch; count++)
			delete retiredList->RemoveItemAt(0);
	}
}

// Tells whether the point lies on a visible pixel of the icon. The point is relative to the icon's
// left top corner, and a missing bitmap counts as no hit.
bool IconCacheEntry::IconHitTest(YPoint where, IconDrawMode mode, icon_size size) const
{
	const YBitmap* bitmap = IconForMode(mode, size);
	if (bitmap == nullptr)
		return false;
	// A point on or past the square's far edges would read past the bits.
	float side = static_cast<float>(size);
	if (where.x < 0 || where.y < 0 || where.x >= side || where.y >= side)
		return false;
	// The row is floored before the multiplication, or its fraction would shift the column. For
	// (5.5, 3.2) and a side of 16, 3 * 16 + 5.5 gives 53, which is row 3, column 5.
	int32 index = static_cast<int32>(std::floor(where.y) * side + where.x);
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	int32 row = index / size;
	// Rows may be padded, so the offset uses BytesPerRow and not the icon's width. Each pixel is
	// one byte, a palette index.
	return bits[row * bitmap->BytesPerRow() + index % size] != Y_TRANSPARENT_8_BIT;
}

// #pragma mark - entries' keys

uint32 NodeCacheEntry::Hash(const node_ref* node)
{
	// Both halves of the inode number count, so numbers that differ only in the high half still
	// spread. Device 3 with inode 0x100000002 gives 3 ^ 2 ^ 1 = 0.
	uint64 inode = static_cast<uint64>(node->node);
	return static_cast<uint32>(node->device) ^ static_cast<uint32>(inode) ^
	       static_cast<uint32>(inode >> 32);
}

uint32 NodeCacheEntry::Hash() const
{
	return Hash(&fRef);
}

// The type's hash seeds the application's hash. A null and an empty application both leave the
// type's hash alone, so both find the entry of the bare type.
uint32 SharedCacheEntry::Hash(const char* type, const char* app)
{
	uint32 hash = HashString(TypeOrOctetStream(type), 0);
	if (!IsEmpty(app))
		hash = HashString(app, hash);
	return hash;
}

uint32 SharedCacheEntry::Hash() const
{
	return Hash(fType.String(), fApp.String());
}

// #pragma mark - SimpleIconCache

SimpleIconCache::SimpleIconCache(const char* name) : fSemaphore(create_sem(0, name)), fCounter(1) {}

// Deleting the semaphore wakes threads that still wait in Lock; their acquire fails and Lock
// returns false.
SimpleIconCache::~SimpleIconCache()
{
	delete_sem(fSemaphore);
}

// The counter starts at 1, so the first thread sees 1 and enters without touching the semaphore. A
// second sees 0, leaves -1 and waits. The lock is not recursive: a thread that takes it twice
// waits for itself.
bool SimpleIconCache::Lock()
{
	if (fCounter.fetch_sub(1) > 0)
		return true;
	return acquire_sem(fSemaphore) == Y_OK;
}

void SimpleIconCache::Unlock()
{
	// A negative old value means that at least one thread is waiting, and one release lets exactly
	// one of them in. Without waiters the semaphore is not touched.
	if (fCounter.fetch_add(1) < 0)
		release_sem(fSemaphore);
}

// #pragma mark - NodeIconCache

NodeIconCache::NodeIconCache()
    : SimpleIconCache("Orchard node icon cache"), fElementArray(100),
      fHashTable(100, &fElementArray)
{
}

// The last argument is ignored: icons of this cache are drawn synchronously.
void NodeIconCache::Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
                         icon_size size, bool)
{
	YBitmap* bitmap = entry->IconForMode(mode, size);
	if (bitmap != nullptr)
		view->DrawBitmap(bitmap, where);
}

void NodeIconCache::Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
                         icon_size size, IconDrawFunction blitFunction, void* parameter)
{
	YBitmap* bitmap = entry->IconForMode(mode, size);
	if (bitmap != nullptr)
		blitFunction(view, where, bitmap, parameter);
}

// Entries with the same hash are chained by index through fNext, and a negative index ends the
// chain. Different nodes can share a hash, so the whole node_ref is compared.
NodeCacheEntry* NodeIconCache::FindItem(const node_ref* node) const
{
	for (NodeCacheEntry* entry = fHashTable.FindFirst(NodeCacheEntry::Hash(node)); entry != nullptr;
	     entry = entry->fNext < 0 ? nullptr : fHashTable.ElementAt(entry->fNext)) {
		if (entry->fRef == *node)
			return entry;
	}
	return nullptr;
}

// Adds without looking for an existing entry, so callers search with FindItem first to keep one
// entry per node.
NodeCacheEntry* NodeIconCache::AddItem(const node_ref* node, bool permanent)
{
	NodeCacheEntry* entry = fHashTable.Add(NodeCacheEntry::Hash(node));
	entry->fRef = *node;
	entry->fPermanent = permanent;
	return entry;
}

// Adding may move the entries, so the caller's pointer is turned into an index beforehand and set
// anew afterwards.
NodeCacheEntry* NodeIconCache::AddItem(NodeCacheEntry** aliasedEntry, const node_ref* node)
{
	int32 index = fHashTable.ElementIndex(*aliasedEntry);
	NodeCacheEntry* entry = AddItem(node);
	*aliasedEntry = fHashTable.ElementAt(index);
	return entry;
}

void NodeIconCache::_Remove(NodeCacheEntry* entry)
{
	fHashTable.Remove(entry);
}

// A permanent entry survives this call; Removing is the one that drops it too.
void NodeIconCache::Deleting(const node_ref* node)
{
	NodeCacheEntry* entry = FindItem(node);
	if (entry != nullptr && !entry->fPermanent)
		_Remove(entry);
}

void NodeIconCache::Removing(const node_ref* node)
{
	NodeCacheEntry* entry = FindItem(node);
	if (entry != nullptr)
		_Remove(entry);
}

// The index must not be negative, because -1 marks entries that are no aliases and would match
// them all. Permanent aliases go as well.
void NodeIconCache::RemoveAliasesTo(int32 sharedIndex)
{
	for (int32 index = 0; index < fElementArray.Size(); index++) {
		if (fElementArray.IsInUse(index) && fElementArray.At(index).fAliasTo == sharedIndex)
			_Remove(&fElementArray.At(index));
	}
}

// Permanent entries get no exception here: everything cached for the device goes.
void NodeIconCache::RemoveDevice(device_t device)
{
	for (int32 index = 0; index < fElementArray.Size(); index++) {
		if (fElementArray.IsInUse(index) && fElementArray.At(index).fRef.device == device)
			_Remove(&fElementArray.At(index));
	}
}

// A negative device counts the entries of all devices.
int32 NodeIconCache::CountItems(device_t device) const
{
	int32 count = 0;
	for (int32 index = 0; index < fElementArray.Size(); index++) {
		count += fElementArray.IsInUse(index) &&
		                 (device < 0 || fElementArray.At(index).fRef.device == device)
		             ? 1
		             : 0;
	}
	return count;
}

// #pragma mark - SharedIconCache

SharedIconCache::SharedIconCache()
    : SimpleIconCache("Orchard shared icon cache"), fElementArray(1024),
      fHashTable(1000, &fElementArray), fRetiredBitmaps(256, true)
{
}

void SharedIconCache::Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
                           icon_size size, bool async)
{
	YBitmap* bitmap = entry->IconForMode(mode, size);
	if (bitmap == nullptr)
		return;
	// An asynchronous draw may still need the bitmap after this returns, which is why changed
	// icons are retired and not deleted at once.
	if (async)
		view->DrawBitmapAsync(bitmap, where);
	else
		view->DrawBitmap(bitmap, where);
}

void SharedIconCache::Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
                           icon_size size, IconDrawFunction blitFunction, void* parameter)
{
	YBitmap* bitmap = entry->IconForMode(mode, size);
	if (bitmap != nullptr)
		blitFunction(view, where, bitmap, parameter);
}

// The type and application are brought to the form AddItem stores, so that a null argument
// compares equal to what was saved for it.
SharedCacheEntry* SharedIconCache::FindItem(const char* type, const char* app) const
{
	type = TypeOrOctetStream(type);
	if (app == nullptr)
		app = "";
	for (SharedCacheEntry* entry = fHashTable.FindFirst(SharedCacheEntry::Hash(type, app));
	     entry != nullptr;
	     entry = entry->fNext < 0 ? nullptr : fHashTable.ElementAt(entry->fNext)) {
		if (entry->fType == type && entry->fApp == app)
			return entry;
	}
	return nullptr;
}

// Like its counterpart for nodes it does not check for duplicates; callers look first.
SharedCacheEntry* SharedIconCache::AddItem(const char* type, const char* app)
{
	type = TypeOrOctetStream(type);
	SharedCacheEntry* entry = fHashTable.Add(SharedCacheEntry::Hash(type, app));
	entry->fType = type;
	entry->fApp = app != nullptr ? app : "";
	return entry;
}

// Use this form when a pointer to another shared entry is needed after the addition; its index
// survives a move of the entries, and the pointer is renewed from it.
SharedCacheEntry* SharedIconCache::AddItem(SharedCacheEntry** aliasedEntry, const char* type,
                                           const char* app)
{
	int32 index = EntryIndex(*aliasedEntry);
	SharedCacheEntry* entry = AddItem(type, app);
	*aliasedEntry = EntryAt(index);
	return entry;
}

void SharedIconCache::SetAliasFor(IconCacheEntry* entry, const SharedCacheEntry* sharedEntry) const
{
	entry->SetAliasFor(this, sharedEntry);
}

int32 SharedIconCache::EntryIndex(const SharedCacheEntry* entry) const
{
	return fHashTable.ElementIndex(entry);
}

SharedCacheEntry* SharedIconCache::EntryAt(int32 index) const
{
	return fHashTable.ElementAt(index);
}

// Aliases within the shared cache itself, for example from a type and application to the bare
// type. The index must not be negative, as that would match entries holding icons.
void SharedIconCache::RemoveAliasesTo(int32 index)
{
	for (int32 slot = 0; slot < fElementArray.Size(); slot++) {
		if (fElementArray.IsInUse(slot) && fElementArray.At(slot).fAliasTo == index)
			fHashTable.Remove(&fElementArray.At(slot));
	}
}

// Aliases to this entry have to be removed beforehand, while its index still means this entry.
void SharedIconCache::IconChanged(SharedCacheEntry* entry)
{
	entry->RetireIcons(&fRetiredBitmaps);
	fHashTable.Remove(entry);
}

int32 SharedIconCache::CountItems() const
{
	int32 count = 0;
	for (int32 index = 0; index < fElementArray.Size(); index++)
		count += fElementArray.IsInUse(index) ? 1 : 0;
	return count;
}

// #pragma mark - IconCache

IconCache::IconCache() : fHighlightTable(), fInitHighlightTable(true)
{
	_InitHighlightTable();
}

IconCache::~IconCache() = default;

// Fills the table that maps each of the 256 palette colours to its selected look: the colour is
// tinted by 1.3 and the palette index for the result is stored.
void IconCache::_InitHighlightTable()
{
	YScreen screen(Y_MAIN_SCREEN_ID);
	for (int32 index = 0; index < 256; index++) {
		rgb_color color = tint_color(screen.ColorForIndex(static_cast<uint8>(index)), 1.3f);
		fHighlightTable[index] =
		    screen.IndexForColor(color.red, color.green, color.blue, color.alpha);
	}
	// Transparent pixels must stay transparent, or the selected icon would show a filled square.
	// This overrides what the loop computed for that index.
	fHighlightTable[Y_TRANSPARENT_8_BIT] = Y_TRANSPARENT_8_BIT;
	fInitHighlightTable = false;
}

// The result still belongs to the allocator; the caller has to adopt it to keep it.
YBitmap* IconCache::MakeSelectedIcon(const YBitmap* normal, icon_size size,
                                     LazyBitmapAllocator* allocator)
{
	return MakeTransformedIcon(normal, size, fHighlightTable, allocator);
}

// Copies the source into the allocator's bitmap and replaces each byte by its table value, leaving
// the source unchanged. The table needs 256 elements, since any byte can serve as an index.
YBitmap* IconCache::MakeTransformedIcon(const YBitmap* source, icon_size, const int32* table,
                                        LazyBitmapAllocator* allocator)
{
	// The caller may have passed fHighlightTable itself; it is filled in place, so that pointer
	// stays right.
	if (fInitHighlightTable)
		_InitHighlightTable();
	YBitmap* result = allocator->Get();
	// The source is copied as 8-bit palette data, so the allocator must have been set up for the
	// same size and a matching colour space.
	result->SetBits(source->Bits(), source->BitsLength(), 0, Y_CMAP8);
	uint8* bits = static_cast<uint8*>(result->Bits());
	for (int32 index = 0; index < result->BitsLength(); index++)
		bits[index] = static_cast<uint8>(table[bits[index]]);
	return result;
}

void IconCache::_ConstructIfNeeded(IconCacheEntry* entry, IconDrawMode mode, icon_size size,
                                   LazyBitmapAllocator* allocator)
{
	// Accepts a null entry and does nothing when the form exists already or when there is no
	// normal icon to build from. Steps can therefore call it without checks of their own.
	if (entry != nullptr && !entry->HaveIconBitmap(mode, size) &&
	    entry->HaveIconBitmap(kNormalIcon, size))
		entry->ConstructBitmap(this, mode, size, allocator);
}

// Makes the entry reachable under another type and application, and returns the entry that holds
// the icons. An existing entry under that key is kept and wins over the one passed in.
IconCacheEntry* IconCache::_AliasFor(SharedCacheEntry* entry, const char* type, const char* app)
{
	// Find before adding, so that repeated look-ups make no duplicate entries.
	SharedCacheEntry* alias = fSharedCache.FindItem(type, app);
	// The key may already be the entry's own, as for a Model without type or application that got
	// the octet-stream icon. An alias would then point to itself.
	if (alias == entry)
		return entry;
	if (alias == nullptr) {
		// The addition may move the target, so it is passed by address and its index is taken only
		// afterwards.
		alias = fSharedCache.AddItem(&entry, type, app);
		fSharedCache.SetAliasFor(alias, entry);
	}
	return alias->ResolveIfAlias(&fSharedCache);
}

// Looks for the icon that the application supplies for the type. Without an entry it searches the
// cache first; a given entry is the one to fill. Null means that the application has no such icon,
// and nothing is added then.
IconCacheEntry* IconCache::_GetIconForPreferredApp(const char* type, const char* app,
                                                   IconDrawMode mode, icon_size size,
                                                   LazyBitmapAllocator* allocator,
                                                   IconCacheEntry* entry)
{
	if (IsEmpty(app))
		return nullptr;
	if (entry == nullptr) {
		entry = fSharedCache.FindItem(type, app);
		if (entry != nullptr) {
			entry = entry->ResolveIfAlias(&fSharedCache);
			if (entry->HaveIconBitmap(mode, size))
				return entry;
		}
	}
	// Only the selected form is missing: reading again would replace (and
	// lose) the normal bitmap.
	if (entry != nullptr && entry->HaveIconBitmap(kNormalIcon, size)) {
		_ConstructIfNeeded(entry, mode, size, allocator);
		return entry;
	}
	YMimeType appType(app);
	YString lowered(TypeOrOctetStream(type));
	// Only the query to the application uses the lowered type; the cache keeps the spelling it was
	// given.
	lowered.ToLower();
	YIconData icon;
	if (appType.GetIconForType(lowered.String(), &icon, size) != Y_OK ||
	    !CopyIconToBitmap(icon, allocator->Get()))
		return nullptr;
	// The entry is added only after the icon was read, so a failed look-up leaves no empty entry
	// behind.
	if (entry == nullptr)
		entry = fSharedCache.AddItem(type, app);
	entry->SetIcon(allocator->Adopt(), kNormalIcon, size);
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// Finds a type's icon: first in the cache, then from the type's preferred application, then from
// the type itself. The caller must hold the shared lock. An alias is resolved first, so new
// bitmaps go to the entry it points to.
IconCacheEntry* IconCache::_GetIconFromMetaMime(const char* type, IconDrawMode mode, icon_size size,
                                                LazyBitmapAllocator* allocator,
                                                IconCacheEntry* entry)
{
	// Remembers whether the type had an entry before, because only a type without one needs an
	// alias further down.
	bool existed = entry != nullptr;
	if (entry == nullptr) {
		entry = fSharedCache.FindItem(type);
		if (entry != nullptr) {
			existed = true;
			entry = entry->ResolveIfAlias(&fSharedCache);
			if (entry->HaveIconBitmap(mode, size))
				return entry;
			if (entry->HaveIconBitmap(kNormalIcon, size)) {
				_ConstructIfNeeded(entry, mode, size, allocator);
				return entry;
			}
		}
	}

	YMimeType mime(TypeOrOctetStream(type));
	char preferred[256];
	if (mime.GetPreferredApp(preferred) == Y_OK && preferred[0] != '\0') {
		// An existing entry is filled directly with the application's icon. Otherwise the icon is
		// stored under type and application together, and the bare type becomes an alias to it.
		IconCacheEntry* result = _GetIconForPreferredApp(type, preferred, mode, size, allocator,
		                                                 existed ? entry : nullptr);
		if (result != nullptr) {
			if (!existed) {
				SharedCacheEntry* shared = static_cast<SharedCacheEntry*>(result);
				// Passing the address keeps the pointer usable although the addition may move the
				// entry it points to.
				SharedCacheEntry* alias = fSharedCache.AddItem(&shared, type);
				fSharedCache.SetAliasFor(alias, shared);
				result = shared;
			}
			return result;
		}
	}

	YIconData icon;
	if (mime.GetIcon(&icon, size) != Y_OK || !CopyIconToBitmap(icon, allocator->Get()))
		return nullptr;
	// An entry can be present already when it holds just the other size; the new bitmap then joins
	// it.
	if (entry == nullptr)
		entry = fSharedCache.AddItem(type);
	entry->SetIcon(allocator->Adopt(), kNormalIcon, size);
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// Tries the Model's preferred application, then its type, then the supertype, and reports through
// source where the icon came from. The shared lock must be held.
IconCacheEntry* IconCache::_GetIconFromFileTypes(Model* model, IconSource& source,
                                                 IconDrawMode mode, icon_size size,
                                                 LazyBitmapAllocator* allocator)
{
	const char* type = model->MimeType() != nullptr ? model->MimeType() : "";
	const char* app = model->PreferredAppSignature();
	if ((source == kIconFromUnknown || source == kIconFromNotNode ||
	     source == kIconFromPreferredApp) &&
	    !IsEmpty(app)) {
		IconCacheEntry* entry = _GetIconForPreferredApp(type, app, mode, size, allocator, nullptr);
		if (entry != nullptr) {
			source = kIconFromPreferredApp;
			return entry;
		}
		// The remembered application gave no icon, so the source is forgotten and the type
		// decides.
		if (source == kIconFromPreferredApp)
			source = kIconFromUnknown;
	}

	IconCacheEntry* entry = _GetIconFromMetaMime(type, mode, size, allocator, nullptr);
	if (entry == nullptr) {
		YMimeType mime(type);
		YMimeType supertype;
		// For text/x-log the supertype is text. A type that is itself a supertype has nowhere
		// further to go.
		if (mime.IsSupertypeOnly() || mime.GetSupertype(&supertype) != Y_OK)
			return nullptr;
		entry = _GetIconFromMetaMime(supertype.Type(), mode, size, allocator, nullptr);
		if (entry == nullptr)
			return nullptr;
	}

	if (IsEmpty(app)) {
		source = kIconFromType;
		return entry;
	}
	// The icon came from the type, but an alias under type and application now leads to it. With
	// this source the next look-up asks for that pair first and finds the icon without reading it
	// again.
	source = kIconFromPreferredApp;
	return _AliasFor(static_cast<SharedCacheEntry*>(entry), type, app);
}

// Returns the node's own icon with the node lock held, or null with the lock released. Node
// aliases count as not found, since the icon they lead to lives in the shared cache.
IconCacheEntry* IconCache::_GetNodeIcon(IconCacheLock* nodeLock, IconCacheLock** resultLock,
                                        Model* model, IconSource& source, IconDrawMode mode,
                                        icon_size size, LazyBitmapAllocator* allocator,
                                        bool permanent)
{
	nodeLock->Lock();
	*resultLock = nodeLock;
	NodeCacheEntry* entry = fNodeCache.FindItem(model->NodeRef());
	// The node is read only if the cache has no normal icon of its own in this size. A missing
	// selected form alone causes no reading, as it is built below.
	if (entry == nullptr || entry->IsAlias() || !entry->HaveIconBitmap(kNormalIcon, size)) {
		if (!model->IsNodeOpen())
			model->OpenNode(false);
		YIconData icon;
		YNodeInfo info(model->Node());
		if (model->Node() != nullptr && info.InitCheck() == Y_OK &&
		    info.GetIcon(&icon, size) == Y_OK && CopyIconToBitmap(icon, allocator->Get())) {
			if (entry == nullptr) {
				// Permanent applies only when the entry is created; an entry found in the cache
				// keeps the setting it had.
				entry = fNodeCache.AddItem(model->NodeRef(), permanent);
			} else if (entry->IsAlias()) {
				// The node's own icon takes the place of the alias: one
				// entry per node.
				entry->fAliasTo = -1;
				entry->fLargeIcon = entry->fMiniIcon = nullptr;
				entry->fLargeSelected = entry->fMiniSelected = nullptr;
			}
			entry->SetIcon(allocator->Adopt(), kNormalIcon, size);
			source = kIconFromNode;
		}
	}
	// An entry that holds only the other size is still returned here, so callers have to check for
	// the bitmap they asked for.
	if (entry == nullptr || entry->IsAlias()) {
		nodeLock->Unlock();
		*resultLock = nullptr;
		return nullptr;
	}
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// Finds a volume's icon: the node's cached entry, then the volume's own icon, then the icon of the
// volume type. resultLock follows the cache in which the result was found.
IconCacheEntry* IconCache::_GetVolumeIcon(IconCacheLock* nodeLock, IconCacheLock* sharedLock,
                                          IconCacheLock** resultLock, Model* model,
                                          IconSource& source, IconDrawMode mode, icon_size size,
                                          LazyBitmapAllocator* allocator)
{
	nodeLock->Lock();
	*resultLock = nodeLock;
	NodeCacheEntry* nodeEntry = fNodeCache.FindItem(model->NodeRef());
	// With a known source the cached entry may answer at once. Resolving an alias reads the shared
	// cache, so its lock is added after the node lock.
	if (source != kIconFromUnknown && nodeEntry != nullptr) {
		if (source == kIconFromVolumeType || nodeEntry->IsAlias()) {
			sharedLock->Lock();
			*resultLock = sharedLock;
		}
		IconCacheEntry* entry = nodeEntry->ResolveIfAlias(&fSharedCache);
		if (entry->HaveIconBitmap(mode, size))
			return entry;
	}
	// Only the selected form is missing: reading again would replace (and
	// lose) the normal bitmap.
	if (nodeEntry != nullptr && !nodeEntry->IsAlias() &&
	    nodeEntry->HaveIconBitmap(kNormalIcon, size)) {
		*resultLock = nodeLock;
		_ConstructIfNeeded(nodeEntry, mode, size, allocator);
		return nodeEntry;
	}

	IconCacheEntry* entry = nullptr;
	// The volume's own icon goes only into the node's own entry, never into
	// the type's entry that an alias leads to.
	if (nodeEntry == nullptr || !nodeEntry->IsAlias()) {
		YVolume volume(model->NodeRef()->device);
		YBitmap* bitmap = allocator->Get();
		bool found = false;
		// A shared volume is not asked for its icon; it gets the program's own picture, which is
		// then stored in the node's entry like any other.
		if (!volume.IsShared()) {
			found = volume.GetIcon(bitmap, size) == Y_OK;
			if (found)
				source = kIconFromVolume;
		} else {
			found = GetOrchardResources()->GetIconResource(kSharedVolumeIcon, size, bitmap) == Y_OK;
		}
		if (found) {
			if (nodeEntry == nullptr)
				nodeEntry = fNodeCache.AddItem(model->NodeRef());
			nodeEntry->SetIcon(allocator->Adopt(), kNormalIcon, size);
			*resultLock = nodeLock;
			entry = nodeEntry;
		}
	}
	if (entry == nullptr) {
		// The node lock is already held here, which keeps the required order. It must stay held,
		// as a node entry may be added below.
		sharedLock->Lock();
		*resultLock = sharedLock;
		entry = _GetIconFromMetaMime(kVolumeMimeType, mode, size, allocator, nullptr);
		if (entry != nullptr) {
			// A node entry that holds the volume's own icon of the other size
			// keeps it; the type's icon is used without an alias then.
			if (nodeEntry == nullptr)
				nodeEntry = fNodeCache.AddItem(model->NodeRef());
			if (!HoldsBitmaps(nodeEntry))
				fSharedCache.SetAliasFor(nodeEntry, static_cast<SharedCacheEntry*>(entry));
			source = kIconFromVolumeType;
		}
	}
	// The entry may be null if the volume type has no icon either; Preload then turns to the last
	// resort.
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// The source is set even if no icon is found; Preload's last resort resets it in that case.
IconCacheEntry* IconCache::_GetRootIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
                                        IconSource& source, IconDrawMode mode, icon_size size,
                                        LazyBitmapAllocator* allocator)
{
	sharedLock->Lock();
	*resultLock = sharedLock;
	source = kIconFromProgram;
	return _GetIconFromMetaMime(kRootMimeType, mode, size, allocator, nullptr);
}

// Serves the folders that WellKnownFolders recognizes, from the program's resources. If the node
// is no such folder it returns before locking; later failures return null with the shared lock
// held.
IconCacheEntry* IconCache::_GetWellKnownIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
                                             Model* model, IconSource& source, IconDrawMode mode,
                                             icon_size size, LazyBitmapAllocator* allocator)
{
	WellKnownEntry wellKnown;
	if (!WellKnownFolders::MatchEntry(model->NodeRef(), &wellKnown))
		return nullptr;
	sharedLock->Lock();
	*resultLock = sharedLock;
	source = kIconFromProgram;
	// The icons are kept in the shared cache under made-up types: a folder named home gets the key
	// orchard/active_home.
	YString key("orchard/active_");
	key << wellKnown.name;
	SharedCacheEntry* found = fSharedCache.FindItem(key.String());
	IconCacheEntry* entry = found != nullptr ? found->ResolveIfAlias(&fSharedCache) : nullptr;
	if (entry != nullptr && entry->HaveIconBitmap(kNormalIcon, size)) {
		_ConstructIfNeeded(entry, mode, size, allocator);
		return entry;
	}
	int32 resource = WellKnownIconResource(wellKnown.which);
	// A folder without a listed resource is given up here, so the caller can go on with the
	// ordinary steps.
	if (resource < 0 ||
	    GetOrchardResources()->GetIconResource(resource, size, allocator->Get()) != Y_OK)
		return nullptr;
	if (entry != found || entry == nullptr)
		entry = fSharedCache.AddItem(key.String());
	entry->SetIcon(allocator->Adopt(), kNormalIcon, size);
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// Uses the octet-stream icon for a Model whose own type led nowhere. The alias made here lets the
// next look-up of that type find it without another search through the type's settings.
IconCacheEntry* IconCache::_GetGenericIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
                                           Model* model, IconSource& source, IconDrawMode mode,
                                           icon_size size, LazyBitmapAllocator* allocator)
{
	sharedLock->Lock();
	*resultLock = sharedLock;
	IconCacheEntry* entry =
	    _GetIconFromMetaMime(kOctetStreamMimeType, mode, size, allocator, nullptr);
	if (entry == nullptr)
		return nullptr;
	const char* app = model->PreferredAppSignature();
	// With an application the alias is only found again from source 6.
	source = IsEmpty(app) ? kIconFromType : kIconFromPreferredApp;
	return _AliasFor(static_cast<SharedCacheEntry*>(entry), model->MimeType(), app);
}

// The last resort: the octet-stream icon, else the program's generic file icon. Its result is an
// entry in any case, but one without bitmap if the resource cannot be loaded; drawing then shows
// nothing.
IconCacheEntry* IconCache::_GetFallbackIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
                                            Model* model, IconDrawMode mode, icon_size size,
                                            LazyBitmapAllocator* allocator)
{
	sharedLock->Lock();
	*resultLock = sharedLock;
	const char* type = model->MimeType() != nullptr ? model->MimeType() : "";
	const char* app = model->PreferredAppSignature();
	IconCacheEntry* entry =
	    _GetIconFromMetaMime(kOctetStreamMimeType, mode, size, allocator, nullptr);
	if (entry != nullptr) {
		entry = _AliasFor(static_cast<SharedCacheEntry*>(entry), type, app);
		if (entry->HaveIconBitmap(mode, size))
			return entry;
	}
	// The generic icon is stored under the Model's own type and application, or in the entry to
	// which these lead.
	SharedCacheEntry* own = fSharedCache.FindItem(type, app);
	if (own == nullptr)
		own = fSharedCache.AddItem(type, app);
	entry = own->ResolveIfAlias(&fSharedCache);
	// Nothing is loaded over an existing normal icon, which would be lost; only the selected form
	// may then be missing.
	if (!entry->HaveIconBitmap(kNormalIcon, size) &&
	    GetOrchardResources()->GetIconResource(kGenericFileIcon, size, allocator->Get()) == Y_OK)
		entry->SetIcon(allocator->Adopt(), kNormalIcon, size);
	_ConstructIfNeeded(entry, mode, size, allocator);
	return entry;
}

// Runs the steps that fit the Model's remembered source and returns an entry that is valid only
// while the lock in resultLock is held. Steps lock the same guard repeatedly, so they count on
// Lock doing nothing when it is already held.
IconCacheEntry* IconCache::Preload(IconCacheLock* nodeLock, IconCacheLock* sharedLock,
                                   IconCacheLock** resultLock, Model* model, IconDrawMode mode,
                                   icon_size size, bool permanent)
{
	*resultLock = nullptr;
	// No other mode has a bitmap; looking one up would only end in the last
	// resort and reset the Model's icon source.
	if (mode != kNormalIcon && mode != kSelectedIcon)
		return nullptr;
	// All steps share one allocator: a failed read leaves its bitmap to the next step, and what
	// nobody adopts is deleted on return.
	LazyBitmapAllocator allocator(size);
	// The steps may open the node; this puts its state back on each way out.
	NodeStateKeeper nodeState(model);
	IconSource source = model->IconFrom();
	uint8 kind = model->Kind();
	IconCacheEntry* entry = nullptr;

	auto volumeSteps = [&] {
		entry =
		    _GetNodeIcon(nodeLock, resultLock, model, source, mode, size, &allocator, permanent);
		// A node entry may exist with only the other size, so the bitmap is tested and not just
		// the entry.
		if (entry == nullptr || !entry->HaveIconBitmap(mode, size))
			entry = _GetVolumeIcon(nodeLock, sharedLock, resultLock, model, source, mode, size,
			                       &allocator);
	};
	// Works with the shared cache alone. The source is written back to the Model here, so that a
	// later look-up can start at the right step.
	auto typeSteps = [&] {
		sharedLock->Lock();
		*resultLock = sharedLock;
		entry = _GetIconFromFileTypes(model, source, mode, size, &allocator);
		if (entry == nullptr || !entry->HaveIconBitmap(mode, size))
			entry = _GetGenericIcon(sharedLock, resultLock, model, source, mode, size, &allocator);
		model->SetIconFrom(source);
	};

	switch (source) {
	case kIconFromUnknown:
	case kIconFromNotNode:
		if (kind == kKindVolume)
			volumeSteps();
		else if (kind == kKindDisksRoot)
			entry = _GetRootIcon(sharedLock, resultLock, source, mode, size, &allocator);
		else {
			// The source kIconFromNotNode skips this step, which saves reading the node for an
			// icon.
			if (source == kIconFromUnknown)
				entry = _GetNodeIcon(nodeLock, resultLock, model, source, mode, size, &allocator,
				                     permanent);
			if (entry == nullptr) {
				if (!model->IsNodeOpen())
					model->OpenNode(false);
				sharedLock->Lock();
				*resultLock = sharedLock;
				entry = _GetIconFromFileTypes(model, source, mode, size, &allocator);
				if (entry == nullptr)
					entry = _GetGenericIcon(sharedLock, resultLock, model, source, mode, size,
					                        &allocator);
			}
		}
		model->SetIconFrom(source);
		break;
	case kIconFromProgram:
		if (kind == kKindDisksRoot)
			entry = _GetRootIcon(sharedLock, resultLock, source, mode, size, &allocator);
		else {
			entry =
			    _GetWellKnownIcon(sharedLock, resultLock, model, source, mode, size, &allocator);
			if (entry == nullptr) {
				if (kind == kKindVolume) {
					// The volume steps take the node lock, which always
					// comes before the shared lock that the well-known
					// step may have taken; it holds nothing.
					sharedLock->Unlock();
					*resultLock = nullptr;
					volumeSteps();
				} else
					typeSteps();
			}
		}
		model->SetIconFrom(source);
		break;
	// A remembered volume source is of use only while the Model is a volume; for other kinds the
	// icon is sought by type.
	case kIconFromVolumeType:
	case kIconFromVolume:
		if (kind == kKindVolume) {
			volumeSteps();
			model->SetIconFrom(source);
		} else
			typeSteps();
		break;
	case kIconFromType:
	case kIconFromPreferredApp:
		typeSteps();
		break;
	// The source stays as it is on success. If the node no longer yields an icon, the last resort
	// below resets it and the next call searches anew.
	case kIconFromNode:
		entry =
		    _GetNodeIcon(nodeLock, resultLock, model, source, mode, size, &allocator, permanent);
		break;
	default:
		break;
	}

	// Resetting the source keeps the Model from being tied to the generic icon: the next call goes
	// through the full search again.
	if (entry == nullptr || !entry->HaveIconBitmap(mode, size)) {
		entry = _GetFallbackIcon(sharedLock, resultLock, model, mode, size, &allocator);
		model->SetIconFrom(kIconFromUnknown);
	}
	return entry;
}

// Only fills the cache. The entry is not returned, because it may change or vanish as soon as the
// locks are released at the end.
void IconCache::Preload(Model* model, IconDrawMode mode, icon_size size, bool permanent)
{
	IconCacheLock nodeLock(&fNodeCache, false);
	IconCacheLock sharedLock(&fSharedCache, false);
	IconCacheLock* resultLock = nullptr;
	Preload(&nodeLock, &sharedLock, &resultLock, model, mode, size, permanent);
}

void IconCache::Draw(Model* model, YView* view, YPoint where, IconDrawMode mode, icon_size size,
                     bool async)
{
	// The guards start unlocked and Preload locks what it needs. They are released when this
	// function ends, after the drawing.
	IconCacheLock nodeLock(&fNodeCache, false);
	IconCacheLock sharedLock(&fSharedCache, false);
	IconCacheLock* resultLock = nullptr;
	IconCacheEntry* entry = Preload(&nodeLock, &sharedLock, &resultLock, model, mode, size, false);
	// resultLock tells which cache holds the entry, and that cache draws it while its lock keeps
	// other threads from removing the bitmap.
	if (entry != nullptr && resultLock != nullptr)
		static_cast<SimpleIconCache*>(resultLock->Object())
		    ->Draw(entry, view, where, mode, size, async);
}

// The function passed in runs with a cache lock held, so it must not call back into this cache:
// the locks are not recursive, and the thread would wait for itself.
void IconCache::SyncDraw(Model* model, YView* view, YPoint where, IconDrawMode mode, icon_size size,
                         IconDrawFunction blitFunction, void* parameter)
{
	IconCacheLock nodeLock(&fNodeCache, false);
	IconCacheLock sharedLock(&fSharedCache, false);
	IconCacheLock* resultLock = nullptr;
	IconCacheEntry* entry = Preload(&nodeLock, &sharedLock, &resultLock, model, mode, size, false);
	if (entry != nullptr && resultLock != nullptr)
		resultLock->Object()->Draw(entry, view, where, mode, size, blitFunction, parameter);
}

bool IconCache::IconHitTest(YPoint where, const Model* model, IconDrawMode mode, icon_size size)
{
	IconCacheLock nodeLock(&fNodeCache, false);
	IconCacheLock sharedLock(&fSharedCache, false);
	IconCacheLock* resultLock = nullptr;
	// The const is cast away because Preload may open the node and store a new icon source in the
	// Model.
	IconCacheEntry* entry =
	    Preload(&nodeLock, &sharedLock, &resultLock, const_cast<Model*>(model), mode, size, false);
	return entry != nullptr && entry->IconHitTest(where, mode, size);
}

// Forgets the icon of a type, or of a type and application, with all aliases to it, so that the
// next look-up reads it again. An unknown key changes nothing.
void IconCache::IconChanged(const char* type, const char* app)
{
	IconCacheLock nodeLock(&fNodeCache);
	IconCacheLock sharedLock(&fSharedCache);
	SharedCacheEntry* entry = fSharedCache.FindItem(type, app);
	if (entry == nullptr)
		return;
	// If the key is only an alias, the entry it leads to is the one that goes; the alias itself
	// then falls with the others.
	entry = static_cast<SharedCacheEntry*>(entry->ResolveIfAlias(&fSharedCache));
	int32 index = fSharedCache.EntryIndex(entry);
	// Aliases go first in both caches. An index left behind could lead to whatever entry takes
	// over the slot later.
	fNodeCache.RemoveAliasesTo(index);
	fSharedCache.RemoveAliasesTo(index);
	fSharedCache.IconChanged(entry);
}

// Drops the cached entry only if the icon came from the node or the volume itself, since type
// icons are shared with other Models. The source is reset either way.
void IconCache::IconChanged(Model* model)
{
	IconCacheLock nodeLock(&fNodeCache);
	if (model->IconFrom() == kIconFromVolume || model->IconFrom() == kIconFromNode)
		fNodeCache.Deleting(model->NodeRef());
	model->ResetIconFrom();
}

// Only a Model whose icon came from its node has an entry to drop here, and a permanent one is
// kept.
void IconCache::Deleting(const Model* model)
{
	IconCacheLock nodeLock(&fNodeCache);
	if (model->IconFrom() == kIconFromNode)
		fNodeCache.Deleting(model->NodeRef());
}

// Differs from Deleting in that a permanent entry is dropped too.
void IconCache::Removing(const Model* model)
{
	IconCacheLock nodeLock(&fNodeCache);
	if (model->IconFrom() == kIconFromNode)
		fNodeCache.Removing(model->NodeRef());
}

void IconCache::Deleting(const YView* view)
{
	IconCacheLock nodeLock(&fNodeCache);
	fNodeCache.Deleting(view);
}

// Only node entries depend on the device. Shared entries stay, as Models on other volumes may use
// the same types.
void IconCache::VolumeUnmounted(device_t device)
{
	IconCacheLock nodeLock(&fNodeCache);
	fNodeCache.RemoveDevice(device);
}

// A negative device counts all node entries, aliases included.
int32 IconCache::CountNodeEntries(device_t device)
{
	IconCacheLock nodeLock(&fNodeCache);
	return fNodeCache.CountItems(device);
}

int32 IconCache::CountSharedEntries()
{
	IconCacheLock sharedLock(&fSharedCache);
	return fSharedCache.CountItems();
}

// The retired list belongs to the shared cache, so that cache's lock guards it.
int32 IconCache::CountRetiredBitmaps()
{
	IconCacheLock sharedLock(&fSharedCache);
	return fSharedCache.CountRetired();
}

} // namespace YPrivate
