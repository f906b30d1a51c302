// Replicants on the offscreen display: a view dragged by its dragger out of
// one window onto a shelf in another, made again there and kept in the
// shelf's file; archives from outside that name code the layer must not run,
// on a shelf or made directly;
// placeholders for what cannot be made; the draggers' handles.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "TemporaryHome.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/Dragger.h"
#include "interface/MenuTestSupport.h"
#include "interface/Shelf.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowDirectory.h"
#include "kernel/Image.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

using namespace layer_test;

namespace replicant_test {

// A plain view with a colour, known to this process by its class name.
class PanelView : public YView
{
public:
	PanelView(YRect frame, rgb_color color) : YView(frame, "panel", Y_FOLLOW_NONE, Y_WILL_DRAW)
	{
		SetViewColor(color);
	}
	explicit PanelView(YMessage* archive) : YView(archive) {}

	static YArchivable* Instantiate(YMessage* archive)
	{
		if (!validate_instantiation(archive, "replicant_test::PanelView"))
			return nullptr;
		return new PanelView(archive);
	}

	// As the program's views do: a press passes on to the dragger holding it.
	void MouseDown(YPoint where) override
	{
		if (YDragger* dragger = dynamic_cast<YDragger*>(Parent()))
			dragger->MouseDown(ConvertToParent(where));
	}
};

struct Registrar
{
	Registrar()
	{
		register_instantiation_func("replicant_test::PanelView", PanelView::Instantiate);
	}
} sRegistrar;

const rgb_color kPanelColor = make_color(10, 200, 30);

} // namespace replicant_test

using namespace replicant_test;

namespace {

class ShelfTest : public testing::Test
{
protected:
	void SetUp() override
	{
		folder = test_home::FreshFolder("shelf-test");
		setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
		shelfPath = folder + "/orchard_shelf";
		std::ofstream(shelfPath.c_str());
		desk = new YWindow(YRect(400, 100, 699, 399), "desk", Y_TITLED_WINDOW, 0);
		container = new YView(desk->Bounds(), "desk view", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
		container->SetViewColor(255, 255, 255);
		desk->AddChild(container);
		shelf = MakeShelf();
		desk->Lock();
		desk->Show();
		desk->Unlock();
		ASSERT_TRUE(Settle(desk));
	}

	void TearDown() override
	{
		desk->Lock();
		delete shelf;
		desk->Unlock();
		EXPECT_TRUE(menu_test::QuitAndWait(desk));
		std::filesystem::remove_all(folder);
		test_home::PointVariablesAtHome();
	}

	YShelf* MakeShelf()
	{
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(shelfPath.c_str(), &ref), Y_OK);
		return new YShelf(&ref, container);
	}

	// An archive of a panel at the point, with the add-on it names.
	static YMessage PanelArchive(const char* addOn = nullptr)
	{
		PanelView panel(YRect(0, 0, 39, 29), kPanelColor);
		YMessage archive(Y_ARCHIVED_OBJECT);
		EXPECT_EQ(panel.Archive(&archive, true), Y_OK);
		if (addOn != nullptr)
			archive.AddString("add_on", addOn);
		return archive;
	}

	// -1 when the desk cannot be had: a test waiting for it fails, not hangs.
	int32 Count()
	{
		if (desk->LockWithTimeout(kWaitTimeout) != Y_OK)
			return -1;
		int32 count = shelf->CountReplicants();
		desk->Unlock();
		return count;
	}

	// The test add-on, copied into the user's add-on folder (inside) and
	// beside it (outside).
	bool CopyAddOn()
	{
		YPath addOns;
		if (find_directory(Y_USER_ADDONS_DIRECTORY, &addOns, true) != Y_OK)
			return false;
		addOnFolder = addOns.Path();
		inside = addOnFolder + "/replicant_add_on.so";
		outside = folder + "/replicant_add_on.so";
		for (const std::string& to : {inside, outside})
			std::filesystem::copy_file(REPLICANT_TEST_ADD_ON_PATH, to);
		return true;
	}

