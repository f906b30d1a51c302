// The folder window's menus on the offscreen display, over real folders in the
// temporary home: what the menu bar and the context menus of a file, a folder,
// a volume, the Trash and a query hold and enable for the selection and the
// modifier keys, and every keyboard shortcut, sent as the display delivers
// the key (Ctrl is Command), reaching its target with its command.
#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "app/Clipboard.h"
#include "display/DisplayTypes.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/MenuBar.h"
#include "interface/MenuTestSupport.h"
#include "interface/PopUpMenu.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "services/Model.h"
#include "shell/ContainerWindow.h"
#include "shell/IconMenuItem.h"
#include "shell/NavMenu.h"
#include "shell/NodeRefData.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace menu_test;

namespace {

entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	YEntry(path.c_str()).GetRef(&ref);
	return ref;
}

// O_TRUNC leaves the file empty even if it was there before. A type is set on the node only when
// one is given, so "search" counts as a query by its type alone.
void MakeFile(const std::string& path, const char* type = nullptr)
{
	::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644));
	if (type != nullptr) {
		YNode node(path.c_str());
		YNodeInfo(&node).SetType(type);
	}
}

std::string TrashPath()
{
	YPath path;
	find_directory(Y_TRASH_DIRECTORY, &path, true);
	return path.Path();
}

// Keeps the commands that reach the window, with the handler each is for,
// and lets none of them run.
class CommandRecorder : public YMessageFilter
{
public:
	CommandRecorder() : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE) {}

	filter_result Filter(YMessage* message, YHandler** target) override
	{
		// Commands are the program's codes: four letters, the first a
		// capital, and the close request; not input, updates or pings.
		uint32 what = message->what;
		// The top byte is the first letter: 'Tosl' begins with T, a capital, and passes. '_QRQ'
		// begins with an underscore, so it needs a test of its own.
		bool command = what == '_QRQ' || isupper(uint8(what >> 24));
		// Shifts of 0, 8 and 16 look at the three lower bytes and stop at the first that is no
		// letter. The Q, R and Q of '_QRQ' pass here too, while a code with a digit among them is
		// not taken for a command.
		for (int32 shift = 0; command && shift < 24; shift += 8)
			command = isalpha(uint8(what >> shift));
		// Everything else must go on to its handler: a key has to be handled before its shortcut
		// can send a command, and Settle needs its pings answered.
		if (!command)
			return Y_DISPATCH_MESSAGE;
		// The window's thread adds to the list while the test's thread counts and takes, so each
		// of them holds the lock.
		std::lock_guard<std::mutex> hold(fLock);
		fSeen.push_back({what, *target});
		// Skipping keeps the folder and the window as they are: 'Ttrs' trashes nothing and '_QRQ'
		// does not close the window, so more keys can follow.
		return Y_SKIP_MESSAGE;
	}

	struct Seen
	{
		uint32 what;
		YHandler* target;
	};
	size_t Count()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fSeen.size();
	}
	// Swapping empties the list under the same lock, so what one key sent is not counted again for
	// the next.
	std::vector<Seen> Take()
	{
		std::lock_guard<std::mutex> hold(fLock);
		std::vector<Seen> seen;
		seen.swap(fSeen);
		return seen;
	}

private:
	std::mutex fLock;
	std::vector<Seen> fSeen;
};

// A folder window without a menu bar (as the desktop's is).
class BarlessWindow : public YContainerWindow
{
public:
	BarlessWindow() : YContainerWindow(nullptr, 0) {}
	bool ShouldAddMenus() const override { return false; }
};

class ContainerWindowMenusTest : public testing::Test
{
protected:
	// Runs once for all the tests. The three entries of "work" and the one in the Trash are the
	// counts the tests pass to Open. They can be shared because the recorder stops the commands
	// that would change them.
	static void SetUpTestSuite()
	{
		std::string work = test_home::FreshFolder("work");
		MakeFile(work + "/doc");
		mkdir((work + "/sub").c_str(), 0755);
		MakeFile(work + "/search", kQueryMimeType);
		MakeFile(TrashPath() + "/trashed");
	}

	void SetUp() override
	{
		// The pointer and the modifiers are set for the whole process, not for one window, so a
		// test must not start with what the last one left.
		set_mouse_state(YPoint(5, 5), 0);
		set_modifiers_state(0);
	}

