// A pose view follows what other processes do to its folder: system tools run
// as children create, rename, move, change and remove real entries of the
// temporary home, and the view in its offscreen folder window is looked at
// once its window has handled the notices. Notices built by hand stand for
// what another program may send.
#include "poseview/PoseView.h"

#include "MountNamespace.h"
#include "PoseViewTestSupport.h"
#include "Subprocess.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"
#include "poseview/WidgetAttributeText.h"

#include "services/IconCache.h"
#include "services/Utilities.h"

#include "app/AppDefs.h"
#include "kernel/OS.h"
#include "storage/IconData.h"
#include "storage/Mime.h"
#include "storage/MimeType.h"
#include "storage/NodeMonitor.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// Made before main starts any thread, where the machine allows it: the
// tests mount memory file systems in it, for this process alone.
const bool sOwnMountNamespace = test_process::enter_own_mount_namespace();

// The least time between two batches of notices, as the view keeps it.
constexpr bigtime_t kNoticeInterval = 40000;

// A path that cannot be looked up fails the test but does not stop it: the caller goes on with a
// node_ref that was never filled in.
node_ref NodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK) << path;
	return node;
}

int RunTool(const std::vector<std::string>& argv)
{
	return test_process::run(argv);
}

// Each test works in a folder named after itself and looks at the view through Locked() and the
// helpers built on it. The window is held twice: as a raw pointer in fShown, and as a messenger in
// fWindow that still tells whether the window exists after it has closed itself.
class PoseViewUpdatesTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IconCache::sIconCache = new IconCache;
		fName = testing::UnitTest::GetInstance()->current_test_info()->name();
		fFolder = NewFolder("");
	}

	void TearDown() override
	{
		// The view goes before the icon cache does, so that no window is left drawing icons from a
		// deleted cache.
		CloseView();
		delete IconCache::sIconCache;
		IconCache::sIconCache = nullptr;
	}

	// A fresh folder with a.txt, b.txt and sub/.
	std::string NewFolder(const std::string& suffix)
	{
		// The suffix keeps several folders of one test apart, for example one for each view mode.
		std::string folder = test_home::FreshFolder(fName + suffix);
		WriteFile(folder + "/a.txt", "a");
		WriteFile(folder + "/b.txt", "b");
		std::filesystem::create_directories(folder + "/sub");
		return folder;
	}

	void Show(const std::string& folder, uint32 mode, const std::vector<ColumnSpec>& columns = {})
	{
		fShown = ShowPoseView(folder, mode, columns);
		// Taken while the window is surely there; CloseView() asks this messenger before it
		// touches the raw pointer.
		fWindow = YMessenger(fShown.window, fShown.window);
	}

	void CloseView()
	{
		// When the shown folder is removed the window closes itself and fShown.window points to
		// nothing usable, so Close is called just for a window that still answers. Clearing fShown
		// afterwards makes a second call, such as the one from TearDown, do nothing.
		if (fShown.window != nullptr && fWindow.IsValid()) {
			EXPECT_TRUE(Close(fShown.window));
		}
		fShown = ShownView();
	}

	// Runs the function with the window locked.
	template <class Function> auto Locked(Function function)
	{
		// The window's thread changes the poses as it handles notices, so they are read under its
		// lock. The result is returned by value; a function passed here should hand out copies,
		// not pointers to poses, which may be gone once the lock is released. It must return
		// something, since a void result cannot be stored.
		EXPECT_TRUE(fShown.window->Lock());
		auto result = function(fShown.view);
		fShown.window->Unlock();
		return result;
	}

	std::vector<std::string> Names()
	{
		return Locked([](YPoseView* view) {
			std::vector<std::string> names;
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++)
				names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
			// Sorted by bytes, so that the order of the list or of the icons does not matter to
			// the comparison. NamesBecome() sorts the expected names in the same way.
			std::sort(names.begin(), names.end());
			return names;
		});
	}

	int32 CountPoses()
	{
		// Cheaper to poll than Names() when the folder holds a thousand entries.
		return Locked([](YPoseView* view) { return view->CurrentPoseList()->CountItems(); });
	}

	bool NamesBecome(std::vector<std::string> names)
	{
		std::sort(names.begin(), names.end());
		// The whole lists are compared, so a pose too many, or two poses of one name, keeps this
		// from coming true just as a missing one does.
		return WaitFor([&] { return Names() == names; });
	}

	// What the function answers of the pose of the entry, or `none` when
	// there is no such pose.
	template <class Function, class Result>
	Result OfPose(const std::string& name, Result none, Function function)
	{
		// Both returns of this lambda must have the same type, so `none` has to be given in
		// exactly the type the function returns: std::string("<no pose>") rather than a bare
		// literal, int64(-1) rather than -1 where the function gives an int64.
		return Locked([&](YPoseView* view) {
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				YPose* pose = poses->ItemAt(i);
				if (name == pose->TargetModel()->EntryRef()->name)
					return function(view, pose);
			}
			return none;
		});
	}

	// Notices posted to the view as another program could send them.
	void PostNotice(const YMessage& notice)
	{
		YMessage copy(notice);
		ASSERT_EQ(YMessenger(fShown.view).SendMessage(&copy), Y_OK);
	}

	// Waits until the view has applied every notice that came before: a
	// file made now shows once they are done.
	void ThroughNotices(const std::string& folder)
	{
		// The count runs on through all tests of the process, so no two markers share a name and a
		// pose left from an earlier marker cannot end the wait too soon.
		static int32 sMarkers = 0;
		std::string marker = "marker-" + std::to_string(++sMarkers);
		ASSERT_EQ(RunTool({"touch", folder + "/" + marker}), 0);
		ASSERT_TRUE(WaitFor([&] { return OfPose(marker, false, [](auto, auto) { return true; }); }))
		    << marker;
		// The marker is taken away again and its pose waited out, so that callers can compare the
		// full list of names right after. A failed ASSERT in here leaves this helper but not the
		// test that called it.
		ASSERT_EQ(RunTool({"rm", folder + "/" + marker}), 0);
		ASSERT_TRUE(
		    WaitFor([&] { return !OfPose(marker, false, [](auto, auto) { return true; }); }));
	}

	std::string fName;
	std::string fFolder;
	ShownView fShown;
	YMessenger fWindow;
};

} // namespace

