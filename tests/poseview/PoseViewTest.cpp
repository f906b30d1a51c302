// Pose views in folder windows on the offscreen display, over real folders
// of a temporary home: where the column titles go in each mode, the poses a
// folder gives, the two key shortcuts seen as the messages they post, and
// the node watches the view starts and ends.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"
#include "poseview/TitleView.h"

#include "services/ShellHooks.h"

#include "storage/NodeMonitor.h"

#include <filesystem>
#include <mutex>
#include <optional>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

node_ref NodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK);
	return node;
}

class PoseViewTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		WriteFile(fFolder + "/b.txt", "b");
		WriteFile(fFolder + "/a.txt", "a");
		std::filesystem::create_directories(fFolder + "/sub");
	}
	void TearDown() override
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
	}

	std::vector<std::string> PoseNames()
	{
		std::vector<std::string> names;
		PoseList* poses = fShown.view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++)
			names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
		return names;
	}

	std::string fFolder;
	ShownView fShown;
};

} // namespace

TEST_F(PoseViewTest, TheTitlesLieAboveAListAndNowhereInIconModes)
{
	const YRect bounds(0, 0, 599, 399);
	for (uint32 mode : {kListMode, kIconMode, kMiniIconMode}) {
		SCOPED_TRACE(mode);
		// A folder of its own: the places the icons were given in one mode
		// are kept in the entries and would be taken by the next.
		SetUp();
		fShown = ShowPoseView(fFolder, mode);
		ASSERT_TRUE(fShown.window->Lock());
		YTitleView* titles = fShown.view->TitleView();
		ASSERT_NE(titles, nullptr);
		if (mode == kListMode) {
			// 17 pixels of titles (top to top + 16), the list below them.
			EXPECT_EQ(titles->Window(), fShown.window);
			EXPECT_EQ(titles->Frame(), YRect(0, 0, 599, 16));
			EXPECT_EQ(fShown.view->Frame(), YRect(0, 17, 599, 399));
			// Folders first, then names without regard to case.
			EXPECT_EQ(PoseNames(), (std::vector<std::string>{"sub", "a.txt", "b.txt"}));
			EXPECT_EQ(fShown.view->ListElemHeight(), 20);
		} else {
			EXPECT_EQ(titles->Window(), nullptr);
			EXPECT_EQ(fShown.view->Frame(), bounds);
			EXPECT_EQ(PoseNames().size(), 3u);
			// One after the other on the grid, from its offset.
			YPoint grid = fShown.view->Grid();
			YPoint offset = fShown.view->Offset();
			PoseList* poses = fShown.view->CurrentPoseList();
			for (int32 i = 0; i < poses->CountItems(); i++)
				EXPECT_EQ(poses->ItemAt(i)->Location(), offset + YPoint(i * grid.x, 0));
		}
		fShown.window->Unlock();
		EXPECT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
	}
}

TEST_F(PoseViewTest, EscapeAndOptionEnterPostTheirMessages)
{
	for (uint32 mode : {kListMode, kIconMode}) {
		SCOPED_TRACE(mode);
		fShown = ShowPoseView(fFolder, mode);
		RecordingPoseView* view = fShown.view;

		TypeKey(fShown.window, "\x1b");
		EXPECT_TRUE(WaitFor([&] { return view->Count(kCancelClipboard) == 1; }));
		TypeKey(fShown.window, "\n", Y_OPTION_KEY);
		EXPECT_TRUE(WaitFor([&] { return view->Count(kOpenSelectionWith) == 1; }));

		// With other modifiers, or none, the keys are no shortcuts.
		TypeKey(fShown.window, "\x1b", Y_SHIFT_KEY);
		TypeKey(fShown.window, "\n");
		TypeKey(fShown.window, "\n", Y_OPTION_KEY | Y_COMMAND_KEY);
		ASSERT_TRUE(Settle(fShown.window));
		// What the keys posted comes before the window's next message.
		ASSERT_TRUE(Settle(fShown.window));
		EXPECT_EQ(view->Count(kCancelClipboard), 1);
		EXPECT_EQ(view->Count(kOpenSelectionWith), 1);
		EXPECT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
	}
}

namespace {

// The shell's node watching as the view asks for it, noted and passed on.
class RecordingHooks : public ShellHooks
{
public:
	struct Watch
	{
		std::optional<node_ref> node;
		uint32 mask;
		status_t result;
	};

	status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target) const override
	{
		status_t result = watch_node(node, mask, target);
		std::lock_guard<std::mutex> hold(fLock);
		fWatches.push_back(
		    {node != nullptr ? std::optional<node_ref>(*node) : std::nullopt, mask, result});
		return result;
	}

	// The masks asked for the node (none: mounts), each of which the node
	// monitor took.
	std::vector<uint32> MasksFor(const node_ref* node) const
	{
		std::lock_guard<std::mutex> hold(fLock);
		std::vector<uint32> masks;
		for (const Watch& watch : fWatches) {
			if (node == nullptr ? !watch.node.has_value()
			                    : watch.node.has_value() && *watch.node == *node) {
				EXPECT_EQ(watch.result, Y_OK);
				masks.push_back(watch.mask);
			}
		}
		return masks;
	}

private:
	mutable std::mutex fLock;
	mutable std::vector<Watch> fWatches;
};

} // namespace

TEST_F(PoseViewTest, TheViewWatchesWhatItShowsUntilItIsDetached)
{
	static RecordingHooks hooks;
	ShellHooks::Install(&hooks);
	fShown = ShowPoseView(fFolder, kListMode);
	RecordingPoseView* view = fShown.view;

	// Mounts, the folder's entries and its own changes, each entry's stat
	// and attributes.
	node_ref folder = NodeOf(fFolder);
	EXPECT_EQ(hooks.MasksFor(nullptr), std::vector<uint32>{Y_WATCH_MOUNT});
	EXPECT_EQ(hooks.MasksFor(&folder), std::vector<uint32>{Y_WATCH_ALL});
	std::vector<node_ref> entries;
	for (const char* name : {"a.txt", "b.txt", "sub"}) {
		entries.push_back(NodeOf(fFolder + "/" + name));
		EXPECT_EQ(hooks.MasksFor(&entries.back()), std::vector<uint32>{Y_WATCH_STAT | Y_WATCH_ATTR})
		    << name;
	}
	ShellHooks::Install(nullptr);

	// The watches are live: a new entry and a changed one are noticed.
	WriteFile(fFolder + "/c.txt", "c");
	WriteFile(fFolder + "/a.txt", "changed");
	EXPECT_TRUE(WaitFor([&] { return view->Count(Y_NODE_MONITOR) >= 2; }));

	// Detached, the view watches nothing: each of its watches is gone.
	ASSERT_TRUE(fShown.window->Lock());
	YMessenger target(view);
	fShown.window->RemoveChild(view);
	fShown.window->Unlock();
	EXPECT_EQ(watch_node(&folder, Y_STOP_WATCHING, target), Y_BAD_VALUE);
	for (const node_ref& entry : entries)
		EXPECT_EQ(watch_node(&entry, Y_STOP_WATCHING, target), Y_BAD_VALUE);
	delete view;
}