	std::string folder;
	std::string addOnFolder;
	std::string inside;
	std::string outside;
	std::string shelfPath;
	YWindow* desk = nullptr;
	YView* container = nullptr;
	YShelf* shelf = nullptr;
};

// Moves the pressed pointer over the screen: the source window follows it.
void DragTo(YWindow* source, YPoint screen, uint32 buttons = Y_PRIMARY_MOUSE_BUTTON)
{
	source->Lock();
	YPoint inWindow = source->ConvertFromScreen(screen);
	source->Unlock();
	PostMouse(source, buttons != 0 ? Y_MOUSE_MOVED : Y_MOUSE_UP, inWindow, screen, buttons);
}

} // namespace

TEST_F(ShelfTest, AViewDraggedOntoTheShelfIsMadeAgainAndKeptInItsFile)
{
	// The source holds its panel in a dragger, as the progress window does.
	YWindow* source = new YWindow(YRect(50, 50, 249, 199), "source", Y_TITLED_WINDOW, 0);
	PanelView* panel = new PanelView(source->Bounds(), kPanelColor);
	YDragger* dragger =
	    new YDragger(source->Bounds(), panel, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_DRAW_ON_CHILDREN);
	dragger->AddChild(panel);
	source->AddChild(dragger);
	source->Lock();
	source->Show();
	source->Unlock();
	ASSERT_TRUE(Settle(source));

	// Pressed on the handle, at the right bottom, and moved: the drag begins.
	MouseDown(panel, YPoint(196, 146));
	YPoint start(300, 250);
	DragTo(source, start);
	ASSERT_TRUE(Settle(source));
	YPoint drop(500, 200);
	DragTo(source, drop);
	DragTo(source, drop, 0);
	ASSERT_TRUE(Settle(source));
	ASSERT_TRUE(WaitFor([&] { return Count() == 1; }));

	desk->Lock();
	YDragger* replicant = dynamic_cast<YDragger*>(shelf->ReplicantAt(0));
	ASSERT_NE(replicant, nullptr);
	EXPECT_EQ(replicant->Parent(), container);
	// Where the outline was let go: the pointer held it at the press's
	// distance from its left top.
	YPoint offset = start - YPoint(50, 50);
	EXPECT_EQ(replicant->Frame().LeftTop(), container->ConvertFromScreen(drop) - offset);
	PanelView* copy = dynamic_cast<PanelView*>(replicant->ChildAt(0));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(replicant->Target(), copy);
	EXPECT_EQ(copy->ViewColor(), kPanelColor);
	desk->Unlock();
	EXPECT_TRUE(menu_test::QuitAndWait(source));

	// A shelf over the same file shows it again.
	desk->Lock();
	delete shelf;
	EXPECT_EQ(container->CountChildren(), 0);
	shelf = MakeShelf();
	ASSERT_EQ(shelf->CountReplicants(), 1);
	replicant = dynamic_cast<YDragger*>(shelf->ReplicantAt(0));
	ASSERT_NE(replicant, nullptr);
	EXPECT_EQ(replicant->Frame().LeftTop(), container->ConvertFromScreen(drop) - offset);
	ASSERT_NE(dynamic_cast<PanelView*>(replicant->ChildAt(0)), nullptr);

	// Removed, it is gone from the file too.
	EXPECT_EQ(shelf->DeleteReplicant(int32(0)), Y_OK);
	delete shelf;
	shelf = MakeShelf();
	EXPECT_EQ(shelf->CountReplicants(), 0);
	desk->Unlock();
}