	void TearDown() override
	{
		set_modifiers_state(0);
		// Not null when the test left its window open. A test that quits its window itself sets
		// the pointer to null, so that it is not quit twice.
		if (window != nullptr) {
			EXPECT_TRUE(QuitAndWait(window));
		}
	}

	// A folder window on the path, shown, active, holding `poses` poses, its
	// commands kept by the recorder.
	void Open(const std::string& path, int32 poses, bool menuBar = true)
	{
		window = menuBar ? new YContainerWindow(nullptr, 0) : new BarlessWindow;
		entry_ref ref = RefOf(path);
		ASSERT_TRUE(window->Lock());
		window->CreatePoseView(new Model(&ref));
		window->Unlock();
		// The window handles this in its own thread once the lock is given up, and shows itself
		// then. Until that is done the view may not have its poses, hence the wait.
		window->PostMessage(kRestoreState);
		// Takes the lock afresh for each look, so the window's thread can work in between. The
		// named poses must be there before Select looks for them; more than the number asked for
		// do no harm.
		ASSERT_TRUE(WaitFor([&] {
			if (!window->Lock())
				return false;
			bool ready = !window->IsHidden() && window->PoseView() != nullptr &&
			             window->PoseView()->CurrentPoseList()->CountItems() >= poses;
			window->Unlock();
			return ready;
		}));
		YMessage activated(Y_WINDOW_ACTIVATED);
		activated.AddBool("active", true);
		window->PostMessage(&activated);
		ASSERT_TRUE(Settle(window));
		// Added last, once the opening has settled, so that nothing of it is stopped or recorded.
		// Nothing here deletes the recorder, and each Open makes a new one.
		recorder = new CommandRecorder;
		ASSERT_TRUE(window->Lock());
		window->AddCommonFilter(recorder);
		window->Unlock();
	}

	// Selects the poses of those names alone; the window stays locked for
	// the caller when asked.
	void Select(const std::vector<std::string>& names)
	{
		// The lock is given up again at the end, so callers take it themselves for what they do
		// next.
		ASSERT_TRUE(window->Lock());
		YPoseView* view = window->PoseView();
		view->ClearSelection();
		PoseList* poses = view->CurrentPoseList();
		for (const std::string& name : names) {
			bool found = false;
			for (int32 i = 0; i < poses->CountItems(); i++) {
				if (name == poses->ItemAt(i)->TargetModel()->Name()) {
					view->AddPoseToSelection(poses->ItemAt(i), i);
					found = true;
				}
			}
			// Does not return on failure, as an ASSERT would, so the unlock below is still
			// reached.
			EXPECT_TRUE(found) << name;
		}
		window->Unlock();
	}

	YContainerWindow* window = nullptr;
	CommandRecorder* recorder = nullptr;
};

// ---- Menus ------------------------------------------------------------------------

// What one item of a menu should be: there or not, enabled or not, and (when
// given) its label.
struct Check
{
	uint32 what;
	bool present;
	// Compared only for an item that should be there; for one that should be absent it is ignored.
	bool enabled;
	const char* label = nullptr;
};

void ExpectItems(YMenu* menu, const std::vector<Check>& checks)
{
	for (const Check& check : checks) {
		// Spells the code as its four letters for the failure text, highest byte first, so 'Tfnd'
		// reads "Tfnd". The 0 ends the string.
		char code[5] = {char(check.what >> 24), char(check.what >> 16), char(check.what >> 8),
		                char(check.what), 0};
		YMenuItem* item = menu->FindItem(check.what);
		EXPECT_EQ(item != nullptr, check.present) << code;
		if (item == nullptr || !check.present)
			continue;
		EXPECT_EQ(item->IsEnabled(), check.enabled) << code;
		if (check.label != nullptr) {
			EXPECT_STREQ(item->Label(), check.label) << code;
		}
	}
}

// The item of the menu (not of its submenus) that opens the submenu of that
// title, or null.
YMenuItem* Labelled(YMenu* menu, const char* title)
{
	for (int32 i = 0; YMenuItem* item = menu->ItemAt(i); i++) {
		// Compares the submenu's name, not the item's label, because the label can change: with
		// Shift the item reads "Create Relative Link" while its submenu is still found as "Create
		// Link".
		if (item->Submenu() != nullptr && strcmp(item->Submenu()->Name(), title) == 0)
			return item;
	}
	return nullptr;
}

