// The desktop on the offscreen display, over the Desktop folder of the
// temporary home, made as the application makes it: what it shows (the
// folder's entries, the Trash, the volumes), how it follows the folder, mounts
// and the settings notices, icons kept in sight, the colour dropped on it,
// and its end.
#include "shell/DeskWindow.h"

#include "MountNamespace.h"
#include "TemporaryHome.h"
#include "Wait.h"

#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "services/Attributes.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/Utilities.h"
#include "shell/DesktopPoseView.h"
#include "shell/Orchard.h"

#include "app/AppDefs.h"
#include "app/HandlerTable.h"
#include "app/Message.h"
#include "app/MessagePrivate.h"
#include "interface/Bitmap.h"
#include "interface/MenuItem.h"
#include "interface/MenuTestSupport.h"
#include "interface/PopUpMenu.h"
#include "interface/Screen.h"
#include "interface/WindowTestSupport.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/mount.h>
#include <vector>

using namespace YPrivate;
using namespace layer_test;

namespace {

// Mounts are this program's own: made before any thread, where the machine
// allows it.
const bool sOwnMounts = test_process::enter_own_mount_namespace();

std::string DesktopPath()
{
	YPath path;
	EXPECT_EQ(find_directory(Y_DESKTOP_DIRECTORY, &path, true), Y_OK);
	return path.Path();
}

node_ref NodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK) << path;
	return node;
}

class DeskWindowTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fDesktop = DesktopPath();
		for (const auto& entry : std::filesystem::directory_iterator(fDesktop)) {
			if (entry.path().filename() != "Trash")
				std::filesystem::remove_all(entry.path());
		}
		YPath trash;
		ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
		fOrchard = std::make_unique<TOrchard>();
		// Unlocked, as a running application is between its messages.
		fOrchard->Unlock();
	}

	void TearDown() override
	{
		if (fWindow != nullptr) {
			EXPECT_TRUE(Close(fWindow));
		}
		OrchardSettings settings;
		settings.SetShowDisksIcon(false);
		settings.SetMountVolumesOntoDesktop(true);
		fOrchard.reset();
	}

	// The desktop as the application makes it at start.
	void Open()
	{
		LockingList<YWindow>* list = fOrchard->WindowList();
		ASSERT_TRUE(list->Lock());
		YEntry entry(fDesktop.c_str());
		fWindow = new YDeskWindow(list);
		ASSERT_TRUE(fWindow->Lock());
		fWindow->CreatePoseView(new Model(&entry));
		fWindow->Init();
		fWindow->Unlock();
		list->Unlock();
		ASSERT_TRUE(WaitFor([&] { return Read(); }));
		ASSERT_TRUE(Settle(fWindow));
	}

	bool Read()
	{
		if (!fWindow->Lock())
			return false;
		bool done = !fWindow->IsHidden() && !fWindow->PoseView()->IsReading();
		fWindow->Unlock();
		return done;
	}

	template <class F> auto Locked(F&& f)
	{
		EXPECT_TRUE(fWindow->Lock());
		auto result = f(fWindow->PoseView());
		fWindow->Unlock();
		return result;
	}

	std::vector<std::string> Names()
	{
		return Locked([](YPoseView* view) {
			std::vector<std::string> names;
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				Model* model = poses->ItemAt(i)->TargetModel();
				if (!model->IsVolume() && !model->IsRoot())
					names.push_back(model->Name());
			}
			std::sort(names.begin(), names.end());
			return names;
		});
	}

	// The devices of the volume icons shown.
	std::vector<device_t> Volumes()
	{
		return Locked([](YPoseView* view) {
			std::vector<device_t> devices;
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				if (poses->ItemAt(i)->TargetModel()->IsVolume())
					devices.push_back(poses->ItemAt(i)->TargetModel()->NodeRef()->device);
			}
			std::sort(devices.begin(), devices.end());
			return devices;
		});
	}

	bool ShowsNode(const node_ref& node)
	{
		return Locked([&](YPoseView* view) {
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				if (*poses->ItemAt(i)->TargetModel()->NodeRef() == node)
					return true;
			}
			return false;
		});
	}

	// A settings notice as the application broadcasts it.
	void Notice(uint32 what, std::initializer_list<std::pair<const char*, bool>> fields)
	{
		YMessage notice(Y_OBSERVER_NOTICE_CHANGE);
		notice.AddInt32(Y_OBSERVE_WHAT_CHANGE, int32(what));
		for (const auto& [name, value] : fields)
			notice.AddBool(name, value);
		ASSERT_EQ(fWindow->PostMessage(&notice, fWindow->PoseView()), Y_OK);
		ASSERT_TRUE(Settle(fWindow));
		ASSERT_TRUE(WaitFor([&] { return Read(); }));
		ASSERT_TRUE(Settle(fWindow));
	}

	// The persistent volumes the desktop shows by default: those not shared.
	static std::vector<device_t> ExpectedVolumes()
	{
		std::vector<device_t> devices;
		YVolumeRoster roster;
		YVolume volume;
		while (roster.GetNextVolume(&volume) == Y_OK) {
			if (volume.IsPersistent() && !volume.IsShared())
				devices.push_back(volume.Device());
		}
		std::sort(devices.begin(), devices.end());
		return devices;
	}

	std::string fDesktop;
	std::unique_ptr<TOrchard> fOrchard;
	YDeskWindow* fWindow = nullptr;
};

