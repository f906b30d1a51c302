// IconCache: the process-wide cache that finds and draws the icon of a Model
// at 32 or 16 pixels, normal or selected. Node icons (an entry's own, or its
// volume's) are kept by node_ref; type icons, shared by every file of a type,
// by (MIME type, application signature). A Model's icon source remembers
// where its icon was found, so that the next look-up starts there.
//
// The application makes the one cache of the process (InitIconPreloader) and
// deletes it when it quits; code that may run without it (in another
// application's process, or while the program is quitting) tests sIconCache.
#pragma once

#include "app/Refs.h"
#include "interface/GraphicsDefs.h"
#include "interface/Point.h"
#include "kernel/OS.h"
#include "services/Model.h"
#include "services/ObjectList.h"
#include "services/OpenHashTable.h"
#include "storage/IconData.h"
#include "support/String.h"

#include <atomic>

class YBitmap;
class YView;

namespace YPrivate {

class Model;

// Callers may pass other values, which have no bitmap: hence the fixed type.
enum IconDrawMode : int32 { kNormalIcon = 0, kSelectedIcon = 1 };

typedef void (*IconDrawFunction)(YView* view, YPoint where, YBitmap* bitmap, void* parameter);

// A square 8-bit bitmap made only when a look-up really needs one, so that a
// failed read costs no bitmap.
class LazyBitmapAllocator
{
public:
	explicit LazyBitmapAllocator(icon_size size, color_space space = Y_CMAP8,
	                             bool preallocate = false);
	~LazyBitmapAllocator();
	LazyBitmapAllocator(const LazyBitmapAllocator&) = delete;
	LazyBitmapAllocator& operator=(const LazyBitmapAllocator&) = delete;

	YBitmap* Get();
	// The bitmap, now the caller's; the next Get makes a new one.
	YBitmap* Adopt();

private:
	YBitmap* fBitmap;
	icon_size fSize;
	color_space fColorSpace;
};

class IconCache;
class SharedIconCache;

// What both kinds of entry hold: the four bitmaps, or the index of the shared
// entry whose bitmaps it uses.
class IconCacheEntry
{
public:
	IconCacheEntry();
	~IconCacheEntry();

	YBitmap* IconForMode(IconDrawMode mode, icon_size size) const;
	bool HaveIconBitmap(IconDrawMode mode, icon_size size) const;
	void SetIcon(YBitmap* bitmap, IconDrawMode mode, icon_size size);

	static bool CanConstructBitmap(IconDrawMode mode) { return mode == kSelectedIcon; }
	static bool AlternateModeForIconConstructing(IconDrawMode mode, IconDrawMode* alternate);
	// Makes the bitmap of the mode from the normal one, as the cache that owns
	// the entry makes it; false when it cannot.
	bool ConstructBitmap(IconCache* cache, IconDrawMode mode, icon_size size,
	                     LazyBitmapAllocator* allocator);

	IconCacheEntry* ResolveIfAlias(const SharedIconCache* sharedCache);
	bool IsAlias() const { return fAliasTo >= 0; }
	void SetAliasFor(const SharedIconCache* sharedCache, const IconCacheEntry* sharedEntry);

	// Moves the bitmaps to the retired list (they stay valid there for a while).
	void RetireIcons(YObjectList<YBitmap>* retiredList);

	bool IconHitTest(YPoint where, IconDrawMode mode, icon_size size) const;

	YBitmap* fLargeIcon;
	YBitmap* fMiniIcon;
	YBitmap* fLargeSelected;
	YBitmap* fMiniSelected;
	int32 fAliasTo;
	int32 fNext;
};

class NodeCacheEntry : public IconCacheEntry
{
public:
	NodeCacheEntry() : fRef(), fPermanent(false) {}
	uint32 Hash() const;
	static uint32 Hash(const node_ref* node);

	node_ref fRef;
	bool fPermanent;
};

class SharedCacheEntry : public IconCacheEntry
{
public:
	uint32 Hash() const;
	static uint32 Hash(const char* type, const char* app);

	YString fType;
	YString fApp;
};

// A light lock (a counter with a semaphore behind it) and the drawing of the
// entries of one cache.
class SimpleIconCache
{
public:
	explicit SimpleIconCache(const char* name);
	virtual ~SimpleIconCache();
	SimpleIconCache(const SimpleIconCache&) = delete;
	SimpleIconCache& operator=(const SimpleIconCache&) = delete;

