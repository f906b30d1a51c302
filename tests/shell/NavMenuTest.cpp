// Navigation menus and menu items with icons on the offscreen display, over
// real folders, files and links in the temporary home: the menus open as the
// submenu of a pop-up, driven as the user drives them, fill from their own
// tracking, and what the items draw is read back from the screen.
#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "display/Display.h"
#include "interface/Bitmap.h"
#include "interface/InputState.h"
#include "interface/MenuTestSupport.h"
#include "interface/Screen.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "shell/IconMenuItem.h"
#include "shell/NavMenu.h"
#include "shell/Orchard.h"
#include "storage/Entry.h"
#include "storage/IconData.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace menu_test;

namespace {

// A navigation menu that notes, after each call of its build, how many items
// it shows and whether more is to come.
class RecordedNavMenu : public Watched<YNavMenu>
{
public:
	using Watched<YNavMenu>::Watched;

	// One record per call of the build, taken when that call returns, so a row of them shows how
	// the menu grew.
	struct Step
	{
		int32 items;
		bool more;
	};

	// The base class does the building; this only records its result and hands it on unchanged, so
	// the build runs in as many calls as it would without the recording. The count is read after
	// the base call and so includes what that call added.
	bool AddDynamicItem(add_state state) override
	{
		bool more = Watched<YNavMenu>::AddDynamicItem(state);
		// Taken only after the base call, so a test thread polling Done() does not wait on this
		// lock while a slice is being read.
		std::lock_guard<std::mutex> hold(fLock);
		fSteps.push_back({CountItems(), more});
		return more;
	}

	// Returns a copy made under the lock, so the caller can walk it while the menu's own thread
	// may still append.
	std::vector<Step> Steps()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fSteps;
	}
	// False until the first call has been recorded, then decided by the latest step alone: after
	// {10 items, more} it is false, after {12 items, no more} it is true.
	bool Done()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return !fSteps.empty() && !fSteps.back().more;
	}

private:
	std::mutex fLock;
	std::vector<Step> fSteps;
};

// No following of links is asked for, so the path of a link gives the ref of the link itself. The
// link tests below compare against exactly that.
entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	YEntry(path.c_str()).GetRef(&ref);
	return ref;
}

// Leaves an empty file, truncating one already there. A failed ASSERT ends only this helper: the
// failure is recorded, but the caller goes on.
void MakeFile(const std::string& path)
{
	int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
	ASSERT_GE(fd, 0) << path;
	::close(fd);
}

// Whether a submenu of an open menu shows and has been built.
bool SubmenuBuilt(YMenu* submenu)
{
	// A null submenu or one of another class fails the cast and counts as not built, as does a
	// menu whose looper cannot be locked. A caller in WaitFor then simply polls again.
	YNavMenu* nav = dynamic_cast<YNavMenu*>(submenu);
	if (nav == nullptr || !nav->LockLooper())
		return false;
	bool built = nav->Window() != nullptr && nav->IsBuilt();
	nav->UnlockLooper();
	return built;
}

std::vector<std::string> Labels(YMenu* menu)
{
	// The labels are copied into strings under the lock, so they stay valid after the menu is
	// unlocked or gone. The loop ends at the null that ItemAt gives past the last item.
	std::vector<std::string> labels;
	EXPECT_TRUE(menu->LockLooper());
	for (int32 i = 0; YMenuItem* item = menu->ItemAt(i); i++)
		labels.push_back(item->Label());
	menu->UnlockLooper();
	return labels;
}

// Holds the looper that receives chosen items' messages and the one pop-up open at a time. The
// pop-up owns its items and, through them, the submenus, so a menu returned by Show() is good only
// until the next Close().
class NavMenuTest : public testing::Test
{
protected:
	void SetUp() override
	{
		target = new RecordingLooper;
		target->Run();
		// Pointer and modifier state is global to the process and outlasts a test, so each test
		// starts with no button and no key held.
		set_mouse_state(YPoint(5, 5), 0);
		set_modifiers_state(0);
	}