TEST_F(DeskWindowTest, ShowsTheFolderTheTrashAndTheVolumesAndFollowsTheFolder)
{
	test_home::WriteFile(fDesktop + "/letter.txt", "Dear reader");
	std::filesystem::create_directory(fDesktop + "/projects");
	ASSERT_NO_FATAL_FAILURE(Open());

	EXPECT_EQ(Names(), (std::vector<std::string>{"Trash", "letter.txt", "projects"}));
	EXPECT_EQ(Volumes(), ExpectedVolumes());
	EXPECT_EQ(fWindow->Frame().Width(), YScreen(fWindow).Frame().Width());
	EXPECT_TRUE(Locked([](YPoseView* view) { return view->IsDesktopWindow(); }));

	// Made and removed by another program.
	test_home::WriteFile(fDesktop + "/later.txt", "later");
	std::filesystem::remove(fDesktop + "/letter.txt");
	EXPECT_TRUE(WaitFor([&] {
		return Names() == std::vector<std::string>{"Trash", "later.txt", "projects"};
	}));

	// The desktop is its folder's window for the routing of open requests.
	entry_ref ref;
	ASSERT_EQ(YEntry(fDesktop.c_str()).GetRef(&ref), Y_OK);
	ASSERT_TRUE(fOrchard->WindowList()->Lock());
	EXPECT_EQ(fOrchard->GetDeskWindow(), fWindow);
	EXPECT_EQ(fOrchard->FindContainerWindow(&ref), fWindow);
	fOrchard->WindowList()->Unlock();
}

TEST_F(DeskWindowTest, AVolumeMountedWhileShownComesAndGoesWithItsMount)
{
	if (!sOwnMounts)
		GTEST_SKIP() << "this machine lets no test mount";
	std::string mountPoint = test_home::FreshFolder("stick");
	ASSERT_NO_FATAL_FAILURE(Open());
	const std::vector<device_t> before = Volumes();

	ASSERT_TRUE(test_process::mount_tmpfs(mountPoint, 1024 * 1024));
	const device_t device = NodeOf(mountPoint).device;
	EXPECT_TRUE(WaitFor([&] {
		std::vector<device_t> now = Volumes();
		return std::count(now.begin(), now.end(), device) == 1;
	}));
	ASSERT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);
	EXPECT_TRUE(WaitFor([&] { return Volumes() == before; }));
}

