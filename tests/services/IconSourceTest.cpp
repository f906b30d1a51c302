// Where each icon comes from, in the order the icon cache tries its sources,
// on real files, types, folders and volumes in a temporary home without the
// system's icon theme (so that only the icons a test installs are found);
// each icon drawn at 32 and 16 pixels, normal and selected, on an offscreen
// bitmap and compared pixel by pixel. Also the cache's node entries, its
// retired bitmaps and the making of the process's one cache.
#include <gtest/gtest.h>

#include "EntryListTestSupport.h"
#include "TemporaryHome.h"
#include "app/Message.h"
#include "fileops/WellKnowEntryList.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "services/Attributes.h"
#include "services/IconCache.h"
#include "services/ImageResources.h"
#include "services/Model.h"
#include "shell/Orchard.h"
#include "storage/AppFileInfo.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

// The test home without the system's shared data.
class ThemeFreeHome : public testing::Environment
{
public:
	void SetUp() override
	{
		// The well-known folders, as the program installs them at start.
		WellKnowEntryList::Install();
		// The system's icon theme would answer for almost any type.
		std::string empty = test_home::FreshFolder("no-shared-data");
		setenv("XDG_DATA_DIRS", empty.c_str(), 1);
	}
};

testing::Environment* const sHome = testing::AddGlobalTestEnvironment(new ThemeFreeHome);

typedef std::vector<uint8> Pixels;

// What a transparent pixel leaves on the surface.
constexpr uint8 kBackground = 7;

// The index a colour-map index is drawn as (the first of equal colours).
uint8 Canonical(uint8 index)
{
	YScreen screen(Y_MAIN_SCREEN_ID);
	return screen.IndexForColor(screen.ColorForIndex(index));
}

uint8 Tinted(uint8 index)
{
	YScreen screen(Y_MAIN_SCREEN_ID);
	rgb_color color = tint_color(screen.ColorForIndex(index), 1.3f);
	return screen.IndexForColor(color.red, color.green, color.blue, color.alpha);
}

// The surface after drawing an icon of these pixels in the mode.
Pixels Expected(const Pixels& icon, IconDrawMode mode)
{
	Pixels result(icon.size());
	for (size_t i = 0; i < icon.size(); i++) {
		if (icon[i] == Y_TRANSPARENT_8_BIT)
			result[i] = kBackground;
		else
			result[i] = mode == kSelectedIcon ? Tinted(icon[i]) : Canonical(icon[i]);
	}
	return result;
}

Pixels Read(const YBitmap& bitmap, int32 size)
{
	Pixels pixels;
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (int32 y = 0; y < size; y++)
		pixels.insert(pixels.end(), bits + y * bitmap.BytesPerRow(),
		              bits + y * bitmap.BytesPerRow() + size);
	return pixels;
}

// One colour index, with a transparent left column.
Pixels SolidPixels(icon_size size, uint8 index)
{
	Pixels pixels(size * size, index);
	for (int32 y = 0; y < size; y++)
		pixels[y * size] = Y_TRANSPARENT_8_BIT;
	return pixels;
}

YIconData SolidIcon(icon_size size, uint8 index)
{
	Pixels pixels = SolidPixels(size, index);
	return YIconData(size, Y_COLOR_8_BIT_TYPE, pixels.data(), pixels.size());
}

Pixels ResourcePixels(int32 id, icon_size size)
{
	YBitmap bitmap(YRect(0, 0, size - 1, size - 1), Y_CMAP8);
	EXPECT_EQ(GetOrchardResources()->GetIconResource(id, size, &bitmap), Y_OK) << id;
	return Read(bitmap, size);
}

std::function<Pixels(icon_size)> Solid(uint8 index)
{
	return [index](icon_size size) { return SolidPixels(size, index); };
}

std::function<Pixels(icon_size)> Resource(int32 id)
{
	return [id](icon_size size) { return ResourcePixels(id, size); };
}