TEST_F(PoseViewUpdatesTest, EntriesMadeMovedAndRemovedByOthersShowInEveryMode)
{
	// Names are any bytes but '/': a line break, bytes that are no UTF-8,
	// the longest a name may be.
	const std::string odd = "line\nbreak \xff\xfe end";
	const std::string longest(255, 'n');
	for (uint32 mode : {kListMode, kIconMode, kMiniIconMode}) {
		SCOPED_TRACE(mode);
		// The steps below leave the folder changed (sub is gone, new is there), so each mode
		// starts from a folder of its own.
		const std::string f = NewFolder(std::to_string(mode));
		const std::string elsewhere = test_home::FreshFolder(fName + "-elsewhere");
		Show(f, mode);
		ASSERT_TRUE(NamesBecome({"a.txt", "b.txt", "sub"}));

		struct Step
		{
			const char* what;
			std::vector<std::string> argv;
			std::vector<std::string> names;
		};
		// The steps build on one another: each begins with what the last one left, and names the
		// full listing expected after it. An entry moved into sub/ loses its pose because the view
		// shows direct children, and the move back up gives it one again. Renaming the longest
		// name over a.txt shortens the listing from five names to four.
		const std::vector<Step> steps = {
		    {"created", {"touch", f + "/c"}, {"a.txt", "b.txt", "c", "sub"}},
		    {"renamed", {"mv", f + "/c", f + "/d"}, {"a.txt", "b.txt", "d", "sub"}},
		    {"moved into a subfolder", {"mv", f + "/d", f + "/sub/d"}, {"a.txt", "b.txt", "sub"}},
		    {"moved up from it", {"mv", f + "/sub/d", f + "/e"}, {"a.txt", "b.txt", "e", "sub"}},
		    {"moved to another folder",
		     {"mv", f + "/e", elsewhere + "/e"},
		     {"a.txt", "b.txt", "sub"}},
		    {"moved in from there",
		     {"mv", elsewhere + "/e", f + "/e"},
		     {"a.txt", "b.txt", "e", "sub"}},
		    {"renamed oddly", {"mv", f + "/e", f + "/" + odd}, {"a.txt", "b.txt", odd, "sub"}},
		    {"created with the longest name",
		     {"touch", f + "/" + longest},
		     {"a.txt", "b.txt", odd, longest, "sub"}},
		    {"renamed over another",
		     {"mv", f + "/" + longest, f + "/a.txt"},
		     {"a.txt", "b.txt", odd, "sub"}},
		    {"removed", {"rm", f + "/" + odd}, {"a.txt", "b.txt", "sub"}},
		    {"a folder removed", {"rmdir", f + "/sub"}, {"a.txt", "b.txt"}},
		    {"a folder made", {"mkdir", f + "/new"}, {"a.txt", "b.txt", "new"}},
		};
		for (const Step& step : steps) {
			// A tool that fails ends the test, as the later steps would have nothing to work on; a
			// wrong listing is noted and the steps go on.
			ASSERT_EQ(RunTool(step.argv), 0) << step.what;
			EXPECT_TRUE(NamesBecome(step.names)) << step.what;
		}
		// The renamed entry's pose is that of the node now under the name.
		node_ref replaced = NodeOf(f + "/a.txt");
		// The names alone would read the same if the pose still held the node that was replaced,
		// so the node itself is compared.
		EXPECT_TRUE(WaitFor([&] {
			return OfPose("a.txt", false, [&](auto, YPose* pose) {
				return *pose->TargetModel()->NodeRef() == replaced;
			});
		}));
		// The next round overwrites fShown, and TearDown closes just the last window.
		CloseView();
	}
}