enum Which { kMenuBarFile, kMenuBarWindow, kFileContext, kWindowContext };

struct MenuCase
{
	const char* what;
	std::string folder;
	int32 poses;
	std::vector<std::string> selection;
	Which menu;
	std::string clicked; // the entry clicked for a context menu; "" for none
	uint32 modifiers;
	std::vector<Check> checks;
	// The first item: the navigation item's label, or "" for none.
	std::string navigation;
	// Enabled states of "Move to", "Copy to", "Create Link"; -1 absent.
	int32 moveCopyLink[3];
};

// Each row opens a window of its own, selects, fills one menu and looks at it under the window's
// lock, then quits the window, so no row depends on the menus of the one before.
TEST_F(ContainerWindowMenusTest, EachMenuHoldsAndEnablesItsItemsForTheSelection)
{
	std::string work = test_home::Path("work");
	std::string trash = TrashPath();
	// In the checks {'Tosl', true, false} expects an item that is there but disabled, and {'Qedt',
	// false, false} one that is absent. The last three numbers stand for submenus: {1, 1, 0} for
	// the trashed file wants "Move to" and "Copy to" enabled and "Create Link" disabled, while
	// {-1, -1, -1} wants none of them there.
	const MenuCase cases[] = {
	    {"the menu bar, nothing selected",
	     work,
	     3,
	     {},
	     kMenuBarFile,
	     "",
	     0,
	     {{'Tfnd', true, true},
	      {'Tosl', true, false},
	      {'Tinf', true, false},
	      {'Tedt', true, false},
	      {'Tdsl', true, false},
	      {'Ttrs', true, false, "Move to Trash"},
	      {'CCUT', true, false},
	      {'Qedt', false, false},
	      {'Tdel', false, false}},
	     "",
	     {0, 0, 0}},
	    {"the menu bar, a file",
	     work,
	     3,
	     {"doc"},
	     kMenuBarFile,
	     "",
	     0,
	     {{'Tosl', true, true},
	      {'Tinf', true, true},
	      {'Tedt', true, true},
	      {'Tdsl', true, true},
	      {'Ttrs', true, true},
	      {'CCUT', true, true, "Cut"},
	      {'COPY', true, true, "Copy"},
	      {'Tidt', true, true}},
	     "",
	     {1, 1, 1}},
	    {"the menu bar, Shift held",
	     work,
	     3,
	     {"doc"},
	     kMenuBarFile,
	     "",
	     Y_SHIFT_KEY,
	     {{'Tmvm', true, true, "Cut more"},
	      {'Tcpm', true, true, "Copy more"},
	      {'Tplc', true, false, "Paste links"},
	      {'CCUT', false, false}},
	     "",
	     {1, 1, 1}},
	    {"the Window menu",
	     work,
	     3,
	     {},
	     kMenuBarWindow,
	     "",
	     0,
	     {{'Tlst', true, true},
	      {'SALL', true, true},
	      {'Tssw', true, true},
	      {'Tcln', true, false},
	      {'Topt', true, true},
	      {'_QRQ', true, true, "Close"},
	      {'Tstw', true, true}},
	     "",
	     {-1, -1, -1}},
	    {"the Window menu, Option held",
	     work,
	     3,
	     {},
	     kMenuBarWindow,
	     "",
	     Y_OPTION_KEY,
	     {{'Tall', true, true, "Close All"}, {'_QRQ', false, false}},
	     "",
	     {-1, -1, -1}},
	    {"a query selected",
	     work,
	     3,
	     {"search"},
	     kMenuBarFile,
	     "",
	     0,
	     {{'Qedt', true, true}},
	     "",
	     {1, 1, 1}},
	    {"a file's context menu",
	     work,
	     3,
	     {"doc"},
	     kFileContext,
	     "doc",
	     0,
	     {{'Tosl', true, true},
	      {'Tedt', true, true},
	      {'Tdsl', true, true},
	      {'Ttrs', true, true},
	      {'Tres', false, false},
	      {'Tfnd', false, false}},
	     "",
	     {1, 1, 1}},
	    {"a folder's context menu",
	     work,
	     3,
	     {"sub"},
	     kFileContext,
	     "sub",
	     0,
	     {{'Tosl', true, true}},
	     "sub",
	     {1, 1, 1}},
	    {"a file in the Trash",
	     trash,
	     1,
	     {"trashed"},
	     kFileContext,
	     "trashed",
	     0,
	     {{'Tdel', true, true},
	      {'Tres', true, true},
	      {'Tdsl', false, false},
	      {'Ttrs', false, false}},
	     "",
	     {1, 1, 0}},
	    {"the Trash window's context menu",
	     trash,
	     1,
	     {},
	     kWindowContext,
	     "",
	     0,
	     {{'Tetr', true, true}, {'PSTE', true, false}, {'Topt', false, false}},
	     "Trash",
	     {-1, -1, -1}},
	};
	for (const MenuCase& c : cases) {
		SCOPED_TRACE(c.what);
		Open(c.folder, c.poses);
		Select(c.selection);
		// Set before the menu is filled, because the items depend on it: with Shift the File menu
		// holds 'Tmvm' in place of 'CCUT', and with Option the Window menu holds 'Tall' in place
		// of '_QRQ'.
		set_modifiers_state(c.modifiers);
		ASSERT_TRUE(window->Lock());
		YMenu* menu = nullptr;
		switch (c.menu) {
		case kMenuBarFile:
		case kMenuBarWindow:
			// What the menu bar calls as one of its menus opens.
			window->MenusBeginning();
			menu = c.menu == kMenuBarFile ? window->FileMenu() : window->WindowMenu();
			break;
		case kFileContext:
		case kWindowContext: {
			// With no entry clicked this ref goes unused, and the null passed instead asks for the
			// menu of the window itself.
			entry_ref ref = RefOf(c.folder + "/" + c.clicked);
			window->ShowContextMenu(YPoint(40, 40), c.clicked.empty() ? nullptr : &ref,
			                        window->PoseView());
			menu = c.menu == kFileContext ? window->FileContextMenu() : window->WindowContextMenu();
			break;
		}
		}
		ASSERT_NE(menu, nullptr);
		ExpectItems(menu, c.checks);
		auto* first = dynamic_cast<ModelMenuItem*>(menu->ItemAt(0));
		if (c.navigation.empty()) {
			EXPECT_EQ(first, nullptr);
		} else {
			ASSERT_NE(first, nullptr);
			EXPECT_EQ(first->Label(), c.navigation);
			EXPECT_NE(dynamic_cast<YNavMenu*>(first->Submenu()), nullptr);
		}
		const char* labels[3] = {"Move to", "Copy to", "Create Link"};
		for (int32 i = 0; i < 3; i++) {
			YMenuItem* item = Labelled(menu, labels[i]);
			// Both 0 and 1 want the submenu there; they differ only in the enabled state, which is
			// compared once the item is found.
			EXPECT_EQ(item != nullptr, c.moveCopyLink[i] >= 0) << labels[i];
			if (item != nullptr && c.moveCopyLink[i] >= 0) {
				EXPECT_EQ(item->IsEnabled(), c.moveCopyLink[i] == 1) << labels[i];
			}
		}
		// Shift asks for a relative link.
		if (YMenuItem* link = Labelled(menu, "Create Link")) {
			EXPECT_STREQ(link->Label(),
			             c.modifiers & Y_SHIFT_KEY ? "Create Relative Link" : "Create Link");
		}
		window->MenusEnded();
		window->Unlock();
		set_modifiers_state(0);
		// A context menu that opened closes with a press away from it.
		if (c.menu == kFileContext || c.menu == kWindowContext) {
			YPopUpMenu* popUp = static_cast<YPopUpMenu*>(menu);
			auto showing = [&] { return MenuShows(popUp); };
			// The menu must be seen open first. Otherwise the wait after the press could end at
			// once, before the menu had come up at all.
			ASSERT_TRUE(WaitFor(showing));
			// Far from (40, 40), where the menu was opened. The release that follows keeps the
			// button from being down when the next row starts.
			set_mouse_state(YPoint(790, 590), Y_PRIMARY_MOUSE_BUTTON);
			ASSERT_TRUE(WaitFor([&] { return !showing(); }));
			set_mouse_state(YPoint(790, 590), 0);
		}
		EXPECT_TRUE(QuitAndWait(window));
		window = nullptr;
	}
}