TEST_F(DeskWindowTest, TheSettingsNoticesShowAndHideTheVolumesAndTheDisksIcon)
{
	ASSERT_NO_FATAL_FAILURE(Open());
	const node_ref disks(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE);
	const std::vector<device_t> all = ExpectedVolumes();

	struct Case
	{
		bool showDisks, mountVolumes;
		bool disksShown;
		bool volumesShown;
	};
	const Case cases[] = {
	    {false, false, false, false},
	    {false, true, false, true},
	    {true, false, true, false},
	    {false, true, false, true},
	};
	for (const Case& c : cases) {
		OrchardSettings().SetShowDisksIcon(c.showDisks);
		OrchardSettings().SetMountVolumesOntoDesktop(c.mountVolumes);
		ASSERT_NO_FATAL_FAILURE(Notice(
		    'Codc', {{"ShowDisksIcon", c.showDisks}, {"MountVolumesOntoDesktop", c.mountVolumes}}));
		// The icon comes by a notice of its own.
		if (c.disksShown) {
			EXPECT_TRUE(WaitFor([&] { return ShowsNode(disks); })) << c.mountVolumes;
		} else {
			EXPECT_FALSE(ShowsNode(disks)) << c.mountVolumes;
		}
		EXPECT_EQ(Volumes(), c.volumesShown ? all : std::vector<device_t>{})
		    << c.showDisks << c.mountVolumes;
	}

	// Integration turned off keeps the Disks icon, which lies on no volume,
	// and the entries of the boot desktop.
	OrchardSettings().SetShowDisksIcon(true);
	OrchardSettings().SetMountVolumesOntoDesktop(false);
	ASSERT_NO_FATAL_FAILURE(Notice('Codc', {{"ShowDisksIcon", true}}));
	ASSERT_TRUE(WaitFor([&] { return ShowsNode(disks); }));
	ASSERT_NO_FATAL_FAILURE(Notice('Dint', {{"IntegrateNonBootOpalDesktops", false}}));
	EXPECT_TRUE(ShowsNode(disks));
	EXPECT_EQ(Names(), std::vector<std::string>{"Trash"});
	EXPECT_FALSE(DesktopPoseView::NonBootDesktopPosesAdded());
	ASSERT_NO_FATAL_FAILURE(Notice('Dint', {{"IntegrateNonBootOpalDesktops", true}}));
	EXPECT_TRUE(DesktopPoseView::NonBootDesktopPosesAdded());
	EXPECT_TRUE(ShowsNode(disks));
}

TEST_F(DeskWindowTest, IconsOffTheScreenComeBackIntoSight)
{
	// Stored places far off this screen, as a larger one left them.
	for (const char* name : {"far-right", "far-down"}) {
		std::string path = fDesktop + "/" + name;
		test_home::WriteFile(path, "x");
		PoseInfo info{};
		info.fInitedDirectory = NodeOf(fDesktop).node;
		info.fLocation = std::string(name) == "far-right" ? YPoint(9000, 40) : YPoint(40, 9000);
		ASSERT_EQ(YNode(path.c_str()).WriteAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info)),
		          ssize_t(sizeof(info)));
	}
	ASSERT_NO_FATAL_FAILURE(Open());
	auto allInside = [&](YRect bounds) {
		return Locked([&](YPoseView* view) {
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				if (!bounds.Contains(poses->ItemAt(i)->CalcRect(view)))
					return false;
			}
			return poses->CountItems() > 0;
		});
	};
	const YRect screen = YScreen(fWindow).Frame();
	EXPECT_TRUE(allInside(screen.OffsetToCopy(0, 0)));

	// A smaller screen: the icons move inside it.
	const YRect smaller(0, 0, 399, 299);
	ASSERT_TRUE(fWindow->Lock());
	fWindow->ScreenChanged(smaller, Y_RGB32);
	fWindow->Unlock();
	EXPECT_TRUE(allInside(smaller));
	EXPECT_EQ(fWindow->OldScreenFrame(), smaller);
}

TEST_F(DeskWindowTest, ItsMenuHidesAndShowsTheIconsAndItsTrashMenuKnowsAFullTrash)
{
	test_home::WriteFile(fDesktop + "/letter.txt", "Dear reader");
	ASSERT_NO_FATAL_FAILURE(Open());
	YPopUpMenu* menu = fWindow->WindowContextMenu();
	ASSERT_NE(menu, nullptr);
	// "Paste" goes to the window, "Settings…" to the application, the rest to
	// the pose view.
	EXPECT_EQ(menu->FindItem('PSTE')->Messenger(), YMessenger(fWindow));
	EXPECT_EQ(menu->FindItem('Tstw')->Messenger(), oz_app_messenger);
	EXPECT_EQ(menu->FindItem('Tcln')->Messenger(), YMessenger(fWindow->PoseView()));

	const std::vector<std::string> all = {"Trash", "letter.txt"};
	for (uint32 mode : {kNoIconsMode, kIconMode}) {
		ASSERT_EQ(menu->FindItem(mode)->Invoke(), Y_OK);
		ASSERT_TRUE(Settle(fWindow));
		EXPECT_TRUE(WaitFor([&] {
			return Names() == (mode == kNoIconsMode ? std::vector<std::string>{} : all);
		})) << mode;
	}

	EXPECT_FALSE(YDeskWindow::AnyTrashHoldsEntries());
	test_home::WriteFile(fDesktop + "/Trash/old.txt", "old");
	EXPECT_TRUE(YDeskWindow::AnyTrashHoldsEntries());
	std::filesystem::remove(fDesktop + "/Trash/old.txt");
}