testing::AssertionResult SamePixels(const Pixels& drawn, const Pixels& expected, int32 size)
{
	if (drawn.size() != expected.size())
		return testing::AssertionFailure() << "sizes differ";
	int32 differing = 0, first = -1;
	for (size_t i = 0; i < drawn.size(); i++) {
		if (drawn[i] != expected[i]) {
			differing++;
			if (first < 0)
				first = static_cast<int32>(i);
		}
	}
	if (differing == 0)
		return testing::AssertionSuccess();
	return testing::AssertionFailure()
	       << differing << " pixels differ, the first at (" << first % size << ", " << first / size
	       << "): drawn " << int(drawn[first]) << ", expected " << int(expected[first]);
}

// An offscreen bitmap that the cache draws a Model's icon on.
class Surface
{
public:
	explicit Surface(icon_size size)
	    : fSize(size), fBitmap(YRect(0, 0, size - 1, size - 1), Y_CMAP8, true),
	      fView(new YView(fBitmap.Bounds(), "surface", 0, 0))
	{
		fBitmap.AddChild(fView);
		// Transparent pixels of an icon leave the surface as it was.
		fView->SetDrawingMode(Y_OP_OVER);
	}
	Pixels Draw(Model* model, IconDrawMode mode)
	{
		fBitmap.Lock();
		memset(fBitmap.Bits(), kBackground, fBitmap.BitsLength());
		IconCache::sIconCache->Draw(model, fView, YPoint(0, 0), mode, fSize);
		fView->Sync();
		fBitmap.Unlock();
		return Read(fBitmap, fSize);
	}

private:
	icon_size fSize;
	YBitmap fBitmap;
	YView* fView;
};

std::unique_ptr<Model> ModelOf(const std::string& path)
{
	YEntry entry(path.c_str());
	entry_ref ref;
	entry.GetRef(&ref);
	auto model = std::make_unique<Model>(&ref);
	EXPECT_EQ(model->InitCheck(), Y_OK) << path;
	return model;
}

void SetTypeIcon(const char* type, uint8 index)
{
	YMimeType mime(type);
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		YIconData icon = SolidIcon(size, index);
		ASSERT_EQ(mime.SetIcon(&icon, size), Y_OK) << type;
	}
}

void RemoveTypeIcon(const char* type)
{
	YMimeType mime(type);
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON})
		mime.SetIcon(nullptr, size);
}

// One source of icons: a Model, the source it must end with and its pixels.
struct Source
{
	std::string what;
	std::function<std::unique_ptr<Model>()> make;
	IconSource source;
	std::function<Pixels(icon_size)> pixels;
};

class IconSourceTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IconCache::sIconCache = new IconCache;
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}
	void TearDown() override
	{
		delete IconCache::sIconCache;
		IconCache::sIconCache = nullptr;
	}

	std::string MakeFile(const std::string& name, const char* type,
	                     const char* preferredApp = nullptr)
	{
		std::string path = fFolder + "/" + name;
		std::ofstream(path) << "data";
		YNode node(path.c_str());
		YNodeInfo info(&node);
		if (type != nullptr) {
			EXPECT_EQ(info.SetType(type), Y_OK);
		}
		if (preferredApp != nullptr) {
			EXPECT_EQ(info.SetPreferredApp(preferredApp), Y_OK);
		}
		return path;
	}
	void SetNodeIcon(const std::string& path, uint8 index)
	{
		YNode node(path.c_str());
		YNodeInfo info(&node);
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			YIconData icon = SolidIcon(size, index);
			ASSERT_EQ(info.SetIcon(&icon, size), Y_OK);
		}
	}
	// An application file that declares the type and carries its icons for
	// it, registered with the MIME database; the database's record of the
	// application holds the same icons.
	void InstallApplication(const char* name, const char* signature, const char* type, uint8 index)
	{
		std::string path = fFolder + "/" + name;
		std::ofstream(path) << "#!/bin/sh\n";
		chmod(path.c_str(), 0755);
		YFile file(path.c_str(), Y_READ_WRITE);
		YAppFileInfo info(&file);
		ASSERT_EQ(info.SetSignature(signature), Y_OK);
		YMessage types;
		types.AddString("types", type);
		ASSERT_EQ(info.SetSupportedTypes(&types), Y_OK);
		YMimeType app(signature);
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			YIconData icon = SolidIcon(size, index);
			ASSERT_EQ(info.SetIconForType(type, &icon, size), Y_OK);
			ASSERT_EQ(app.SetIconForType(type, &icon, size), Y_OK);
		}
		ASSERT_EQ(update_mime_info(path.c_str(), false, true, Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE),
		          Y_OK);
		entry_ref hint;
		EXPECT_EQ(app.GetAppHint(&hint), Y_OK);
	}

	// Draws the Model at both sizes, normal and selected, and compares.
	void ExpectDrawn(const Source& source, Model* model, bool checkSource = true)
	{
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			Surface surface(size);
			Pixels icon = source.pixels(size);
			EXPECT_TRUE(
			    SamePixels(surface.Draw(model, kNormalIcon), Expected(icon, kNormalIcon), size))
			    << source.what << " at " << size;
			if (checkSource) {
				EXPECT_EQ(model->IconFrom(), source.source) << source.what << " at " << size;
			}
			EXPECT_TRUE(
			    SamePixels(surface.Draw(model, kSelectedIcon), Expected(icon, kSelectedIcon), size))
			    << source.what << " selected at " << size;
		}
	}

	IconCache* Cache() const { return IconCache::sIconCache; }

	std::string fFolder;
};