TEST_F(ShelfTest, OnlyCodeTheLayerKnowsIsRunForAnArchive)
{
	ASSERT_TRUE(CopyAddOn());
	// An archive of the add-on's class alone, and of a class nobody has.
	auto ofClass = [](const char* name) {
		YMessage archive = PanelArchive();
		archive.RemoveName("class");
		archive.AddString("class", name);
		return archive;
	};
	YMessage fromAddOn = ofClass("replicant_add_on::AddOnView");

	YMessage nested = PanelArchive();
	YMessage child = PanelArchive(outside.c_str());
	nested.AddMessage("_views", &child);
	YMessage otherShelf = PanelArchive();
	otherShelf.AddString("shelf_type", "elsewhere");

	struct Case
	{
		const char* what;
		YMessage archive;
		const char* addOn;
		status_t expected;
	};
	image_info program;
	int32 cookie = 0;
	ASSERT_EQ(get_next_image_info(0, &cookie, &program), Y_OK);
	Case cases[] = {
	    {"a class of this process", PanelArchive(), nullptr, Y_OK},
	    {"this program named by its path", PanelArchive(), program.name, Y_OK},
	    {"an add-on outside the add-on folders", fromAddOn, outside.c_str(), Y_NOT_ALLOWED},
	    {"another application", PanelArchive(), "application/x-vnd.Other-App", Y_NOT_ALLOWED},
	    {"a relative path", PanelArchive(), "replicant_add_on.so", Y_NOT_ALLOWED},
	    {"a view inside naming a foreign add-on", nested, nullptr, Y_NOT_ALLOWED},
	    {"a class nobody knows", ofClass("NoSuchView"), nullptr, Y_BAD_VALUE},
	    {"an add-on in the add-on folder", fromAddOn, inside.c_str(), Y_OK},
	};
	desk->Lock();
	int32 expectedCount = 0;
	for (Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.addOn != nullptr)
			c.archive.AddString("add_on", c.addOn);
		bool loadedBefore = getenv("REPLICANT_TEST_ADD_ON_LOADED") != nullptr;
		EXPECT_EQ(shelf->AddReplicant(&c.archive, YPoint(10, 10)), c.expected);
		expectedCount++;
		ASSERT_EQ(shelf->CountReplicants(), expectedCount);
		YView* view = shelf->ReplicantAt(expectedCount - 1);
		EXPECT_EQ(view != nullptr, c.expected == Y_OK);
		// Nothing refused was loaded.
		if (c.expected != Y_OK) {
			EXPECT_EQ(getenv("REPLICANT_TEST_ADD_ON_LOADED") != nullptr, loadedBefore);
		}
	}
	EXPECT_NE(getenv("REPLICANT_TEST_ADD_ON_LOADED"), nullptr);
	EXPECT_NE(dynamic_cast<YView*>(shelf->ReplicantAt(7)), nullptr);
	EXPECT_EQ(std::string(typeid(*shelf->ReplicantAt(7)).name()).find("AddOnView") !=
	              std::string::npos,
	          true);

	// What could not be made shows as placeholders when asked, and is kept.
	shelf->SetDisplaysZombies(true);
	for (int32 i = 2; i < 7; i++)
		EXPECT_NE(shelf->ReplicantAt(i), nullptr) << i;
	EXPECT_EQ(shelf->ReplicantAt(2)->Parent(), container);
	delete shelf;
	shelf = MakeShelf();
	EXPECT_EQ(shelf->CountReplicants(), 8);
	EXPECT_EQ(shelf->ReplicantAt(6), nullptr);
	desk->Unlock();
}

namespace {

// Whether the file is loaded, under whatever name the loader was given.
bool FileLoaded(const std::string& path)
{
	void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
	if (handle != nullptr)
		dlclose(handle);
	return handle != nullptr;
}

bool ImageLoaded(const std::string& path)
{
	image_info info;
	int32 cookie = 0;
	while (get_next_image_info(0, &cookie, &info) == Y_OK) {
		if (path == info.name)
			return true;
	}
	return false;
}

} // namespace