TEST_F(DeskWindowTest, AChangeInAnAddOnFolderMakesTheAddOnShortcutsStale)
{
	YPath addOns;
	ASSERT_EQ(find_directory(Y_USER_ADDONS_DIRECTORY, &addOns, true), Y_OK);
	std::string folder = std::string(addOns.Path()) + "/Orchard";
	std::filesystem::create_directories(folder);
	ASSERT_NO_FATAL_FAILURE(Open());
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fWindow->AddOnShortcutsAreStale());
	fWindow->MenusBeginning();
	EXPECT_FALSE(fWindow->AddOnShortcutsAreStale());
	fWindow->Unlock();

	test_home::WriteFile(folder + "/Tidy-T", "#!/bin/sh\n");
	EXPECT_TRUE(WaitFor([&] {
		fWindow->Lock();
		bool stale = fWindow->AddOnShortcutsAreStale();
		fWindow->Unlock();
		return stale;
	}));
	std::filesystem::remove(folder + "/Tidy-T");
}

// The application's own start makes the desktop; turning the Disks icon off
// closes the Disks window from the application's side, never from the desk
// window's thread while it holds its own lock.
TEST(DeskWindowStart, TheApplicationMakesTheDesktopAndClosesTheDisksWindowWithItsIcon)
{
	const size_t loopersBefore = YAppPrivate::HandlerTable::Default().Loopers().size();
	// With the Disks icon on, the desktop shows it from the start.
	OrchardSettings().SetShowDisksIcon(true);
	TOrchard orchard;
	orchard.ReadyToRun();
	// Unlocked, as a running application is between its messages.
	orchard.Unlock();
	LockingList<YWindow>* list = orchard.WindowList();
	YContainerWindow* desk = nullptr;
	ASSERT_TRUE(list->Lock());
	desk = orchard.GetDeskWindow();
	list->Unlock();
	ASSERT_NE(desk, nullptr);
	ASSERT_NE(dynamic_cast<YDeskWindow*>(desk), nullptr);

	entry_ref disksRef(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
	const node_ref disks(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE);
	auto showsDisks = [&] {
		if (!desk->Lock())
			return false;
		bool shows = desk->PoseView()->CurrentPoseList()->FindPose(&disks) != nullptr;
		desk->Unlock();
		return shows;
	};
	EXPECT_TRUE(WaitFor(showsDisks));
	orchard.OpenContainerWindow(new Model(&disksRef));
	YMessenger disksWindow;
	ASSERT_TRUE(WaitFor([&] {
		EXPECT_TRUE(list->Lock());
		if (YContainerWindow* window = orchard.FindContainerWindow(&disks))
			disksWindow = YMessenger(window, window);
		list->Unlock();
		return disksWindow.IsValid();
	}));

	OrchardSettings().SetShowDisksIcon(false);
	YMessage notice(Y_OBSERVER_NOTICE_CHANGE);
	notice.AddInt32(Y_OBSERVE_WHAT_CHANGE, int32('Codc'));
	notice.AddBool("ShowDisksIcon", false);
	ASSERT_EQ(desk->PostMessage(&notice, desk->PoseView()), Y_OK);
	// Gone altogether, not only out of the list; and the icon with it.
	EXPECT_TRUE(WaitFor([&] { return !disksWindow.IsValid(); }));
	EXPECT_FALSE(showsDisks());

	// Every window goes, then the application.
	ASSERT_TRUE(list->Lock());
	std::vector<YWindow*> windows;
	for (int32 i = 0; i < list->CountItems(); i++)
		windows.push_back(list->ItemAt(i));
	list->Unlock();
	for (YWindow* window : windows)
		EXPECT_TRUE(Close(window));
	ASSERT_TRUE(orchard.Lock());
	orchard.Quit();
	// Its helpers end on their own threads, before the application goes.
	EXPECT_TRUE(WaitFor([&] {
		return YAppPrivate::HandlerTable::Default().Loopers().size() == loopersBefore + 1;
	}));
}

TEST_F(DeskWindowTest, TheDesktopKeepsItsShelfInTheSettingsFolderButInSafeMode)
{
	YPath settings;
	ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true), Y_OK);
	const std::string shelfFile = std::string(settings.Path()) + "/Orchard/" + kShelfPath;
	for (bool safe : {true, false}) {
		std::filesystem::remove(shelfFile);
		if (safe)
			setenv("SAFEMODE", "yes", 1);
		ASSERT_NO_FATAL_FAILURE(Open());
		unsetenv("SAFEMODE");
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fWindow->Shelf() != nullptr, !safe) << safe;
		fWindow->Unlock();
		EXPECT_EQ(std::filesystem::exists(shelfFile), !safe) << safe;
		EXPECT_TRUE(Close(fWindow));
		fWindow = nullptr;
	}
}