// The entry clicked is the root folder of the boot volume, which brings up the volume menu. 'Tunm'
// must be there but disabled, and there is no "Move to".
TEST_F(ContainerWindowMenusTest, AVolumesContextMenuOffersNoUnmountOfTheBootVolume)
{
	Open(test_home::Path("work"), 3);
	YVolume boot;
	ASSERT_EQ(YVolumeRoster().GetBootVolume(&boot), Y_OK);
	YDirectory root;
	YEntry rootEntry;
	ASSERT_EQ(boot.GetRootDirectory(&root), Y_OK);
	ASSERT_EQ(root.GetEntry(&rootEntry), Y_OK);
	entry_ref ref;
	ASSERT_EQ(rootEntry.GetRef(&ref), Y_OK);
	ASSERT_TRUE(window->Lock());
	window->ShowContextMenu(YPoint(40, 40), &ref, window->PoseView());
	YPopUpMenu* menu = window->VolumeContextMenu();
	ExpectItems(menu, {{'Tosl', true, true}, {'Tinf', true, true}, {'Tunm', true, false}});
	EXPECT_EQ(Labelled(menu, "Move to"), nullptr);
	// Given up before the wait, so that the window's thread is free to run while the menu comes up
	// and closes.
	window->Unlock();
	auto showing = [&] { return MenuShows(menu); };
	ASSERT_TRUE(WaitFor(showing));
	set_mouse_state(YPoint(790, 590), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitFor([&] { return !showing(); }));
	set_mouse_state(YPoint(790, 590), 0);
}