TEST_F(PoseViewUpdatesTest, StatAndAttributeChangesReachTheModelAndTheColumns)
{
	Show(fFolder, kListMode,
	     {{"Name", kAttrStatName, Y_STRING_TYPE, 145, true},
	      {"Size", kAttrStatSize, Y_OFF_T_TYPE, 80, false},
	      {"Note", "test:note", Y_STRING_TYPE, 100, false}});
	// The view finds a column by the hash of its attribute's name and type, so both must be those
	// given for the third column above.
	const uint32 noteHash = AttrHashString("test:note", Y_STRING_TYPE);
	// Reads the text the column would show, through the pose's widget, so a change must have come
	// as far as the widget to be seen here. The two texts in angle brackets tell a missing pose
	// from a missing widget when a wait fails.
	auto note = [&] {
		return OfPose("a.txt", std::string("<no pose>"), [&](YPoseView* view, YPose* pose) {
			ModelNodeLazyOpener opener(pose->TargetModel(), false, true);
			YTextWidget* widget = pose->WidgetFor(view->ColumnFor(noteHash), view, opener);
			return widget != nullptr ? std::string(widget->AttributeText()->FittingText(view))
			                         : "<no widget>";
		});
	};
	// With no pose the answer is -1, which is none of the values waited for.
	auto stat = [&](auto field) {
		return OfPose("a.txt", int64(-1), [&](auto, YPose* pose) {
			return int64(field(*pose->TargetModel()->StatBuf()));
		});
	};
	// Drops the file type bits: a regular file with these permissions has a st_mode of 0100604,
	// and 0100604 & 07777 is 0604.
	auto mode = [](const y_stat& st) { return st.st_mode & 07777; };
	auto size = [](const y_stat& st) { return st.st_size; };
	const std::string file = fFolder + "/a.txt";
	// What the column shows for a file without the attribute, kept so that the removal below can
	// be checked against it without assuming a particular text.
	const std::string unset = note();

	ASSERT_EQ(RunTool({"chmod", "0604", file}), 0);
	EXPECT_TRUE(WaitFor([&] { return stat(mode) == 0604; }));
	// The file was written with one byte, so the size waited for cannot be the old one.
	ASSERT_EQ(RunTool({"truncate", "-s", "1234", file}), 0);
	EXPECT_TRUE(WaitFor([&] { return stat(size) == 1234; }));

	// The layer's attribute: its big-endian type code, then the data.
	ASSERT_EQ(RunTool({"setfattr", "-n", "user.test:note", "-v", "0x435354526e6f746500", file}), 0);
	EXPECT_TRUE(WaitFor([&] { return note() == "note"; }));
	// A second value over the first: the widget already holds a text by now and has to replace it.
	ASSERT_EQ(RunTool({"setfattr", "-n", "user.test:note", "-v", "0x43535452616761696e00", file}),
	          0);
	EXPECT_TRUE(WaitFor([&] { return note() == "again"; }));
	ASSERT_EQ(RunTool({"setfattr", "-x", "user.test:note", file}), 0);
	EXPECT_TRUE(WaitFor([&] { return note() == unset; }));

	// Another program's attribute on an entry without a type of its own
	// leaves the type the entry has as a folder.
	auto typeOfSub = [&] {
		return OfPose("sub", std::string("<no pose>"), [](auto, YPose* pose) {
			return std::string(pose->TargetModel()->MimeType());
		});
	};
	const std::string folderType = typeOfSub();
	ASSERT_EQ(
	    RunTool({"setfattr", "-n", "user.test:note", "-v", "0x435354527300", fFolder + "/sub"}), 0);
	// Nothing is meant to change here, so there is no new state to wait for. Once the marker has
	// come and gone the attribute's notice has been handled too, and the comparison means
	// something.
	ThroughNotices(fFolder);
	EXPECT_EQ(typeOfSub(), folderType);
}