TEST_F(DeskWindowTest, TheTrashHasItsOwnMenuSaveDuringADrag)
{
	ASSERT_NO_FATAL_FAILURE(Open());
	entry_ref trash;
	ASSERT_EQ(YEntry((fDesktop + "/Trash").c_str()).GetRef(&trash), Y_OK);
	YPopUpMenu* menu = fWindow->TrashContextMenu();
	auto showing = [&] { return menu_test::MenuShows(menu); };
	// A secondary press on the desktop, which is the screen: released where
	// it was, the menu stays open.
	const YPoint where(400, 300);
	auto show = [&] {
		set_mouse_state(where, Y_SECONDARY_MOUSE_BUTTON);
		ASSERT_TRUE(fWindow->Lock());
		fWindow->ShowContextMenu(where, &trash, fWindow->PoseView());
		fWindow->Unlock();
	};
	auto closeMenu = [&] {
		// Escape closes it.
		ASSERT_TRUE(menu->LockLooper());
		YWindow* menuWindow = menu->Window();
		menu->UnlockLooper();
		if (menuWindow != nullptr)
			TypeKey(menuWindow, "\x1b");
		EXPECT_TRUE(WaitFor([&] { return !showing(); }));
	};

	// "Empty Trash" only when a Trash holds something; the Trash's own
	// folder comes first.
	for (bool full : {false, true}) {
		if (full)
			test_home::WriteFile(fDesktop + "/Trash/old.txt", "old");
		ASSERT_NO_FATAL_FAILURE(show());
		ASSERT_TRUE(WaitFor(showing)) << full;
		set_mouse_state(where, 0);
		ASSERT_TRUE(menu->LockLooper());
		EXPECT_EQ(menu->FindItem('Tetr')->IsEnabled(), full);
		ASSERT_NE(menu->ItemAt(0), nullptr);
		EXPECT_STREQ(menu->ItemAt(0)->Label(), "Trash");
		EXPECT_NE(menu->FindItem('Tosl'), nullptr);
		EXPECT_NE(menu->FindItem('Tinf'), nullptr);
		menu->UnlockLooper();
		closeMenu();
	}
	std::filesystem::remove(fDesktop + "/Trash/old.txt");

	// While entries are dragged over the window, no menu: not even set up,
	// so "Empty Trash" keeps the state of the last showing although the
	// Trash is empty now. Once the drag stops, the menu shows again.
	YMessage drag(Y_SIMPLE_DATA);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->DragStart(&drag), Y_OK);
	fWindow->ShowContextMenu(where, &trash, fWindow->PoseView());
	EXPECT_TRUE(menu->FindItem('Tetr')->IsEnabled());
	fWindow->DragStop();
	fWindow->Unlock();
	EXPECT_FALSE(showing());
	ASSERT_NO_FATAL_FAILURE(show());
	EXPECT_TRUE(WaitFor(showing));
	set_mouse_state(where, 0);
	ASSERT_TRUE(menu->LockLooper());
	EXPECT_FALSE(menu->FindItem('Tetr')->IsEnabled());
	menu->UnlockLooper();
	closeMenu();
}