// instantiate_object itself, which any message's archive reaches, keeps the
// rule of the shelves: no code from outside the add-on folders.
TEST_F(ShelfTest, AnArchiveMadeDirectlyLoadsOnlyAddOnsOfTheAddOnFolders)
{
	ASSERT_TRUE(CopyAddOn());
	image_info program;
	int32 cookie = 0;
	ASSERT_EQ(get_next_image_info(0, &cookie, &program), Y_OK);
	std::string missing = inside + ".missing";
	// A link in the add-on folder is judged by the file it leads to.
	std::string linkOut = addOnFolder + "/leads-out.so";
	ASSERT_EQ(symlink(outside.c_str(), linkOut.c_str()), 0);
	auto make = [](YMessage archive, const char* addOn, image_id* image) {
		archive.AddString("add_on", addOn);
		*image = 12345;
		return std::unique_ptr<YArchivable>(instantiate_object(&archive, image));
	};
	YMessage fromAddOn = PanelArchive();
	fromAddOn.RemoveName("class");
	fromAddOn.AddString("class", "replicant_add_on::AddOnView");

	struct Case
	{
		const char* what;
		const char* addOn;
	};
	const Case refused[] = {
	    {"an add-on outside the add-on folders", outside.c_str()},
	    {"a relative path", "replicant_add_on.so"},
	    {"another application", "application/x-vnd.Other-App"},
	    {"an add-on folder's file that does not exist", missing.c_str()},
	    {"a link in the add-on folder to a file outside", linkOut.c_str()},
	};
	image_id image;
	for (int round = 0; round < 2; round++) {
		for (const Case& c : refused) {
			SCOPED_TRACE(c.what);
			EXPECT_EQ(make(fromAddOn, c.addOn, &image), nullptr);
			EXPECT_EQ(image, Y_ERROR);
			// A class this process has is not made either.
			EXPECT_EQ(make(PanelArchive(), c.addOn, &image), nullptr);
		}
		EXPECT_FALSE(ImageLoaded(outside));
		EXPECT_FALSE(FileLoaded(outside));
		if (round == 1)
			break;
		// The add-on of the add-on folder is loaded and makes its view; after
		// that its class is known, and still nothing refused is made.
		std::unique_ptr<YArchivable> made = make(fromAddOn, inside.c_str(), &image);
		ASSERT_NE(made, nullptr);
		EXPECT_GE(image, 0);
		EXPECT_NE(std::string(typeid(*made).name()).find("AddOnView"), std::string::npos);
		EXPECT_TRUE(ImageLoaded(inside));
	}
	// An archive naming this program is made from its own classes.
	std::unique_ptr<YArchivable> own = make(PanelArchive(), program.name, &image);
	EXPECT_NE(dynamic_cast<PanelView*>(own.get()), nullptr);
	EXPECT_EQ(image, Y_ERROR);
}

// A link in the add-on folder re-pointed, over and over, between the add-on
// there and a copy outside while archives naming it are made: each is made
// from the add-on of the folder or refused, and the copy outside is never
// loaded, however the re-pointing falls between the check and the load.
TEST_F(ShelfTest, ALinkRepointedDuringTheCheckNeverLoadsCodeFromOutside)
{
	ASSERT_TRUE(CopyAddOn());
	std::string link = addOnFolder + "/swinging.so";
	ASSERT_EQ(symlink(inside.c_str(), link.c_str()), 0);

	std::atomic<bool> stop{false};
	std::thread swinger([&] {
		std::string next = link + ".next";
		for (bool out = true; !stop; out = !out) {
			unlink(next.c_str());
			symlink((out ? outside : inside).c_str(), next.c_str());
			rename(next.c_str(), link.c_str());
			std::this_thread::yield();
		}
	});
	YMessage archive = PanelArchive(link.c_str());
	archive.RemoveName("class");
	archive.AddString("class", "replicant_add_on::AddOnView");
	// Each attempt is made from the folder's add-on or refused, as the
	// re-pointing falls.
	for (int32 attempt = 0; attempt < 100; attempt++) {
		image_id image = Y_ERROR;
		std::unique_ptr<YArchivable> object(instantiate_object(&archive, &image));
		if (object != nullptr) {
			EXPECT_NE(std::string(typeid(*object).name()).find("AddOnView"), std::string::npos);
			EXPECT_GE(image, 0);
		} else {
			EXPECT_EQ(image, Y_ERROR);
		}
	}
	stop = true;
	swinger.join();
	EXPECT_FALSE(FileLoaded(outside));
	EXPECT_TRUE(FileLoaded(inside));
}

TEST_F(ShelfTest, ADamagedShelfFileGivesAnEmptyShelf)
{
	desk->Lock();
	delete shelf;
	shelf = nullptr;
	desk->Unlock();
	struct Case
	{
		const char* what;
		std::string contents;
	};
	YMessage valid('SHLF');
	YMessage archive = PanelArchive();
	valid.AddMessage("replicant", &archive);
	std::string flat(valid.FlattenedSize(), '\0');
	ASSERT_EQ(valid.Flatten(flat.data(), ssize_t(flat.size())), Y_OK);
	const Case cases[] = {
	    {"garbage", "this is not a shelf"},
	    {"cut short", flat.substr(0, flat.size() / 2)},
	    {"another message",
	     [] {
		     YMessage other('OTHR');
		     std::string data(other.FlattenedSize(), '\0');
		     other.Flatten(data.data(), ssize_t(data.size()));
		     return data;
	     }()},
	    {"a whole shelf", flat},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::ofstream(shelfPath.c_str(), std::ios::binary | std::ios::trunc) << c.contents;
		desk->Lock();
		shelf = MakeShelf();
		EXPECT_EQ(shelf->CountReplicants(), c.contents == flat ? 1 : 0);
		delete shelf;
		shelf = nullptr;
		desk->Unlock();
	}
	desk->Lock();
	shelf = MakeShelf();
	desk->Unlock();
}