TEST_F(ContainerWindowMenusTest, TheAttributeMenuNamesEveryBuiltInColumn)
{
	Open(test_home::Path("work"), 3);
	ASSERT_TRUE(window->Lock());
	YMenu* attributes = window->AttributeMenu();
	ASSERT_NE(attributes, nullptr);
	std::vector<std::string> labels;
	for (int32 i = 0; YMenuItem* item = attributes->ItemAt(i); i++) {
		labels.push_back(item->Label());
		const char* name = nullptr;
		int32 hash = 0;
		EXPECT_EQ(item->Message()->what, uint32('Tatr'));
		EXPECT_EQ(item->Message()->FindString("attr_name", &name), Y_OK);
		EXPECT_EQ(item->Message()->FindInt32("attr_hash", &hash), Y_OK);
	}
	window->MarkAttributeMenu(attributes);
	// The window opens in list mode, with the name column at least.
	EXPECT_TRUE(attributes->ItemAt(0)->IsMarked());
	window->Unlock();
	EXPECT_EQ(labels, (std::vector<std::string>{"Name", "Size", "Modified", "Created", "Kind",
	                                            "Path", "Permissions"}));
}

TEST_F(ContainerWindowMenusTest, TheNavigationItemListsTheFolderAndClosesTheWindowWithOption)
{
	std::string work = test_home::Path("work");
	Open(work, 3);
	ASSERT_TRUE(window->Lock());
	window->ShowContextMenu(YPoint(40, 40), nullptr, window->PoseView());
	YPopUpMenu* menu = window->WindowContextMenu();
	auto* navigation = dynamic_cast<ModelMenuItem*>(menu->ItemAt(0));
	ASSERT_NE(navigation, nullptr);
	YMenu* submenu = navigation->Submenu();
	node_ref folder = *window->TargetModel()->NodeRef();
	window->Unlock();
	auto showing = [&](YMenu* m) { return MenuShows(m); };
	ASSERT_TRUE(WaitFor([&] { return showing(menu); }));
	// Hovering the item opens the folder's contents, its parent first.
	YPoint where;
	ASSERT_TRUE(menu->LockLooper());
	// The item's frame is in the menu's coordinates, but the mouse is set in the screen's. The
	// menu's own looper is locked for this.
	YRect frame = menu->ConvertToScreen(navigation->Frame());
	menu->UnlockLooper();
	where = YPoint(std::floor((frame.left + frame.right) / 2),
	               std::floor((frame.top + frame.bottom) / 2));
	// No button is down: the pointer only rests on the middle of the item, rounded down to whole
	// pixels. An item from 40 to 141 gives 90.
	set_mouse_state(where, 0);
	ASSERT_TRUE(WaitFor([&] {
		auto* nav = dynamic_cast<YNavMenu*>(submenu);
		// LockLooper fails as long as the submenu is in no window, so this also waits for it to
		// open.
		if (nav == nullptr || !nav->LockLooper())
			return false;
		bool built = nav->IsBuilt();
		nav->UnlockLooper();
		return built;
	}));
	ASSERT_TRUE(submenu->LockLooper());
	std::vector<std::string> labels;
	for (int32 i = 0; YMenuItem* item = submenu->ItemAt(i); i++)
		labels.push_back(item->Label());
	// The parent comes first, then the folder, then the files by name; by name alone "doc" would
	// stand before "sub".
	EXPECT_EQ(labels, (std::vector<std::string>{"parent folder", "sub", "doc", "search"}));
	// An entry's message names the window's folder to close.
	node_ref toClose;
	ASSERT_TRUE(FindNodeRefData(submenu->ItemAt(2)->Message(), "nodeRefsToClose", 0, &toClose));
	EXPECT_EQ(toClose, folder);
	submenu->UnlockLooper();
	set_mouse_state(YPoint(790, 590), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitFor([&] { return !showing(menu); }));
	set_mouse_state(YPoint(790, 590), 0);
}