// Icon indexes whose selected form is another index, drawn as themselves.
const uint8 kIndexes[] = {20, 40, 60, 80, 100, 120, 140, 160};

TEST(IconColoursTest, TestIndexesTintToOtherIndexes)
{
	for (uint8 index : kIndexes) {
		EXPECT_EQ(Canonical(index), index);
		EXPECT_NE(Tinted(index), index);
	}
}

TEST_F(IconSourceTest, EverySourceInItsOrder)
{
	const char* typed = "application/x-orchard-src-typed";
	const char* appTyped = "application/x-orchard-src-apptyped";
	const char* plain = "application/x-orchard-src-plain";
	const char* bare = "application/x-orchard-src-bare";
	const char* typeApp = "application/x-vnd.orchard-src-typeapp";
	const char* ownApp = "application/x-vnd.orchard-src-ownapp";
	RemoveTypeIcon(kOctetStreamMimeType);
	SetTypeIcon(typed, 40);
	YMimeType(appTyped).Install();
	ASSERT_EQ(YMimeType(appTyped).SetPreferredApp(typeApp), Y_OK);
	InstallApplication("TypeApp", typeApp, appTyped, 60);
	InstallApplication("OwnApp", ownApp, plain, 80);
	YMimeType(plain).Install();
	SetTypeIcon("orchardsrc", 100);
	SetTypeIcon(kVolumeMimeType, 120);
	SetTypeIcon(kRootMimeType, 140);
	YMimeType(bare).Install();

	std::string own = MakeFile("own", typed);
	SetNodeIcon(own, 20);
	std::string ofType = MakeFile("typed", typed);
	std::string ofAppType = MakeFile("apptyped", appTyped);
	std::string withApp = MakeFile("withapp", plain, ownApp);
	std::string withAppNoIcon = MakeFile("withapp-noicon", typed, ownApp);
	std::string ofSubtype = MakeFile("child", "orchardsrc/child");
	std::string ofBare = MakeFile("bare", bare);

	YVolume boot;
	YDirectory bootRoot;
	YEntry bootEntry;
	ASSERT_EQ(YVolumeRoster().GetBootVolume(&boot), Y_OK);
	ASSERT_EQ(boot.GetRootDirectory(&bootRoot), Y_OK);
	ASSERT_EQ(bootRoot.GetEntry(&bootEntry), Y_OK);
	YPath bootPath;
	bootEntry.GetPath(&bootPath);

	auto file = [](const std::string& path) { return [path] { return ModelOf(path); }; };
	std::vector<Source> sources = {
	    {"own icon", file(own), kIconFromNode, Solid(20)},
	    {"type's icon", file(ofType), kIconFromType, Solid(40)},
	    {"type's preferred application's icon", file(ofAppType), kIconFromType, Solid(60)},
	    {"own preferred application's icon", file(withApp), kIconFromPreferredApp, Solid(80)},
	    {"type's icon beside an own application", file(withAppNoIcon), kIconFromPreferredApp,
	     Solid(40)},
	    {"supertype's icon", file(ofSubtype), kIconFromType, Solid(100)},
	    {"home folder", file(test_home::Root()), kIconFromProgram, Resource(1019)},
	    {"boot volume", file(bootPath.Path()), kIconFromProgram, Resource(1021)},
	    {"Disks",
	     [] {
		     entry_ref disks(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
		     return std::make_unique<Model>(&disks);
	     },
	     kIconFromProgram, Solid(140)},
	    {"last resort", file(ofBare), kIconFromUnknown, Resource(1001)},
	};
	// Another volume than the boot volume, when the machine has one.
	struct stat shm, dev;
	bool haveVolume = stat("/dev/shm", &shm) == 0 && stat("/dev", &dev) == 0 &&
	                  shm.st_dev != dev.st_dev && ModelOf("/dev/shm")->Kind() == kKindVolume;
	if (haveVolume)
		sources.push_back({"volume", file("/dev/shm"), kIconFromVolumeType, Solid(120)});

	for (const Source& source : sources) {
		std::unique_ptr<Model> model = source.make();
		ExpectDrawn(source, model.get());
	}

	// Drawing the same entries again, from new Models, finds every icon in
	// the cache.
	int32 nodes = Cache()->CountNodeEntries();
	int32 shared = Cache()->CountSharedEntries();
	for (const Source& source : sources) {
		std::unique_ptr<Model> model = source.make();
		ExpectDrawn(source, model.get(), false);
	}
	// The own icon's entry went with its Model; the volume keeps an alias.
	EXPECT_EQ(Cache()->CountNodeEntries(), nodes);
	EXPECT_EQ(Cache()->CountSharedEntries(), shared);

	// A second file of a type reads nothing from the MIME database: a
	// changed icon shows only once the cache hears of it.
	SetTypeIcon(typed, 160);
	std::string another = MakeFile("typed-again", typed);
	ExpectDrawn({"cached type's icon", file(another), kIconFromType, Solid(40)},
	            ModelOf(another).get());
	int32 retired = Cache()->CountRetiredBitmaps();
	Cache()->IconChanged(typed, nullptr);
	EXPECT_GT(Cache()->CountRetiredBitmaps(), retired);
	ExpectDrawn({"changed type's icon", file(another), kIconFromType, Solid(160)},
	            ModelOf(another).get());
	ExpectDrawn({"changed type's icon beside an own application", file(withAppNoIcon),
	             kIconFromPreferredApp, Solid(160)},
	            ModelOf(withAppNoIcon).get());
	ExpectDrawn(sources[0], ModelOf(own).get());
}

// A volume's icon: the volume type's, through an alias entry of its node,
// until the volume's root carries an icon of its own (here at 32 pixels
// only: the 16-pixel icon stays the type's).
TEST_F(IconSourceTest, VolumeIcons)
{
	std::string point = fFolder + "/volume";
	std::filesystem::create_directory(point);
	entry_list_test::Mount mount(point);
	if (!mount.Mounted())
		GTEST_SKIP() << "mounting a tmpfs takes root";
	SetTypeIcon(kVolumeMimeType, 120);
	auto file = [](const std::string& path) { return [path] { return ModelOf(path); }; };
	Source type{"volume type's icon", file(point), kIconFromVolumeType, Solid(120)};
	auto model = ModelOf(point);
	ASSERT_EQ(model->Kind(), kKindVolume);
	ExpectDrawn(type, model.get());
	EXPECT_EQ(Cache()->CountNodeEntries(), 1);

	{
		YNode root(point.c_str());
		YIconData icon = SolidIcon(Y_LARGE_ICON, 20);
		ASSERT_EQ(YNodeInfo(&root).SetIcon(&icon, Y_LARGE_ICON), Y_OK);
	}
	Cache()->IconChanged(model.get());
	Surface large(Y_LARGE_ICON), mini(Y_MINI_ICON);
	EXPECT_TRUE(SamePixels(large.Draw(model.get(), kNormalIcon),
	                       Expected(SolidPixels(Y_LARGE_ICON, 20), kNormalIcon), Y_LARGE_ICON));
	EXPECT_EQ(model->IconFrom(), kIconFromNode);
	// The first 16-pixel look-up finds no own icon of that size and ends in
	// the last resort; the next ones find the type's.
	mini.Draw(model.get(), kNormalIcon);
	for (int round = 0; round < 2; round++) {
		EXPECT_TRUE(SamePixels(mini.Draw(model.get(), kNormalIcon),
		                       Expected(SolidPixels(Y_MINI_ICON, 120), kNormalIcon), Y_MINI_ICON));
		EXPECT_TRUE(SamePixels(large.Draw(model.get(), kSelectedIcon),
		                       Expected(SolidPixels(Y_LARGE_ICON, 20), kSelectedIcon),
		                       Y_LARGE_ICON));
	}
	EXPECT_EQ(Cache()->CountNodeEntries(), 1);
	model.reset();
	mount.Unmount();
}

// A volume that goes takes its icons with it, the permanent ones too: the
// next volume the kernel gives the same device number (and so the same node
// for its root) shows its own icon, not the one before.
TEST_F(IconSourceTest, IconsOfAVolumeGoWithIt)
{
	std::string point = fFolder + "/volume";
	std::filesystem::create_directory(point);
	SetTypeIcon(kVolumeMimeType, 120);
	auto file = [](const std::string& path) { return [path] { return ModelOf(path); }; };
	node_ref first;
	{
		entry_list_test::Mount mount(point);
		if (!mount.Mounted())
			GTEST_SKIP() << "mounting a tmpfs takes root";
		first = mount.Root();
		const std::string inside = point + "/file";
		std::ofstream(inside) << "data";
		for (const auto& [path, index] : {std::pair{point, 20}, std::pair{inside, 30}}) {
			YNode node(path.c_str());
			for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
				YIconData icon = SolidIcon(size, index);
				ASSERT_EQ(YNodeInfo(&node).SetIcon(&icon, size), Y_OK);
			}
			// As the node preloader keeps them: for good.
			auto model = ModelOf(path);
			for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON})
				Cache()->Preload(model.get(), kNormalIcon, size, true);
		}
		// Found in the cache: the new Model's source stays as it was.
		ExpectDrawn({"first volume's own icon", file(point), kIconFromNode, Solid(20)},
		            ModelOf(point).get(), false);
		EXPECT_EQ(Cache()->CountNodeEntries(first.device), 2);
		mount.Unmount();
	}
	const int32 others = Cache()->CountNodeEntries() - Cache()->CountNodeEntries(first.device);
	Cache()->VolumeUnmounted(first.device);
	EXPECT_EQ(Cache()->CountNodeEntries(first.device), 0);
	EXPECT_EQ(Cache()->CountNodeEntries(), others);

	entry_list_test::Mount again(point);
	ASSERT_TRUE(again.Mounted());
	if (!(again.Root() == first))
		GTEST_SKIP() << "the kernel gave the next volume another device number";
	ExpectDrawn({"next volume's type icon", file(point), kIconFromVolumeType, Solid(120)},
	            ModelOf(point).get());
	again.Unmount();
	Cache()->VolumeUnmounted(first.device);
}