	virtual void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
	                  icon_size size, bool async) = 0;
	virtual void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode,
	                  icon_size size, IconDrawFunction blitFunction, void* parameter) = 0;

	bool Lock();
	void Unlock();
	bool IsLocked() const { return fCounter.load() <= 0; }

private:
	sem_id fSemaphore;
	std::atomic<int32> fCounter;
};

// A lock holder that knows whether it took its cache's lock.
template <class Lockable> class AutoLock
{
public:
	explicit AutoLock(Lockable* object, bool lockNow = true) : fObject(object), fLocked(false)
	{
		if (lockNow)
			Lock();
	}
	~AutoLock() { Unlock(); }
	AutoLock(const AutoLock&) = delete;
	AutoLock& operator=(const AutoLock&) = delete;

	bool Lock()
	{
		if (!fLocked)
			fLocked = fObject->Lock();
		return fLocked;
	}
	void Unlock()
	{
		if (fLocked)
			fObject->Unlock();
		fLocked = false;
	}
	bool IsLocked() const { return fLocked; }
	Lockable* Object() const { return fObject; }

private:
	Lockable* fObject;
	bool fLocked;
};

typedef AutoLock<SimpleIconCache> IconCacheLock;

typedef OpenHashElementArray<NodeCacheEntry> NodeCacheEntryArray;
typedef OpenHashElementArray<SharedCacheEntry> SharedCacheEntryArray;

class NodeIconCache : public SimpleIconCache
{
public:
	NodeIconCache();

	void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	          bool async) override;
	void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	          IconDrawFunction blitFunction, void* parameter) override;

	NodeCacheEntry* FindItem(const node_ref* node) const;
	NodeCacheEntry* AddItem(const node_ref* node, bool permanent = false);
	NodeCacheEntry* AddItem(NodeCacheEntry** aliasedEntry, const node_ref* node);

	void Deleting(const node_ref* node);
	void Removing(const node_ref* node);
	void Deleting(const YView*) {}
	void RemoveAliasesTo(int32 sharedIndex);
	// Removes every entry of the device, permanent ones too.
	void RemoveDevice(device_t device);

	// All entries, or those of one device.
	int32 CountItems(device_t device = -1) const;

private:
	void _Remove(NodeCacheEntry* entry);

	NodeCacheEntryArray fElementArray;
	OpenHashTable<NodeCacheEntry, NodeCacheEntryArray> fHashTable;
};

class SharedIconCache : public SimpleIconCache
{
public:
	SharedIconCache();

	void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	          bool async) override;
	void Draw(IconCacheEntry* entry, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	          IconDrawFunction blitFunction, void* parameter) override;

	// A null type is "application/octet-stream"; a null app is no app.
	SharedCacheEntry* FindItem(const char* type, const char* app = nullptr) const;
	SharedCacheEntry* AddItem(const char* type, const char* app = nullptr);
	SharedCacheEntry* AddItem(SharedCacheEntry** aliasedEntry, const char* type,
	                          const char* app = nullptr);

	void SetAliasFor(IconCacheEntry* entry, const SharedCacheEntry* sharedEntry) const;
	int32 EntryIndex(const SharedCacheEntry* entry) const;
	SharedCacheEntry* EntryAt(int32 index) const;
	void RemoveAliasesTo(int32 index);
	void IconChanged(SharedCacheEntry* entry);

	int32 CountItems() const;
	int32 CountRetired() const { return fRetiredBitmaps.CountItems(); }

private:
	SharedCacheEntryArray fElementArray;
	OpenHashTable<SharedCacheEntry, SharedCacheEntryArray> fHashTable;
	YObjectList<YBitmap> fRetiredBitmaps;
};

class IconCache
{
public:
	IconCache();
	~IconCache();
	IconCache(const IconCache&) = delete;
	IconCache& operator=(const IconCache&) = delete;

	// The process's cache, or null when there is none.
	static IconCache* sIconCache;

	void Draw(Model* model, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	          bool async = false);
	void SyncDraw(Model* model, YView* view, YPoint where, IconDrawMode mode, icon_size size,
	              IconDrawFunction blitFunction, void* parameter = nullptr);
	// where is relative to the icon's top left corner.
	bool IconHitTest(YPoint where, const Model* model, IconDrawMode mode, icon_size size);