// ---- Shortcuts ----------------------------------------------------------------------

struct Key
{
	display::HostKey key;
	char plain; // the character, for character keys
	uint32 hostModifiers;
	// 0 for a key that must send nothing.
	uint32 what;
	// The handler expected: the window when true, its pose view when false.
	bool toWindow;
};

// The key as the display turns the host's key into a message for the window.
void PressKey(YWindow* window, const Key& k)
{
	display::InputEvent event;
	event.kind = display::InputEvent::kKeyDown;
	event.key = k.key;
	// For Ctrl+O the text is 'O', 0x4F, masked with 0x1F, which is 0x0F, while the plain text
	// stays "o". Arrow keys are not characters and leave both empty.
	if (k.key == display::HostKey::kCharacter) {
		// Ctrl makes the character's control code, as the host reports it,
		// beside the key's own character.
		event.text = std::string(1, char(toupper(k.plain) & 0x1F));
		event.plainText = std::string(1, k.plain);
	}
	event.modifiers = k.hostModifiers;
	event.scanCode = 42;
	bool menuKey = false;
	std::unique_ptr<YMessage> message(interface_private::MessageForKey(event, &menuKey));
	ASSERT_NE(message, nullptr);
	window->PostMessage(message.get());
	event.kind = display::InputEvent::kKeyUp;
	std::unique_ptr<YMessage> up(interface_private::MessageForKey(event, &menuKey));
	if (up != nullptr)
		window->PostMessage(up.get());
}

void ExpectShortcuts(YContainerWindow* window, CommandRecorder* recorder,
                     const std::vector<Key>& keys)
{
	using display::HostKey;
	for (const Key& k : keys) {
		char code[5] = {char(k.what >> 24), char(k.what >> 16), char(k.what >> 8), char(k.what), 0};
		SCOPED_TRACE(code);
		PressKey(window, k);
		if (k.what == 0) {
			// What the key would have sent comes before the second ping.
			ASSERT_TRUE(Settle(window));
			ASSERT_TRUE(Settle(window));
			EXPECT_EQ(recorder->Take().size(), 0u);
			continue;
		}
		// The key is handled first; the command it sends comes after.
		ASSERT_TRUE(WaitFor([&] { return recorder->Count() > 0; }));
		// Gives a second command time to arrive, so that a key answered twice, say by the menu and
		// by the window, fails the count of one.
		ASSERT_TRUE(Settle(window));
		std::vector<CommandRecorder::Seen> seen = recorder->Take();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].what, k.what);
		YHandler* expected = k.toWindow ? static_cast<YHandler*>(window)
		                                : static_cast<YHandler*>(window->PoseView());
		EXPECT_EQ(seen[0].target, expected);
	}
}

constexpr uint32 kCtrl = display::kHostControl;
constexpr uint32 kCtrlShift = display::kHostControl | display::kHostShift;
constexpr display::HostKey kChar = display::HostKey::kCharacter;