	void TearDown() override
	{
		// The menus go before the looper they send to, as their items still aim at it.
		Close();
		set_mouse_state(YPoint(5, 5), 0);
		set_modifiers_state(0);
		EXPECT_TRUE(QuitAndWait(target));
	}

	// Opens a navigation menu of the folder as the submenu of a pop-up and
	// waits until its build has ended.
	RecordedNavMenu* Show(const std::string& folder, uint32 what = Y_REFS_RECEIVED,
	                      const YObjectList<YString>* types = nullptr)
	{
		// Tests call Show() repeatedly in loops, so the pop-up of the round before must be closed
		// and deleted first.
		Close();
		auto* menu = new RecordedNavMenu("folder", what, YMessenger(target), nullptr, types);
		entry_ref ref = RefOf(folder);
		// The folder must be set before the menu opens, because opening starts the build that
		// reads it.
		menu->SetNavDir(&ref);
		popUp.reset(new WatchedPopUp("opener", false, false));
		popUp->AddItem(new YMenuItem(menu));
		// The last argument asks for an asynchronous run: the call returns at once and leaves this
		// thread free to drive the menu.
		popUp->Go(YPoint(20, 20), true, true, true);
		EXPECT_TRUE(WaitOpen(popUp.get()));
		// The pointer resting on the only item, without a button, is what opens the submenu.
		PostToMenu(popUp.get(), Y_MOUSE_MOVED, ItemCenter(popUp.get(), 0), 0);
		EXPECT_TRUE(WaitOpen(menu));
		// An open window is not enough: items are still being added while the menu shows.
		EXPECT_TRUE(WaitFor([&] { return menu->Done(); }));
		return menu;
	}

	// A press away from every menu (the pointer's state says where) closes
	// them all.
	void Close()
	{
		// TearDown and Show() call this whether or not a menu was ever opened, so no pop-up is a
		// normal case.
		if (popUp == nullptr)
			return;
		// Choosing an item has already closed the menu; then there is nothing to dismiss and only
		// the deletion is left.
		if (popUp->open) {
			YRect screen = YScreen().Frame();
			// Five pixels in from the bottom right corner, the far side from where the pop-ups
			// here open; on a screen whose right edge is 1023 that is x 1018.
			YPoint away(screen.right - 5, screen.bottom - 5);
			set_mouse_state(away, Y_PRIMARY_MOUSE_BUTTON);
			// The button stays down until the menu is seen to close; releasing it earlier could
			// let the press go unnoticed.
			EXPECT_TRUE(WaitOpen(popUp.get(), false));
			set_mouse_state(away, 0);
		}
		popUp.reset();
	}

	RecordingLooper* target = nullptr;
	std::unique_ptr<WatchedPopUp> popUp;
};

// ---- Large folders ----------------------------------------------------------------

// 20,000 entries, every tenth a folder, names in both cases.
const std::string& LargeFolder()
{
	// Made at the first call and kept in a static, so further callers get the same folder without
	// writing the entries again.
	static const std::string folder = [] {
		std::string path = test_home::FreshFolder("large");
		char name[64];
		for (int32 i = 0; i < 20000; i++) {
			// Even numbers get a capital, odd ones do not: "Entry 00010" is a folder, "entry
			// 00011" a file. The zero padding makes alphabetical order equal numeric order once
			// case is ignored, and a comparison that minds case would separate the two spellings.
			snprintf(name, sizeof(name), i % 2 ? "/entry %05d" : "/Entry %05d", i);
			if (i % 10 == 0)
				mkdir((path + name).c_str(), 0755);
			else
				MakeFile(path + name);
		}
		return path;
	}();
	return folder;
}