	// Makes sure the icon is cached; permanent marks a node entry it makes.
	void Preload(Model* model, IconDrawMode mode, icon_size size, bool permanent = false);
	// The look-up; the entry stays valid while resultLock's cache is locked.
	IconCacheEntry* Preload(IconCacheLock* nodeLock, IconCacheLock* sharedLock,
	                        IconCacheLock** resultLock, Model* model, IconDrawMode mode,
	                        icon_size size, bool permanent);

	// A type's icon, or an application's icon for a type, changed.
	void IconChanged(const char* type, const char* app);
	// The Model's own icon (its attributes or its volume's) changed.
	void IconChanged(Model* model);
	// A Model goes away or reads its node anew; a permanent entry stays.
	void Deleting(const Model* model);
	// The Model's entry is gone from the file system.
	void Removing(const Model* model);
	void Deleting(const YView* view);
	// The volume of that device is gone: every icon of its nodes goes, the
	// volume's own included, so that a volume mounted later with the same
	// device number (and so the same node of its root) shows its own.
	void VolumeUnmounted(device_t device);

	YBitmap* MakeSelectedIcon(const YBitmap* normal, icon_size size,
	                          LazyBitmapAllocator* allocator);
	YBitmap* MakeTransformedIcon(const YBitmap* source, icon_size size, const int32* table,
	                             LazyBitmapAllocator* allocator);

	// For tests and measurements: entries in each cache (node entries of all
	// devices, or of one), each counted under its cache's lock.
	int32 CountNodeEntries(device_t device = -1);
	int32 CountSharedEntries();
	int32 CountRetiredBitmaps();

private:
	friend class IconCacheEntry;

	void _InitHighlightTable();

	IconCacheEntry* _GetIconForPreferredApp(const char* type, const char* app, IconDrawMode mode,
	                                        icon_size size, LazyBitmapAllocator* allocator,
	                                        IconCacheEntry* entry);
	IconCacheEntry* _GetIconFromMetaMime(const char* type, IconDrawMode mode, icon_size size,
	                                     LazyBitmapAllocator* allocator, IconCacheEntry* entry);
	IconCacheEntry* _GetIconFromFileTypes(Model* model, IconSource& source, IconDrawMode mode,
	                                      icon_size size, LazyBitmapAllocator* allocator);
	IconCacheEntry* _GetNodeIcon(IconCacheLock* nodeLock, IconCacheLock** resultLock, Model* model,
	                             IconSource& source, IconDrawMode mode, icon_size size,
	                             LazyBitmapAllocator* allocator, bool permanent);
	IconCacheEntry* _GetVolumeIcon(IconCacheLock* nodeLock, IconCacheLock* sharedLock,
	                               IconCacheLock** resultLock, Model* model, IconSource& source,
	                               IconDrawMode mode, icon_size size,
	                               LazyBitmapAllocator* allocator);
	IconCacheEntry* _GetRootIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
	                             IconSource& source, IconDrawMode mode, icon_size size,
	                             LazyBitmapAllocator* allocator);
	IconCacheEntry* _GetWellKnownIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
	                                  Model* model, IconSource& source, IconDrawMode mode,
	                                  icon_size size, LazyBitmapAllocator* allocator);
	IconCacheEntry* _GetGenericIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
	                                Model* model, IconSource& source, IconDrawMode mode,
	                                icon_size size, LazyBitmapAllocator* allocator);
	IconCacheEntry* _GetFallbackIcon(IconCacheLock* sharedLock, IconCacheLock** resultLock,
	                                 Model* model, IconDrawMode mode, icon_size size,
	                                 LazyBitmapAllocator* allocator);
	// Adds (type, app) as an alias of the entry, or finds the one there.
	IconCacheEntry* _AliasFor(SharedCacheEntry* entry, const char* type, const char* app);
	// Makes the selected bitmap when it is asked and the normal one exists.
	void _ConstructIfNeeded(IconCacheEntry* entry, IconDrawMode mode, icon_size size,
	                        LazyBitmapAllocator* allocator);

	NodeIconCache fNodeCache;
	SharedIconCache fSharedCache;
	int32 fHighlightTable[256];
	bool fInitHighlightTable;
};

} // namespace YPrivate