TEST_F(PoseViewUpdatesTest, TheShownFolderRenamedIsRetitledAndRemovedClosesTheWindow)
{
	// The subfolder is shown rather than the test's own folder, so that it can be renamed and
	// removed while its parent stays.
	const std::string shown = fFolder + "/sub";
	WriteFile(shown + "/inside", "x");
	Show(shown, kIconMode);
	ASSERT_TRUE(NamesBecome({"inside"}));

	ASSERT_EQ(RunTool({"mv", shown, fFolder + "/renamed"}), 0);
	// The count is atomic and is read without the window's lock.
	EXPECT_TRUE(WaitFor([&] { return fShown.window->fTitleUpdates == 1; }));
	EXPECT_EQ(Locked([](YPoseView* view) { return std::string(view->TargetModel()->Name()); }),
	          "renamed");
	// Still followed under its new name.
	ASSERT_EQ(RunTool({"touch", fFolder + "/renamed/more"}), 0);
	EXPECT_TRUE(NamesBecome({"inside", "more"}));

	ASSERT_EQ(RunTool({"rm", "-r", fFolder + "/renamed"}), 0);
	// From here on fShown.window may point to a deleted window, so the messenger is asked instead,
	// and CloseView() will skip the closing for the same reason.
	EXPECT_TRUE(WaitFor([&] { return !fWindow.IsValid(); }));
}

TEST_F(PoseViewUpdatesTest, ALinkWhoseTargetGoesIsShownBroken)
{
	const std::string elsewhere = test_home::FreshFolder(fName + "-elsewhere");
	WriteFile(elsewhere + "/target", "t");
	// Made before the view is shown, so the link is resolved as the folder is read.
	ASSERT_EQ(symlink((elsewhere + "/target").c_str(), (fFolder + "/link").c_str()), 0);
	Show(fFolder, kListMode);
	auto resolved = [&] {
		// A missing pose gives -1, so that a link whose pose has vanished is not taken for a
		// broken one.
		return OfPose("link", -1, [](auto, YPose* pose) {
			return pose->TargetModel()->LinkTo() != nullptr ? 1 : 0;
		});
	};
	// Without this, a link that was never resolved would pass the wait for 0 below.
	ASSERT_EQ(resolved(), 1);
	// The target lies in another folder, so nothing in the shown folder itself changes: the view
	// has to hear of the removal through the target.
	ASSERT_EQ(RunTool({"rm", elsewhere + "/target"}), 0);
	EXPECT_TRUE(WaitFor([&] { return resolved() == 0; }));
	EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "link", "sub"}));
}