TEST_F(NavMenuTest, ALargeFolderShowsItsFirstItemsAtOnceAndFillsSortedInSlices)
{
	// The setting is shared by the whole process and other tests change it, so it is set here
	// rather than assumed.
	OrchardSettings().SetSortFolderNamesFirst(true);
	RecordedNavMenu* menu = Show(LargeFolder());
	std::vector<RecordedNavMenu::Step> steps = menu->Steps();

	// Each call read a slice, the menu drawing in between; items showed
	// while the build had more to read, and none went away.
	EXPECT_GE(steps.size(), size_t(kNavMenuMaxItems / kSlowMenuItemsPerCall));
	bool shownEarly = false;
	int32 before = 0;
	for (const auto& step : steps) {
		// One step suffices that ended with items in the menu and more to read. A build that
		// collected everything and added it in its last call would never set this.
		shownEarly |= step.more && step.items > 0;
		EXPECT_GE(step.items, before);
		before = step.items;
	}
	EXPECT_TRUE(shownEarly);

	// The build stopped past its limit, folders first, each group in order
	// without regard to case; folders open as submenus of their own.
	ASSERT_TRUE(menu->LockLooper());
	EXPECT_EQ(menu->CountItems(), kNavMenuMaxItems + 1);
	// Insertion fails for a label met before, which catches an entry added by two slices.
	std::set<std::string> seen;
	const ModelMenuItem* previous = nullptr;
	int32 folders = 0;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		auto* item = dynamic_cast<ModelMenuItem*>(menu->ItemAt(i));
		ASSERT_NE(item, nullptr) << i;
		const Model* model = item->TargetModel();
		EXPECT_TRUE(seen.insert(item->Label()).second) << item->Label();
		EXPECT_EQ(model->Name(), std::string(item->Label()));
		if (model->IsDirectory()) {
			folders++;
			auto* submenu = dynamic_cast<YNavMenu*>(item->Submenu());
			ASSERT_NE(submenu, nullptr) << item->Label();
			EXPECT_EQ(*submenu->NavDir(), *model->EntryRef());
		} else {
			EXPECT_EQ(item->Submenu(), nullptr) << item->Label();
		}
		// Neighbours of one kind must rise strictly, ignoring case, as "entry 00001" before "Entry
		// 00002". Where the kind changes, the earlier one must be the folder, so a file followed
		// by a folder fails.
		if (previous != nullptr) {
			bool previousFolder = previous->TargetModel()->IsDirectory();
			if (previousFolder == model->IsDirectory())
				EXPECT_LT(strcasecmp(previous->Label(), item->Label()), 0) << i;
			else
				EXPECT_TRUE(previousFolder) << "a file before the folder " << item->Label();
		}
		previous = item;
	}
	menu->UnlockLooper();
	// Without a single folder the submenu and folder-first checks above would pass having tested
	// nothing.
	EXPECT_GT(folders, 0);

	// The menu's window stays within the screen however many items it has.
	ASSERT_TRUE(menu->LockLooper());
	YRect window = menu->Window()->Frame();
	menu->UnlockLooper();
	EXPECT_LE(window.bottom, YScreen().Frame().bottom);
}

// ---- Order, kinds and links ---------------------------------------------------------

class SmallFolders : public NavMenuTest
{
protected:
	// Runs once for the suite and is static, so it cannot fill the members below; its locals only
	// share their names. The tests must therefore leave these folders as they found them.
	static void SetUpTestSuite()
	{
		std::string small = test_home::FreshFolder("small");
		for (const char* name : {"beta", "Alpha", "epsilon"})
			MakeFile(small + "/" + name);
		mkdir((small + "/gamma").c_str(), 0755);
		mkdir((small + "/Delta").c_str(), 0755);
		MakeFile(small + "/gamma/inner");

		std::string links = test_home::FreshFolder("links");
		symlink((small + "/gamma").c_str(), (links + "/to gamma").c_str());
		// "nowhere" is never created, which leaves this link without a target; symlink() does not
		// check for one.
		symlink((links + "/nowhere").c_str(), (links + "/dangling").c_str());
	}

	// Worked out anew for each test, so the names must match those given to FreshFolder() above.
	std::string small = test_home::Path("small");
	std::string links = test_home::Path("links");
};