// A colour swatch dragged onto the desktop from a window of its own.
class SwatchView : public YView
{
public:
	SwatchView(const void* data, size_t size)
	    : YView(YRect(0, 0, 39, 39), "swatch", Y_FOLLOW_NONE, Y_WILL_DRAW), fData(data), fSize(size)
	{
	}
	void MouseDown(YPoint) override
	{
		YMessage drag('swch');
		drag.AddData("RGBColor", 'RGBC', fData, ssize_t(fSize));
		DragMessage(&drag, new YBitmap(YRect(0, 0, 7, 7), Y_RGBA32), Y_OP_ALPHA, YPoint(1, 1));
	}

private:
	const void* fData;
	size_t fSize;
};

TEST_F(DeskWindowTest, AColourDroppedOnTheDesktopBecomesItsColour)
{
	ASSERT_NO_FATAL_FAILURE(Open());
	const rgb_color before = YScreen(fWindow).DesktopColor();
	const uint8 dropped[4] = {uint8(before.red ^ 0x55), 20, 30, 255};
	auto* window = new YWindow(YRect(500, 500, 539, 539), "swatch", Y_TITLED_WINDOW, 0);
	window->AddChild(new SwatchView(dropped, sizeof(dropped)));
	window->Show();
	ASSERT_TRUE(Settle(window));

	YPoint target(300, 300);
	ASSERT_TRUE(window->Lock());
	YView* swatch = window->FindView("swatch");
	window->Unlock();
	MouseDown(swatch, YPoint(5, 5));
	ASSERT_TRUE(window->Lock());
	YPoint inWindow = window->ConvertFromScreen(target);
	window->Unlock();
	PostMouse(window, Y_MOUSE_MOVED, inWindow, target, Y_PRIMARY_MOUSE_BUTTON);
	PostMouse(window, Y_MOUSE_UP, inWindow, target, 0);

	const rgb_color expected = make_color(dropped[0], 20, 30, 255);
	EXPECT_TRUE(WaitFor([&] { return YScreen(fWindow).DesktopColor() == expected; }));
	EXPECT_TRUE(WaitFor(
	    [&] { return Locked([&](YPoseView* view) { return view->ViewColor() == expected; }); }));
	EXPECT_TRUE(Close(window));
	YScreen(fWindow).SetDesktopColor(before, true);
}

TEST(DeskWindowColour, OnlyFourDroppedBytesAreAColour)
{
	struct Case
	{
		size_t size;
		bool dropped;
		bool taken;
	};
	const uint8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	const Case cases[] = {
	    {4, true, true}, {3, true, false}, {5, true, false}, {8, true, false}, {4, false, false}};
	for (const Case& c : cases) {
		YMessage message('swch');
		message.AddData("RGBColor", 'RGBC', bytes, ssize_t(c.size));
		if (c.dropped)
			YAppPrivate::MessageAccess::Routing(message).dropped = true;
		rgb_color color = make_color(0, 0, 0, 0);
		EXPECT_EQ(YDeskWindow::DroppedColor(&message, &color), c.taken) << c.size << c.dropped;
		if (c.taken) {
			EXPECT_EQ(color, make_color(1, 2, 3, 4));
		}
	}
	// Another type under the name is no colour.
	YMessage other('swch');
	other.AddData("RGBColor", Y_RAW_TYPE, bytes, 4);
	YAppPrivate::MessageAccess::Routing(other).dropped = true;
	rgb_color color;
	EXPECT_FALSE(YDeskWindow::DroppedColor(&other, &color));
}

TEST_F(DeskWindowTest, TheDesktopEndsOnceWithTheNavigationItemInTheTrashMenu)
{
	ASSERT_NO_FATAL_FAILURE(Open());
	entry_ref trash;
	ASSERT_EQ(YEntry((fDesktop + "/Trash").c_str()).GetRef(&trash), Y_OK);
	ASSERT_TRUE(fWindow->Lock());
	ASSERT_NE(fWindow->TrashContextMenu(), nullptr);
	fWindow->SetupNavigationMenu(&trash, fWindow->TrashContextMenu());
	EXPECT_NE(fWindow->TrashContextMenu()->FindItem("Trash"), nullptr);
	fWindow->Unlock();
	// Its end deletes the menu and the item each once (the sanitizer build
	// sees any second delete).
	EXPECT_TRUE(Close(fWindow));
	fWindow = nullptr;
}

} // namespace