// The generic file icon: the type "application/octet-stream".
TEST_F(IconSourceTest, GenericIconForFilesWithoutOne)
{
	const char* bare = "application/x-orchard-generic-bare";
	const char* app = "application/x-vnd.orchard-generic-app";
	YMimeType(bare).Install();
	YMimeType(app).Install();
	SetTypeIcon(kOctetStreamMimeType, 100);

	std::string untyped = MakeFile("untyped", nullptr);
	std::string ofBare = MakeFile("bare", bare);
	std::string withApp = MakeFile("withapp", bare, app);
	auto file = [](const std::string& path) { return [path] { return ModelOf(path); }; };
	const Source sources[] = {
	    {"untyped", file(untyped), kIconFromType, Solid(100)},
	    {"bare type", file(ofBare), kIconFromType, Solid(100)},
	    {"bare type with an application", file(withApp), kIconFromPreferredApp, Solid(100)},
	};
	for (const Source& source : sources)
		ExpectDrawn(source, source.make().get());

	// A Model that keeps its source finds its alias again, with or without
	// an application, and adds no entry.
	int32 shared = Cache()->CountSharedEntries();
	for (const Source& source : sources) {
		std::unique_ptr<Model> model = source.make();
		for (int round = 0; round < 2; round++)
			ExpectDrawn(source, model.get());
	}
	EXPECT_EQ(Cache()->CountSharedEntries(), shared);
	RemoveTypeIcon(kOctetStreamMimeType);
}