TEST_F(SmallFolders, EntriesComeSortedAsTheSettingSays)
{
	struct Case
	{
		bool foldersFirst;
		std::vector<std::string> labels;
	};
	// The names mix upper and lower case on purpose: by plain byte order "Delta" would come before
	// "beta" in the second list.
	const Case cases[] = {
	    {true, {"Delta", "gamma", "Alpha", "beta", "epsilon"}},
	    {false, {"Alpha", "beta", "Delta", "epsilon", "gamma"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.foldersFirst);
		OrchardSettings().SetSortFolderNamesFirst(c.foldersFirst);
		RecordedNavMenu* menu = Show(small);
		EXPECT_EQ(Labels(menu), c.labels);
	}
	OrchardSettings().SetSortFolderNamesFirst(true);
}

TEST_F(SmallFolders, FoldersOpenAsSubmenusThatFillWhenOpened)
{
	OrchardSettings().SetSortFolderNamesFirst(true);
	RecordedNavMenu* menu = Show(small);
	struct Case
	{
		// Position in the sorted parent menu: with folders first, 0 is Delta and 1 is gamma.
		int32 index;
		std::vector<std::string> labels;
		bool firstEnabled;
	};
	// Delta is empty; gamma holds one file.
	const Case cases[] = {{0, {"Empty Folder"}, false}, {1, {"inner"}, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.index);
		ASSERT_TRUE(menu->LockLooper());
		YMenu* submenu = menu->SubmenuAt(c.index);
		// Not built before it opens.
		ASSERT_TRUE(dynamic_cast<YNavMenu*>(submenu) != nullptr);
		// Reading every subfolder in advance would be wasted on menus never opened, so a submenu
		// must still be waiting for its build here.
		EXPECT_TRUE(static_cast<YNavMenu*>(submenu)->NeedsToRebuild());
		menu->UnlockLooper();
		PostToMenu(menu, Y_MOUSE_MOVED, ItemCenter(menu, c.index), 0);
		ASSERT_TRUE(WaitFor([&] { return SubmenuBuilt(submenu); }));
		EXPECT_EQ(Labels(submenu), c.labels);
		ASSERT_TRUE(submenu->LockLooper());
		// The placeholder of an empty folder is disabled, so it cannot be chosen; a real entry
		// can.
		EXPECT_EQ(submenu->ItemAt(0)->IsEnabled(), c.firstEnabled);
		submenu->UnlockLooper();
	}

	// Choosing an entry sends the menu's message naming it.
	ClickItem(menu, 2);
	// Item 2 is "Alpha", the first file after the two folders. Its message arrives on the looper's
	// own thread, hence the wait.
	ASSERT_TRUE(WaitFor([&] { return !target->Received().empty(); }));
	YMessage sent = target->Received().front();
	EXPECT_EQ(sent.what, uint32(Y_REFS_RECEIVED));
	entry_ref ref;
	ASSERT_EQ(sent.FindRef("refs", &ref), Y_OK);
	EXPECT_EQ(ref, RefOf(small + "/Alpha"));
}

TEST_F(SmallFolders, ALinkToAFolderOpensItsTargetAndABrokenLinkIsAPlainEntry)
{
	// The link to a folder sorts with the folders.
	OrchardSettings().SetSortFolderNamesFirst(true);
	RecordedNavMenu* menu = Show(links);
	// By name alone "dangling" would come first; this order shows that the link is sorted by what
	// it leads to.
	ASSERT_EQ(Labels(menu), (std::vector<std::string>{"to gamma", "dangling"}));
	ASSERT_TRUE(menu->LockLooper());
	auto* toGamma = dynamic_cast<ModelMenuItem*>(menu->ItemAt(0));
	auto* dangling = dynamic_cast<ModelMenuItem*>(menu->ItemAt(1));
	ASSERT_NE(dangling, nullptr);
	ASSERT_NE(toGamma, nullptr);
	EXPECT_EQ(dangling->Submenu(), nullptr);
	// A broken link can still be chosen, and its Model stays that of the link.
	EXPECT_TRUE(dangling->IsEnabled());
	EXPECT_TRUE(dangling->TargetModel()->IsSymLink());
	auto* submenu = dynamic_cast<YNavMenu*>(toGamma->Submenu());
	ASSERT_NE(submenu, nullptr);
	// The submenu lists the resolved folder, while the item's message below names the link itself,
	// so choosing the item and browsing it use different refs.
	EXPECT_EQ(*submenu->NavDir(), RefOf(small + "/gamma"));
	entry_ref named;
	ASSERT_EQ(toGamma->Message()->FindRef("refs", &named), Y_OK);
	EXPECT_EQ(named, RefOf(links + "/to gamma"));
	menu->UnlockLooper();
}

TEST_F(SmallFolders, AFolderThatCannotBeReadGivesAnEmptyMenu)
{
	struct Case
	{
		const char* name;
		bool gone;
	};
	const Case cases[] = {{"gone", true}, {"locked", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Permissions do not hold a superuser back.
		if (!c.gone && geteuid() == 0)
			continue;
		std::string folder = test_home::FreshFolder(c.name);
		MakeFile(folder + "/hidden");
		auto* menu = new RecordedNavMenu("folder", Y_REFS_RECEIVED, YMessenger(target));
		entry_ref ref = RefOf(folder);
		// The ref is taken while the folder is still whole, and the folder is spoiled only
		// afterwards, so the failure is met by the build. Show() leaves no room for a step in
		// between, which is why its sequence is repeated here.
		menu->SetNavDir(&ref);
		if (c.gone)
			std::filesystem::remove_all(folder);
		else
			chmod(folder.c_str(), 0);
		popUp.reset(new WatchedPopUp("opener", false, false));
		popUp->AddItem(new YMenuItem(menu));
		popUp->Go(YPoint(20, 20), true, true, true);
		ASSERT_TRUE(WaitOpen(popUp.get()));
		PostToMenu(popUp.get(), Y_MOUSE_MOVED, ItemCenter(popUp.get(), 0), 0);
		ASSERT_TRUE(WaitOpen(menu));
		ASSERT_TRUE(WaitFor([&] { return menu->Done(); }));
		// No items at all, not even the "Empty Folder" placeholder that a readable folder without
		// entries gets.
		EXPECT_TRUE(Labels(menu).empty());
		Close();
		// Gives back access to the locked folder. For the removed one the call fails, and its
		// result is not looked at.
		chmod(folder.c_str(), 0755);
	}
}

TEST_F(SmallFolders, MenusThatChooseAFolderOrTakeADragEnableOnlyWhatFits)
{
	// A text document dragged: folders take it, documents do not.
	MakeFile(small + "/../notes.txt");
	YObjectList<YString> types(10, true);
	types.AddItem(new YString("text/plain"));
	struct Case
	{
		uint32 what;
		const YObjectList<YString>* types;
	};
	// Two separate reasons lead to the same outcome: the first case relies on the menu's message
	// alone, the second on the dragged types with the ordinary message.
	const Case cases[] = {{'Tmsl', nullptr}, {Y_REFS_RECEIVED, &types}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		RecordedNavMenu* menu = Show(small, c.what, c.types);
		ASSERT_TRUE(menu->LockLooper());
		for (int32 i = 0; i < menu->CountItems(); i++) {
			auto* item = dynamic_cast<ModelMenuItem*>(menu->ItemAt(i));
			ASSERT_NE(item, nullptr);
			// Delta and gamma must be enabled; Alpha, beta and epsilon must not.
			EXPECT_EQ(item->IsEnabled(), item->TargetModel()->IsDirectory()) << item->Label();
		}
		menu->UnlockLooper();
	}
}

// ---- Spring-loaded folders -----------------------------------------------------------

TEST(SpringLoadedFolderTest, DragsCompareByTheirEntriesAndClickPoint)
{
	// The refs differ only in their name and stand for no real entries; the comparison has to work
	// from the messages alone.
	entry_ref a(1, 2, "a"), b(1, 2, "b");
	auto drag = [](std::vector<entry_ref> refs, bool point, YPoint where = YPoint(3, 4)) {
		YMessage message('DATA');
		for (const entry_ref& ref : refs)
			message.AddRef("refs", &ref);
		if (point)
			message.AddPoint("click_pt", where);
		return message;
	};
	struct Case
	{
		const char* what;
		YMessage first, second;
		bool same;
	};
	// The comparison runs one way: each ref of the first must be in the second, in whatever order.
	// So {a} matches {a, b}, but {a, b} does not match {a}. A first message without refs, or a
	// pair without click points, never counts as the same drag.
	const Case cases[] = {
	    {"same entries and point", drag({a, b}, true), drag({b, a}, true), true},
	    {"extra entries in the second", drag({a}, true), drag({a, b}, true), true},
	    {"an entry missing", drag({a, b}, true), drag({a}, true), false},
	    {"no refs", drag({}, true), drag({a}, true), false},
	    {"another point", drag({a}, true), drag({a}, true, YPoint(9, 9)), false},
	    {"no point", drag({a}, false), drag({a}, false), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(SpringLoadedFolderCompareMessages(&c.first, &c.second), c.same) << c.what;
	EXPECT_FALSE(SpringLoadedFolderCompareMessages(nullptr, &cases[0].second));
}

TEST(SpringLoadedFolderTest, TheDragsTypesAreCachedOnceEachAndLinkLoopsEnd)
{
	std::string folder = test_home::FreshFolder("drag");
	for (const char* name : {"one.txt", "two.txt"}) {
		MakeFile(folder + "/" + name);
		YNode node((folder + "/" + name).c_str());
		YNodeInfo(&node).SetType("text/plain");
	}
	// Each link points at the other, so following them without a limit would never end; the test
	// then hangs instead of failing.
	symlink((folder + "/loop b").c_str(), (folder + "/loop a").c_str());
	symlink((folder + "/loop a").c_str(), (folder + "/loop b").c_str());
	YMessage drag('DATA');
	drag.AddPoint("click_pt", YPoint(7, 8));
	// The loop stands between the two text files, so the second file is reached only if the loop
	// did not stop the walk.
	for (const char* name : {"one.txt", "loop a", "two.txt"}) {
		entry_ref ref = RefOf(folder + "/" + name);
		drag.AddRef("refs", &ref);
	}
	// Both start null and are filled by the call; the caller owns what they point to and deletes
	// it at the end.
	YMessage* cached = nullptr;
	YObjectList<YString>* types = nullptr;
	SpringLoadedFolderCacheDragData(&drag, &cached, &types);
	ASSERT_NE(cached, nullptr);
	ASSERT_NE(types, nullptr);
	int32 text = 0;
	// Each comparison adds 0 or 1, so two files of one type must still give a sum of 1.
	for (int32 i = 0; i < types->CountItems(); i++)
		text += strcmp(types->ItemAt(i)->String(), "text/plain") == 0;
	EXPECT_EQ(text, 1);
	// The original goes first because of the one-way rule: this proves that the cache lost no
	// entry and kept the click point.
	EXPECT_TRUE(SpringLoadedFolderCompareMessages(&drag, cached));
	// A second drag replaces the first's cache.
	SpringLoadedFolderCacheDragData(&drag, &cached, &types);
	delete cached;
	delete types;
}

// ---- Items with icons ------------------------------------------------------------------

// The screen as it shows now.
struct Shot
{
	std::vector<uint32> pixels;
	int32 width = 0, height = 0;
	bool Take() { return display::GrabScreen(&pixels, &width, &height); }
	uint32 At(int32 x, int32 y) const
	{
		// Pixels on the screen come back with the top byte masked off, so this value equals none
		// of them, not even black. A rectangle reaching past the screen therefore adds no matches.
		if (x < 0 || y < 0 || x >= width || y >= height)
			return 0xFF000000;
		return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
	}
	// The pixels of the colour inside the rectangle, and the box they fill.
	int32 Count(YRect frame, uint32 rgb, YRect* box) const
	{
		// Both edges of the rectangle are included. With no match the box stays a default
		// rectangle.
		int32 count = 0;
		*box = YRect();
		for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
			for (int32 x = int32(frame.left); x <= int32(frame.right); x++) {
				if (At(x, y) != rgb)
					continue;
				// The first match sets the box outright; joining it to the default rectangle would
				// stretch the box towards the origin.
				if (count++ == 0)
					*box = YRect(x, y, x, y);
				*box = *box | YRect(x, y, x, y);
			}
		}
		return count;
	}
};

uint32 Rgb(rgb_color color)
{
	// The same layout that Shot::At() returns, alpha left out: red 1, green 2, blue 3 give
	// 0x010203.
	return uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue;
}

// An 8-bit icon of one colour index, with a transparent top left pixel.
YIconData SolidIcon(icon_size size, uint8 index)
{
	// One byte per pixel, with the icon size used as the side length: a mini icon has 16 × 16 =
	// 256 bytes, of which 255 show once the first is transparent.
	std::vector<uint8> bits(size * size, index);
	bits[0] = Y_TRANSPARENT_8_BIT;
	return YIconData(size, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

TEST_F(NavMenuTest, ItemsDrawTheirIconsAtSixteenPixelsDimmedWhenDisabled)
{
	InitIconPreloader();
	constexpr uint8 kIndex = 40;
	std::string folder = test_home::FreshFolder("icons");
	std::string path = folder + "/painted";
	MakeFile(path);
	{
		// The inner block closes the node, so the icon is written before the Model below opens the
		// same file.
		YNode node(path.c_str());
		YNodeInfo info(&node);
		YIconData icon = SolidIcon(Y_MINI_ICON, kIndex);
		ASSERT_EQ(info.SetIcon(&icon, Y_MINI_ICON), Y_OK);
	}
	entry_ref ref = RefOf(path);
	Model model(&ref);
	ASSERT_EQ(model.InitCheck(), Y_OK);

	YBitmap* bitmap = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
	// Fills every pixel and leaves none transparent, so this icon shows all 256, one more than the
	// file's.
	memset(bitmap->Bits(), kIndex, bitmap->BitsLength());

	popUp.reset(new WatchedPopUp("icons", false, false));
	auto* enabled = new ModelMenuItem(&model, "painted", new YMessage('tOPN'));
	auto* disabled = new ModelMenuItem(&model, "painted", new YMessage('tOPN'));
	disabled->SetEnabled(false);
	auto* own = new IconMenuItem("own icon", new YMessage('tOWN'), bitmap);
	auto* none = new IconMenuItem("no icon", new YMessage('tNON'), static_cast<YBitmap*>(nullptr));
	for (YMenuItem* item : std::vector<YMenuItem*>{enabled, disabled, own, none})
		popUp->AddItem(item);
	popUp->Go(YPoint(60, 60), false, true, true);
	ASSERT_TRUE(WaitOpen(popUp.get()));

	// The icons hold a colour index, the screen shows true colours; the screen's own colour map
	// turns one into the other.
	rgb_color icon = YScreen().ColorForIndex(kIndex);
	rgb_color background = ui_color(Y_MENU_BACKGROUND_COLOR);
	// Half icon, half menu background, per channel with the fraction dropped: 51 over 216 gives
	// 133.
	rgb_color dimmed = {uint8((icon.red + background.red) / 2),
	                    uint8((icon.green + background.green) / 2),
	                    uint8((icon.blue + background.blue) / 2), 255};
	struct Case
	{
		YMenuItem* item;
		uint32 rgb;
		int32 pixels;
	};
	const Case cases[] = {
	    {enabled, Rgb(icon), 255}, {disabled, Rgb(dimmed), 255}, {own, Rgb(icon), 256}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.item->Label());
		ASSERT_TRUE(popUp->LockLooper());
		// The grabbed picture is in screen coordinates, so the item's frame is converted to them
		// while the menu is locked.
		YRect frame = popUp->ConvertToScreen(c.item->Frame());
		float labelWidth = popUp->StringWidth(c.item->Label());
		popUp->UnlockLooper();
		Shot shot;
		YRect box;
		// The menu draws on its own thread, so fresh pictures are taken until enough pixels show.
		// The exact count after it catches too many.
		ASSERT_TRUE(
		    WaitFor([&] { return shot.Take() && shot.Count(frame, c.rgb, &box) >= c.pixels; }));
		EXPECT_EQ(shot.Count(frame, c.rgb, &box), c.pixels);
		// A width is right minus left, so 16 pixels measure 15. The transparent corner does not
		// shrink the box, as the rest of its row and column are drawn.
		EXPECT_EQ(box.Width(), 15);
		EXPECT_EQ(box.Height(), 15);
		// The label starts 20 pixels right of the icon: nothing else is drawn
		// beside the icon, and the label's pixels reach as far as its width.
		uint32 back = Rgb(background);
		int32 rightmost = -1;
		for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
			// With the icon's left edge at 100 it covers 100 to 115; columns 116 to 119 must be
			// plain background and the label may begin at 120.
			for (int32 x = int32(box.right) + 1; x < int32(box.left) + 20; x++)
				EXPECT_EQ(shot.At(x, y), back) << x << "," << y;
			for (int32 x = int32(box.left) + 20; x <= int32(frame.right); x++) {
				if (shot.At(x, y) != back)
					rightmost = std::max(rightmost, x);
			}
		}
		// Passing half the measured width is enough to show that text was drawn, without depending
		// on where the last glyph ends.
		EXPECT_GT(rightmost, int32(box.left) + 20 + labelWidth / 2);
	}
}

TEST_F(NavMenuTest, ChoosingAnEntryClosesItsWindowOnlyWithOption)
{
	std::string folder = test_home::FreshFolder("choose");
	MakeFile(folder + "/file");
	entry_ref ref = RefOf(folder + "/file");
	Model model(&ref);
	ASSERT_EQ(model.InitCheck(), Y_OK);
	const uint8 node[12] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
	for (bool option : {false, true}) {
		SCOPED_TRACE(option);
		// Drops the message of the round before; otherwise front() below would return that one.
		target->Forget();
		popUp.reset(new WatchedPopUp("choose", false, false));
		YMessage* message = new YMessage(Y_REFS_RECEIVED);
		// Only the presence of this field in the message that arrives is checked, not its bytes.
		message->AddData("nodeRefsToClose", Y_RAW_TYPE, node, sizeof(node));
		auto* item = new ModelMenuItem(&model, "file", message);
		popUp->AddItem(item);
		// Applies to the items already in the menu, so it has to follow AddItem().
		popUp->SetTargetForItems(target);
		popUp->Go(YPoint(60, 60), true, true, true);
		ASSERT_TRUE(WaitOpen(popUp.get()));
		// Set before the click, because the key counts at the moment of choosing and not when the
		// menu opens.
		set_modifiers_state(option ? Y_OPTION_KEY : 0);
		ClickItem(popUp.get(), 0);
		ASSERT_TRUE(WaitFor([&] { return !target->Received().empty(); }));
		YMessage sent = target->Received().front();
		EXPECT_EQ(sent.HasData("nodeRefsToClose", Y_RAW_TYPE), option);
		// These three are added when the item is invoked; they must be there with or without the
		// key, so only the closing field depends on it.
		EXPECT_TRUE(sent.HasData("index", Y_INT32_TYPE));
		EXPECT_TRUE(sent.HasData("when", Y_INT64_TYPE));
		EXPECT_TRUE(sent.HasData("source", Y_POINTER_TYPE));
		set_modifiers_state(0);
		// The next round replaces the pop-up, which must not be deleted while it is still open.
		ASSERT_TRUE(WaitOpen(popUp.get(), false));
	}
	// The item of the root of all volumes is labelled with its name.
	entry_ref disks;
	// The parent of "/" is the root of all volumes, reached here without naming its device or
	// node.
	YEntry root("/");
	YEntry parent;
	ASSERT_EQ(root.GetParent(&parent), Y_OK);
	ASSERT_EQ(parent.GetRef(&disks), Y_OK);
	Model disksModel(&disks);
	ASSERT_EQ(disksModel.InitCheck(), Y_OK);
	ModelMenuItem disksItem(&disksModel, "anything", nullptr);
	// The label given to the constructor is passed over in favour of the Model's name.
	EXPECT_STREQ(disksItem.Label(), disksModel.Name());
	// Without a valid Model there is no item.
	Model empty;
	// The constructor reports the failure by throwing a status code, so callers must be ready to
	// catch an int32.
	EXPECT_THROW(ModelMenuItem(&empty, "none", nullptr), int32);
}

} // namespace