TEST_F(PoseViewUpdatesTest, NoticesOfOtherProgramsChangeOnlyWhatTheyTruthfullyName)
{
	const std::string elsewhere = test_home::FreshFolder(fName + "-elsewhere");
	WriteFile(elsewhere + "/outside", "o");
	Show(fFolder, kListMode);
	ASSERT_TRUE(NamesBecome({"a.txt", "b.txt", "sub"}));
	const node_ref folder = NodeOf(fFolder);
	const node_ref a = NodeOf(fFolder + "/a.txt");
	const node_ref b = NodeOf(fFolder + "/b.txt");
	const node_ref outside = NodeOf(elsewhere + "/outside");
	const node_ref outsideFolder = NodeOf(elsewhere);

	struct Notice
	{
		int32 opcode;
		const node_ref* node;
		const char* name;
		const node_ref* directory; // created; the source and target of moves
		const node_ref* to;
	};
	const std::string tooLong(300, 'x');
	// Some notices lack a field or carry a name that no entry can have, some speak of another
	// folder, and some are well formed but contradict the disk, such as the removal of b.txt while
	// it is still there. None may have an effect. The table holds pointers, so the nodes and the
	// long name must outlive it.
	const std::vector<Notice> notices = {
	    {Y_ENTRY_CREATED, &outside, nullptr, &folder, nullptr},
	    {Y_ENTRY_CREATED, &outside, "../outside", &folder, nullptr},
	    {Y_ENTRY_CREATED, &outside, tooLong.c_str(), &folder, nullptr},
	    {Y_ENTRY_CREATED, &outside, "", &folder, nullptr},
	    // A name that holds another node than the one named.
	    {Y_ENTRY_CREATED, &b, "a.txt", &folder, nullptr},
	    {Y_ENTRY_CREATED, &outside, "outside", &outsideFolder, nullptr},
	    {Y_ENTRY_REMOVED, &outside, "outside", &folder, nullptr},
	    {Y_ENTRY_REMOVED, nullptr, nullptr, nullptr, nullptr},
	    {Y_ENTRY_MOVED, &a, "x/y", &folder, &folder},
	    {Y_ENTRY_MOVED, &a, "..", &folder, &folder},
	    {Y_ENTRY_MOVED, &a, "z", &folder, nullptr},
	    {Y_ENTRY_MOVED, &folder, "x/y", &outsideFolder, &outsideFolder},
	    {Y_ENTRY_MOVED, &outside, "outside", &outsideFolder, &outsideFolder},
	    // What the disk does not show: a rename, removals, an unmounting.
	    {Y_ENTRY_MOVED, &a, "z", &folder, &folder},
	    {Y_ENTRY_MOVED, &a, "a.txt", &folder, &outsideFolder},
	    {Y_ENTRY_REMOVED, &b, "b.txt", &folder, nullptr},
	    {Y_ENTRY_REMOVED, &folder, nullptr, nullptr, nullptr},
	    {Y_DEVICE_UNMOUNTED, &folder, nullptr, nullptr, nullptr},
	    {Y_STAT_CHANGED, nullptr, nullptr, nullptr, nullptr},
	    {Y_ATTR_CHANGED, &outside, tooLong.c_str(), nullptr, nullptr},
	    {Y_DEVICE_UNMOUNTED, nullptr, nullptr, nullptr, nullptr},
	    {Y_DEVICE_MOUNTED, nullptr, nullptr, nullptr, nullptr},
	    {99, &a, "a.txt", &folder, &folder},
	};
	for (const Notice& wanted : notices) {
		YMessage notice(Y_NODE_MONITOR);
		notice.AddInt32("opcode", wanted.opcode);
		// A null pointer in the table leaves the field out of the message instead of sending a
		// zero, so missing fields are tried as well.
		if (wanted.node != nullptr) {
			notice.AddInt32("device", wanted.node->device);
			notice.AddInt64("node", wanted.node->node);
		}
		if (wanted.name != nullptr)
			notice.AddString(wanted.opcode == Y_ATTR_CHANGED ? "attr" : "name", wanted.name);
		if (wanted.directory != nullptr) {
			// Moves name two folders, "from directory" and "to directory"; the other notices here
			// carry a single "directory".
			notice.AddInt64(wanted.opcode == Y_ENTRY_MOVED ? "from directory" : "directory",
			                wanted.directory->node);
		}
		if (wanted.to != nullptr)
			notice.AddInt64("to directory", wanted.to->node);
		// Just for the row without a node: the other unmounting has already taken its device from
		// the node above, and that device is in truth still mounted.
		if (wanted.opcode == Y_DEVICE_UNMOUNTED && wanted.node == nullptr)
			notice.AddInt32("device", -5);
		if (wanted.opcode == Y_DEVICE_MOUNTED)
			notice.AddInt32("new device", 0x7654321);
		PostNotice(notice);
	}
	// The marker's own creation and removal are real, so this also shows that the view still
	// follows its folder after the false notices.
	ThroughNotices(fFolder);

	EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
	// The name alone would not tell whether the notice that gave b's node under the name a.txt had
	// swapped the node behind the pose.
	EXPECT_EQ(OfPose("a.txt", node_ref(),
	                 [](auto, YPose* pose) { return *pose->TargetModel()->NodeRef(); }),
	          a);
	EXPECT_EQ(Locked([](YPoseView* view) { return std::string(view->TargetModel()->Name()); }),
	          std::filesystem::path(fFolder).filename().string());
	EXPECT_EQ(fShown.window->fTitleUpdates, 0);
	// Neither the false removal of the shown folder nor the false unmounting of its volume has
	// closed the window.
	EXPECT_TRUE(fWindow.IsValid());
}