TEST_F(IconSourceTest, NodeEntriesAndTheModelsNodeState)
{
	const char* type = "application/x-orchard-nodes";
	SetTypeIcon(type, 40);
	std::string preloaded = MakeFile("preloaded", type);
	SetNodeIcon(preloaded, 20);
	std::string drawn = MakeFile("drawn", type);
	SetNodeIcon(drawn, 60);

	// A permanent entry outlives its Model; only a removal drops it.
	auto model = ModelOf(preloaded);
	Cache()->Preload(model.get(), kNormalIcon, Y_MINI_ICON, true);
	EXPECT_EQ(model->IconFrom(), kIconFromNode);
	EXPECT_EQ(Cache()->CountNodeEntries(), 1);
	Cache()->Deleting(model.get());
	Cache()->IconChanged(model.get());
	EXPECT_EQ(Cache()->CountNodeEntries(), 1);
	Model again(*model);
	again.SetIconFrom(kIconFromNode);
	Cache()->Removing(&again);
	EXPECT_EQ(Cache()->CountNodeEntries(), 0);

	// An ordinary entry goes with its Model; the 16-pixel icon joins the
	// 32-pixel one in the same entry. A changed icon attribute, reported as
	// a pose view does, is read again.
	{
		auto other = ModelOf(drawn);
		ExpectDrawn({"own icon", nullptr, kIconFromNode, Solid(60)}, other.get());
		EXPECT_EQ(Cache()->CountNodeEntries(), 1);
		SetNodeIcon(drawn, 80);
		EXPECT_TRUE(other->AttrChanged(kAttrLargeIcon));
		Cache()->IconChanged(other.get());
		ExpectDrawn({"changed own icon", nullptr, kIconFromNode, Solid(80)}, other.get());
		EXPECT_EQ(Cache()->CountNodeEntries(), 1);
	}
	EXPECT_EQ(Cache()->CountNodeEntries(), 0);

	// The look-up leaves the node as it found it.
	struct State
	{
		bool open;
		bool writable;
	};
	for (State state : {State{false, false}, State{true, false}, State{true, true}}) {
		Model fresh;
		YEntry entry(drawn.c_str());
		ASSERT_EQ(fresh.SetTo(&entry, state.open, state.writable), Y_OK);
		Surface(Y_LARGE_ICON).Draw(&fresh, kSelectedIcon);
		EXPECT_EQ(fresh.IsNodeOpen(), state.open);
		EXPECT_EQ(fresh.IsNodeOpenForWriting(), state.writable);
	}
}