namespace {

// Notes whether the handles were changing as it drew.
class WatchingDragger : public YDragger
{
public:
	using YDragger::YDragger;
	void Draw(YRect update) override
	{
		YDragger::Draw(update);
		if (IsVisibilityChanging())
			changingDraws++;
	}
	std::atomic<int32> changingDraws{0};
};

} // namespace

TEST_F(ShelfTest, AllHandlesShowAndHideTogether)
{
	PanelView* panel = new PanelView(YRect(20, 20, 99, 79), kPanelColor);
	WatchingDragger* handle = new WatchingDragger(YRect(72, 52, 79, 59), panel);
	panel->AddChild(handle);
	desk->Lock();
	container->AddChild(panel);
	YPoint corner = handle->ConvertToScreen(YPoint(7, 7));
	desk->Unlock();
	ASSERT_TRUE(YDragger::AreDraggersDrawn());
	uint32 panelColor = uint32(kPanelColor.red) << 16 | kPanelColor.green << 8 | kPanelColor.blue;
	// The corner of the handle is a ridge of the grip, not the panel.
	ASSERT_TRUE(WaitFor([&] {
		int64 pixel = ScreenPixel(int32(corner.x), int32(corner.y));
		return pixel >= 0 && pixel != int64(panelColor);
	}));
	EXPECT_EQ(YDragger::HideAllDraggers(), Y_OK);
	EXPECT_FALSE(YDragger::AreDraggersDrawn());
	EXPECT_TRUE(ScreenShows(int32(corner.x), int32(corner.y), panelColor));
	EXPECT_GE(handle->changingDraws, 1);
	EXPECT_EQ(YDragger::ShowAllDraggers(), Y_OK);
	EXPECT_TRUE(WaitFor(
	    [&] { return ScreenPixel(int32(corner.x), int32(corner.y)) != int64(panelColor); }));
	EXPECT_GE(handle->changingDraws, 2);
}

TEST_F(ShelfTest, ASecondaryPressOnAHandleOffersToRemoveTheReplicant)
{
	YMessage archive = PanelArchive();
	desk->Lock();
	ASSERT_EQ(shelf->AddReplicant(&archive, YPoint(10, 10)), Y_OK);
	// The shelf gave the panel a handle at its right bottom.
	YView* replicant = shelf->ReplicantAt(0);
	ASSERT_NE(replicant, nullptr);
	ASSERT_EQ(replicant->CountChildren(), 1);
	ASSERT_NE(dynamic_cast<YDragger*>(replicant->ChildAt(0)), nullptr);
	YPoint handle = replicant->ChildAt(0)->ConvertToScreen(YPoint(4, 4));
	desk->Unlock();

	// The menu opens where the handle was pressed, over the desk; released
	// on its item.
	YPoint item = handle + YPoint(30, 10);
	ASSERT_TRUE(ScreenShows(int32(item.x), int32(item.y), 0xFFFFFF));
	YPoint inDesk = desk->ConvertFromScreen(handle);
	PostMouse(desk, Y_MOUSE_DOWN, inDesk, handle, Y_SECONDARY_MOUSE_BUTTON);
	// The pop-up is the front window there once it shows.
	ASSERT_TRUE(WaitFor([&] {
		interface_private::WindowPlace place;
		return interface_private::WindowDirectory::FindAt(item, &place) && place.shown &&
		       place.frame.LeftTop() == handle;
	}));
	set_mouse_state(item, 0);
	ASSERT_TRUE(WaitFor([&] { return Count() == 0; }));
	set_mouse_state(YPoint(5, 5), 0);
	desk->Lock();
	EXPECT_EQ(container->CountChildren(), 0);
	delete shelf;
	shelf = MakeShelf();
	EXPECT_EQ(shelf->CountReplicants(), 0);
	desk->Unlock();
}