TEST_F(PoseViewUpdatesTest, ANoticeThatCameFirstIsKeptUntilItsEntryMovesIn)
{
	const std::string elsewhere = test_home::FreshFolder(fName + "-elsewhere");
	WriteFile(elsewhere + "/late", "l");
	// The move below is a rename within one file system, which keeps device and node. The kept
	// notice therefore still matches the entry when it arrives.
	const node_ref late = NodeOf(elsewhere + "/late");
	Show(fFolder, kListMode);

	// A change of an entry the view has no pose of yet, as when its folder
	// is still being read.
	YMessage notice(Y_NODE_MONITOR);
	notice.AddInt32("opcode", Y_STAT_CHANGED);
	notice.AddInt32("device", late.device);
	notice.AddInt64("node", late.node);
	PostNotice(notice);
	// Until the notice has been handled the count would be 0 for the wrong reason. The marker's
	// own notices must leave nothing pending either, or the count would be above 1.
	ThroughNotices(fFolder);
	EXPECT_EQ(Locked([](YPoseView* view) { return view->PendingNotices().CountEntries(); }), 1);

	ASSERT_EQ(RunTool({"mv", elsewhere + "/late", fFolder + "/late"}), 0);
	EXPECT_TRUE(NamesBecome({"a.txt", "b.txt", "late", "sub"}));
	// Read without waiting: by the time the pose is there, the kept notice must have been taken
	// out.
	EXPECT_EQ(Locked([](YPoseView* view) { return view->PendingNotices().CountEntries(); }), 0);
}