TEST_F(ContainerWindowMenusTest, EveryShortcutOfTheMenuBarAndTheWindowReachesItsTarget)
{
	Open(test_home::Path("work"), 3);
	Select({"doc"});
	// Paste works with entries on the clipboard.
	// The system clipboard, as the application makes it.
	std::unique_ptr<YClipboard> clipboard(new YClipboard("system"));
	// The global points at an object this test owns, so it must be null again before the clipboard
	// is destroyed at the end.
	oz_clipboard = clipboard.get();
	ASSERT_TRUE(oz_clipboard->Lock());
	oz_clipboard->Clear();
	entry_ref doc = RefOf(test_home::Path("work/doc"));
	oz_clipboard->Data()->AddRef("r1_2", &doc);
	oz_clipboard->Data()->AddInt32("m1_2", 'Tcsl');
	oz_clipboard->Commit();
	oz_clipboard->Unlock();
	// The recorder stops each command, so '_QRQ' in the middle of the list closes nothing and
	// later keys still find the window. "doc" stays selected, which keeps the items for a file
	// enabled. 'Tosl' comes twice, for Ctrl+O and for Ctrl+Down.
	ExpectShortcuts(
	    window, recorder,
	    {
	        {kChar, 'o', kCtrl, 'Tosl', false},
	        {kChar, 'i', kCtrl, 'Tinf', false},
	        {kChar, 'e', kCtrl, 'Tedt', false},
	        {kChar, 'd', kCtrl, 'Tdsl', false},
	        {kChar, 't', kCtrl, 'Ttrs', false},
	        {kChar, 'x', kCtrl, 'CCUT', false},
	        {kChar, 'c', kCtrl, 'COPY', false},
	        {kChar, 'v', kCtrl, 'PSTE', true},
	        {kChar, 'f', kCtrl, 'Tfnd', false},
	        {kChar, 'n', kCtrl, 'Tnwf', false},
	        // Clean Up is off in list mode: its key sends nothing.
	        {kChar, 'k', kCtrl, 0, false},
	        {kChar, 'a', kCtrl, 'SALL', false},
	        {kChar, 'a', kCtrlShift, 'Tssw', false},
	        {kChar, 's', kCtrl, 'Tisl', false},
	        {kChar, 'y', kCtrl, 'Trtf', true},
	        {kChar, 'w', kCtrl, '_QRQ', true},
	        {display::HostKey::kUp, 0, kCtrl, 'Topt', false},
	        // The window's own, with a menu bar or without.
	        {kChar, 't', kCtrlShift, 'Tdel', false},
	        {kChar, 'k', kCtrlShift, 'Tcla', false},
	        {kChar, 'q', kCtrlShift | display::kHostAlt | display::kHostMeta, 'Tqit', true},
	        {display::HostKey::kDown, 0, kCtrl, 'Tosl', false},
	    });
	ASSERT_TRUE(oz_clipboard->Lock());
	oz_clipboard->Clear();
	oz_clipboard->Commit();
	oz_clipboard->Unlock();
	oz_clipboard = nullptr;
}

TEST_F(ContainerWindowMenusTest, AWindowWithoutAMenuBarHasItsShortcutsStill)
{
	Open(test_home::Path("work"), 3, false);
	Select({"doc"});
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Menus(), nullptr);
	window->Unlock();
	// With no menu item to be disabled, keys get through whatever the state: Ctrl+K sends 'Tcln'
	// in this window, where the one with a menu bar sends nothing in list mode, and Ctrl+U sends
	// 'Tunm' with only a file selected.
	ExpectShortcuts(
	    window, recorder,
	    {
	        {kChar, 'x', kCtrlShift, 'Tmvm', true},
	        {kChar, 'c', kCtrlShift, 'Tcpm', true},
	        {kChar, 'f', kCtrl, 'Tfnd', false},
	        {kChar, 'n', kCtrl, 'Tnwf', false},
	        {kChar, 'o', kCtrl, 'Tosl', false},
	        {kChar, 'i', kCtrl, 'Tinf', false},
	        {kChar, 'e', kCtrl, 'Tedt', false},
	        {kChar, 'd', kCtrl, 'Tdsl', false},
	        {kChar, 't', kCtrl, 'Ttrs', false},
	        {kChar, 'k', kCtrl, 'Tcln', false},
	        {kChar, 'a', kCtrl, 'SALL', false},
	        {kChar, 's', kCtrl, 'Tisl', false},
	        {kChar, 'a', kCtrlShift, 'Tssw', false},
	        {kChar, 'g', kCtrl, 'Qedt', false},
	        {kChar, 'u', kCtrl, 'Tunm', false},
	        {display::HostKey::kUp, 0, kCtrl, 'Topt', false},
	        {kChar, 'o', kCtrl | display::kHostMeta, 'Tosu', false},
	        {kChar, 't', kCtrlShift, 'Tdel', false},
	        {kChar, 'q', kCtrlShift | display::kHostAlt | display::kHostMeta, 'Tqit', true},
	    });
}

} // namespace