TEST_F(IconSourceTest, BlitFunctionAndHitTest)
{
	const char* type = "application/x-orchard-blit";
	SetTypeIcon(type, 80);
	auto model = ModelOf(MakeFile("blit", type));

	struct Blit
	{
		int32 calls = 0;
		uint8 pixel = 0;
		YRect bounds;
	} blit;
	IconDrawFunction function = [](YView*, YPoint, YBitmap* bitmap, void* parameter) {
		Blit* into = static_cast<Blit*>(parameter);
		into->calls++;
		into->bounds = bitmap->Bounds();
		into->pixel = static_cast<const uint8*>(bitmap->Bits())[5 * bitmap->BytesPerRow() + 5];
	};
	Surface surface(Y_MINI_ICON);
	Cache()->SyncDraw(model.get(), nullptr, YPoint(0, 0), kSelectedIcon, Y_MINI_ICON, function,
	                  &blit);
	EXPECT_EQ(blit.calls, 1);
	EXPECT_EQ(blit.bounds, YRect(0, 0, 15, 15));
	EXPECT_EQ(blit.pixel, Tinted(80));

	EXPECT_TRUE(Cache()->IconHitTest(YPoint(5, 5), model.get(), kSelectedIcon, Y_MINI_ICON));
	EXPECT_FALSE(Cache()->IconHitTest(YPoint(0, 5), model.get(), kSelectedIcon, Y_MINI_ICON));
	EXPECT_FALSE(Cache()->IconHitTest(YPoint(5, 16), model.get(), kNormalIcon, Y_MINI_ICON));
	// No bitmap for another mode, and the Model keeps its source.
	EXPECT_FALSE(
	    Cache()->IconHitTest(YPoint(5, 5), model.get(), static_cast<IconDrawMode>(2), Y_MINI_ICON));
	EXPECT_EQ(model->IconFrom(), kIconFromType);
}