TEST_F(PoseViewUpdatesTest, ABurstOfChangesIsDrawnOncePerBatchNotPerEntry)
{
	constexpr int32 kEntries = 1000;
	Show(fFolder, kListMode);
	ASSERT_TRUE(NamesBecome({"a.txt", "b.txt", "sub"}));
	std::vector<std::string> paths;
	for (int32 i = 0; i < kEntries; i++)
		paths.push_back(fFolder + "/built-" + std::to_string(i) + ".o");

	struct Phase
	{
		const char* what;
		const char* tool;
		int32 poses;
		// Whether rows in sight change (times shown to the minute may not).
		bool seen;
	};
	// The 3 stands for a.txt, b.txt and sub, so the count goes to 1003, stays there and falls back
	// to 3.
	for (const Phase& phase :
	     {Phase{"written", "touch", kEntries + 3, true},
	      Phase{"written again", "touch", kEntries + 3, false}, Phase{"removed", "rm", 3, true}}) {
		SCOPED_TRACE(phase.what);
		int32 drawsBefore = fShown.view->fDraws;
		bigtime_t start = system_time();
		// One process gets all the paths, which keeps the changes close together.
		std::vector<std::string> argv = {phase.tool};
		argv.insert(argv.end(), paths.begin(), paths.end());
		ASSERT_EQ(RunTool(argv), 0);
		// In the second phase the count is right before anything has happened, so there it is the
		// markers that do the waiting.
		ASSERT_TRUE(WaitFor([&] { return CountPoses() == phase.poses; }));
		// Every change of the burst has been applied by then.
		ThroughNotices(fFolder);
		bigtime_t elapsed = system_time() - start;
		// Lets a draw that is still due happen, so that it is counted in this phase and not in the
		// next.
		ASSERT_TRUE(Settle(fShown.window));
		int32 draws = fShown.view->fDraws - drawsBefore;
		// At most one draw per batch, a batch at most every interval; the
		// markers are two more entries.
		EXPECT_LE(draws, elapsed / kNoticeInterval + 6) << "in " << elapsed << " µs";
		// The upper bound alone would also hold for a view that does not draw at all. As for that
		// bound, a phase of 200000 µs allows 200000 / 40000 + 6 = 11 draws, against a thousand
		// changed entries.
		if (phase.seen) {
			EXPECT_GT(draws, 0);
		}
	}
}

TEST_F(PoseViewUpdatesTest, ABurstOfMimeChangesOfOneTypeGivesOneRedraw)
{
	const char* type = "text/x-orchard-live-test";
	// The type's own icons, one colour all over.
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		std::vector<uint8> pixels(size_t(size) * size, 42);
		YIconData icon(size, Y_COLOR_8_BIT_TYPE, pixels.data(), pixels.size());
		ASSERT_EQ(YMimeType(type).SetIcon(&icon, size), Y_OK);
	}
	for (const char* name : {"a.txt", "b.txt"}) {
		YNode node((fFolder + "/" + name).c_str());
		// The terminating null is written too, hence the + 1 in the length and in the expected
		// result.
		ASSERT_EQ(node.WriteAttr(Y_TYPE_ATTRIBUTE, Y_MIME_STRING_TYPE, 0, type, strlen(type) + 1),
		          ssize_t(strlen(type) + 1));
	}
	Show(fFolder, kIconMode);
	// The icons are drawn, and so their source known.
	auto drawnFromType = [&] {
		return Locked([&](YPoseView* view) {
			int32 count = 0;
			PoseList* poses = view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++) {
				Model* model = poses->ItemAt(i)->TargetModel();
				// Counts a pose once its model knows an icon source other than the node itself.
				// The folder sub does not count, having another type, so 2 is the full number.
				count +=
				    strcmp(model->MimeType(), type) == 0 && model->IconFrom() != kIconFromUnknown &&
				    model->IconFrom() != kIconFromNotNode && model->IconFrom() != kIconFromNode;
			}
			return count;
		});
	};
	ASSERT_TRUE(WaitFor([&] { return drawnFromType() == 2; }));
	ASSERT_TRUE(Settle(fShown.window));
	// Taken after the icons are drawn and the window has settled, so that no draw of the first
	// showing is counted below.
	int32 drawsBefore = fShown.view->fDraws;

	// Twenty changes reach the window while it is busy, as in a burst.
	ASSERT_TRUE(fShown.window->Lock());
	// The lock held here keeps the window from handling a change before the last one is made. The
	// two applications alternate, so each call sets a value different from the one before.
	for (int32 i = 0; i < 20; i++) {
		ASSERT_EQ(YMimeType(type).SetPreferredApp(i % 2 == 0 ? "application/x-orchard-one"
		                                                     : "application/x-orchard-two"),
		          Y_OK);
	}
	fShown.window->Unlock();

	EXPECT_TRUE(WaitFor([&] { return fShown.view->fMimeRedraws == 1; }));
	ASSERT_TRUE(WaitFor([&] { return fShown.view->fDraws > drawsBefore; }));
	// The waits above end at the first redraw and the first draw; a second one would come by now
	// and show in the exact counts below.
	ASSERT_TRUE(Settle(fShown.window));
	EXPECT_EQ(fShown.view->fDraws - drawsBefore, 1);
	EXPECT_EQ(fShown.view->fMimeRedraws, 1);
}