TEST(RetiredIconsTest, TheOldestGoInBatchesPastTheLimit)
{
	YObjectList<YBitmap> retired(256, true);
	std::vector<YBitmap*> first;
	auto retire = [&retired, &first] {
		IconCacheEntry entry;
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			for (IconDrawMode mode : {kNormalIcon, kSelectedIcon}) {
				YBitmap* bitmap = new YBitmap(YRect(0, 0, size - 1, size - 1), Y_CMAP8);
				if (first.size() < 512 + 4)
					first.push_back(bitmap);
				entry.SetIcon(bitmap, mode, size);
			}
		}
		entry.RetireIcons(&retired);
		EXPECT_EQ(entry.IconForMode(kNormalIcon, Y_LARGE_ICON), nullptr);
	};
	for (int32 round = 0; round < 10240 / 4; round++)
		retire();
	EXPECT_EQ(retired.CountItems(), 10240);
	EXPECT_EQ(retired.ItemAt(0), first[0]);
	retire();
	EXPECT_EQ(retired.CountItems(), 10244 - 512);
	EXPECT_EQ(retired.ItemAt(0), first[512]);
}

TEST(IconPreloaderTest, EveryCallerSeesTheOneCache)
{
	ASSERT_EQ(IconCache::sIconCache, nullptr);
	constexpr int kThreads = 8;
	std::vector<IconCache*> seen(kThreads, nullptr);
	std::latch start(kThreads);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; i++) {
		threads.emplace_back([&, i] {
			start.arrive_and_wait();
			InitIconPreloader();
			seen[i] = IconCache::sIconCache;
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	ASSERT_NE(seen[0], nullptr);
	for (IconCache* cache : seen)
		EXPECT_EQ(cache, seen[0]);
	InitIconPreloader();
	EXPECT_EQ(IconCache::sIconCache, seen[0]);
	delete IconCache::sIconCache;
	IconCache::sIconCache = nullptr;
}

TEST(IconPreloaderTest, TheApplicationMakesAndDeletesTheCache)
{
	ASSERT_EQ(IconCache::sIconCache, nullptr);
	std::string path = test_home::FreshFolder("application") + "/file";
	std::ofstream(path) << "data";
	{
		YNode node(path.c_str());
		YIconData icon = SolidIcon(Y_LARGE_ICON, 20);
		ASSERT_EQ(YNodeInfo(&node).SetIcon(&icon, Y_LARGE_ICON), Y_OK);
	}
	std::unique_ptr<Model> outliving;
	{
		TOrchard orchard;
		ASSERT_NE(IconCache::sIconCache, nullptr);
		outliving = ModelOf(path);
		Surface(Y_LARGE_ICON).Draw(outliving.get(), kNormalIcon);
		EXPECT_EQ(outliving->IconFrom(), kIconFromNode);
	}
	EXPECT_EQ(IconCache::sIconCache, nullptr);
	// A Model that outlives the cache leaves it alone.
	outliving.reset();
}

} // namespace