TEST_F(PoseViewUpdatesTest, AVolumeMountedAndUnmountedComesAndGoesInTheDisksView)
{
	if (!sOwnMountNamespace)
		GTEST_SKIP() << "mounting needs root and a mount namespace of the test's own";
	const std::string mountPoint = fFolder + "/volume";
	std::filesystem::create_directories(mountPoint);

	entry_ref disks(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
	// The disks have no path to make a Model from, so it is built from their entry_ref. The view
	// takes the Model over, and it is not deleted here.
	auto* root = new Model(&disks);
	ASSERT_EQ(root->InitCheck(), Y_OK);
	ASSERT_TRUE(root->IsRoot());
	fShown = ShowPoseView(root, kIconMode);
	// Show() takes a path and is not used here, so the messenger it would have set is set by hand;
	// without it CloseView() would leave the window open.
	fWindow = YMessenger(fShown.window, fShown.window);

	ASSERT_TRUE(test_process::mount_tmpfs(mountPoint, 1 << 20));
	// Looked up after the mounting, when the path leads to the root of the new volume; before it,
	// this would be the device of the folder underneath.
	const device_t device = NodeOf(mountPoint).device;
	auto volumePose = [&] {
		return Locked([&](YPoseView* view) {
			return view->CurrentPoseList()->FindVolumePose(device) != nullptr;
		});
	};
	EXPECT_TRUE(WaitFor(volumePose));

	// A folder window of another volume, with a link into this one.
	const std::string other = test_home::FreshFolder(fName + "-other");
	WriteFile(mountPoint + "/inside", "i");
	ASSERT_EQ(symlink((mountPoint + "/inside").c_str(), (other + "/link").c_str()), 0);
	// A second window, which fShown does not know: TearDown will not close it, so the test does at
	// its end.
	ShownView folder = ShowPoseView(other, kListMode);
	auto linked = [&] {
		EXPECT_TRUE(folder.window->Lock());
		// The link is the sole entry of its folder, so the first pose is its pose.
		YPose* link = folder.view->CurrentPoseList()->ItemAt(0);
		bool resolved = link != nullptr && link->TargetModel()->LinkTo() != nullptr;
		folder.window->Unlock();
		return resolved;
	};
	EXPECT_TRUE(linked());

	// The kernel refuses to unmount a volume while a file on it is open, so this also needs both
	// views to keep no node of it open.
	ASSERT_EQ(umount(mountPoint.c_str()), 0);
	EXPECT_TRUE(WaitFor([&] { return !volumePose(); }));
	EXPECT_TRUE(WaitFor([&] { return !linked(); }));
	EXPECT_TRUE(folder.window->Lock());
	// The link lies on a volume that is still mounted: it loses its target but keeps its pose.
	EXPECT_EQ(folder.view->CurrentPoseList()->CountItems(), 1);
	folder.window->Unlock();
	EXPECT_TRUE(Close(folder.window));
}
