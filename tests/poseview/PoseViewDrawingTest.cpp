// A list-mode pose view's drawing on the offscreen display, over a real
// folder of the temporary home: a column resized by moving pixels and
// redrawing only what changed shows what a whole drawing at the new widths
// shows, pixel for pixel.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/WidgetAttributeText.h"

#include "display/Display.h"
#include "interface/ScrollBar.h"
#include "poseview/Pose.h"
#include "poseview/TitleView.h"
#include "services/Model.h"

#include <filesystem>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// The screen's pixels under the view's bounds, once everything the window
// drew is shown: the display shows what windows draw a while later, so a
// marker is drawn last, in a colour of its own each time, in the view's top
// left corner, and the picture is taken once the marker shows (its pixels
// left out).
std::vector<uint32> ViewPixels(YWindow* window, YView* view)
{
	static uint8 marker = 0;
	marker = marker % 200 + 1;
	const uint32 rgb = marker;
	// The window thread draws what is invalid before it answers.
	EXPECT_TRUE(Settle(window));
	EXPECT_TRUE(window->Lock());
	window->UpdateIfNeeded();
	view->SetHighColor(0, 0, marker);
	view->FillRect(YRect(0, 0, 1, 1));
	window->Flush();
	YRect frame = view->ConvertToScreen(view->Bounds());
	window->Unlock();
	EXPECT_TRUE(ScreenShows(int32(frame.left), int32(frame.top), rgb));
	std::vector<uint32> screen;
	int32 width = 0, height = 0;
	EXPECT_TRUE(display::GrabScreen(&screen, &width, &height));
	std::vector<uint32> pixels;
	for (int32 y = int32(frame.top); y <= int32(frame.bottom) && y < height; y++) {
		for (int32 x = int32(frame.left); x <= int32(frame.right) && x < width; x++) {
			bool inMarker = x <= int32(frame.left) + 1 && y <= int32(frame.top) + 1;
			pixels.push_back(inMarker ? 0 : screen[size_t(y) * width + x] & 0xffffff);
		}
	}
	// The view's own drawing takes the marker's place again, so that no
	// later copy of pixels carries it along.
	EXPECT_TRUE(window->Lock());
	view->Invalidate(YRect(0, 0, 1, 1));
	window->UpdateIfNeeded();
	window->Unlock();
	return pixels;
}

// How many pixels differ; the first of them goes to `first`.
size_t Differences(const std::vector<uint32>& a, const std::vector<uint32>& b, size_t* first)
{
	EXPECT_EQ(a.size(), b.size());
	size_t count = 0;
	*first = 0;
	for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
		if (a[i] != b[i] && count++ == 0)
			*first = i;
	}
	return count;
}

// Expects the picture to be what a whole drawing of the view shows: the
// view is painted over, then drawn whole, so that nothing of the drawing
// before is left.
void ExpectAWholeDrawing(const ShownView& shown, const std::vector<uint32>& picture)
{
	ASSERT_TRUE(shown.window->Lock());
	shown.view->SetHighColor(255, 0, 0);
	shown.view->FillRect(shown.view->Bounds());
	shown.view->Invalidate();
	int32 width = shown.view->Bounds().IntegerWidth() + 1;
	shown.window->Unlock();
	std::vector<uint32> whole = ViewPixels(shown.window, shown.view);
	size_t first;
	EXPECT_EQ(Differences(picture, whole, &first), 0u)
	    << "first at (" << first % width << ", " << first / width << ")";
}

} // namespace

TEST(PoseViewDrawingTest, AResizedColumnShowsWhatAWholeDrawingAtTheNewWidthShows)
{
	std::string folder = test_home::FreshFolder("resized");
	const char* names[] = {"a rather long name that the name column cuts", "short",
	                       "middling name.txt", "another file with words"};
	for (size_t i = 0; i < std::size(names); i++)
		WriteFile(folder + "/" + names[i], std::string(1000 * (i + 1), 'x'));

	struct Case
	{
		const char* what;
		int32 column;
		float width;
	};
	const Case cases[] = {
	    {"the name column narrower", 0, 70},
	    {"the name column wider", 0, 260},
	    {"the size column narrower", 1, 30},
	    {"the size column wider", 1, 120},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ShownView shown = ShowPoseView(folder, kListMode);
		std::vector<uint32> before = ViewPixels(shown.window, shown.view);

		ASSERT_TRUE(shown.window->Lock());
		shown.view->ResizeColumn(shown.view->ColumnAt(c.column), c.width);
		EXPECT_EQ(shown.view->ColumnAt(c.column)->Width(), c.width);
		// The columns after it start 15 pixels after its end.
		for (int32 i = 1; i < shown.view->CountColumns(); i++) {
			YColumn* previous = shown.view->ColumnAt(i - 1);
			EXPECT_EQ(shown.view->ColumnAt(i)->Offset(),
			          previous->Offset() + previous->Width() + 15);
		}
		shown.window->Unlock();
		std::vector<uint32> resized = ViewPixels(shown.window, shown.view);
		size_t first;
		EXPECT_GT(Differences(before, resized, &first), 0u) << "the resize changed nothing";

		ExpectAWholeDrawing(shown, resized);
		EXPECT_TRUE(Close(shown.window));
	}
}

namespace {

// A view that, on its own thread as a rename's notice would, gives the pose
// at "from" the name "name" and moves it to its place in the order.
class RenamingView : public RecordingPoseView
{
public:
	using RecordingPoseView::RecordingPoseView;
	static constexpr uint32 kRename = 'tRNM';

	// The renames are the test's to apply: the notices of the files renamed
	// on disk change nothing.
	bool FSNotification(const YMessage*) override { return true; }

	void MessageReceived(YMessage* message) override
	{
		if (message->what != kRename) {
			RecordingPoseView::MessageReceived(message);
			return;
		}
		int32 from = -1;
		const char* name = "";
		message->FindInt32("from", &from);
		message->FindString("name", &name);
		YPose* pose = PoseAtIndex(from);
		if (pose == nullptr)
			return;
		node_ref folder;
		folder.device = pose->TargetModel()->EntryRef()->device;
		folder.node = pose->TargetModel()->EntryRef()->directory;
		pose->TargetModel()->UpdateEntryRef(&folder, name);
		pose->UpdateAllWidgets(from, YPoint(0, from * ListElemHeight()), this);
		CheckPoseSortOrder(pose, from);
		YMessage reply(Y_REPLY);
		reply.AddInt32("to", IndexOfPose(pose));
		message->SendReply(&reply);
	}
};

} // namespace

TEST(PoseViewDrawingTest, APoseThatMovesInTheOrderShowsWhatAWholeDrawingShows)
{
	std::string folder = test_home::FreshFolder("moved");
	const std::vector<std::string> names = {"b first", "d second", "f third", "h fourth",
	                                        "j fifth"};
	for (const std::string& name : names)
		WriteFile(folder + "/" + name, name);

	struct Case
	{
		const char* what;
		int32 from;
		const char* newName;
		int32 to;
	};
	const Case cases[] = {
	    {"the first to the end", 0, "z last", 4},
	    {"the last to the top", 4, "a top", 0},
	    {"one down to the middle", 1, "g middle", 2},
	    {"a new name in the same place", 2, "e same", 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ShownView shown = ShowPoseView<RenamingView>(folder, kListMode);
		ViewPixels(shown.window, shown.view);

		ASSERT_TRUE(shown.window->Lock());
		std::string oldName = shown.view->PoseAtIndex(c.from)->TargetModel()->EntryRef()->name;
		shown.window->Unlock();
		std::filesystem::rename(folder + "/" + oldName, folder + "/" + c.newName);
		YMessage rename(RenamingView::kRename), reply;
		rename.AddInt32("from", c.from);
		rename.AddString("name", c.newName);
		ASSERT_EQ(YMessenger(shown.view).SendMessage(&rename, &reply), Y_OK);
		int32 to = -1;
		EXPECT_EQ(reply.FindInt32("to", &to), Y_OK);
		EXPECT_EQ(to, c.to);
		ExpectAWholeDrawing(shown, ViewPixels(shown.window, shown.view));
		EXPECT_TRUE(Close(shown.window));
		// Back to the names the next case starts from.
		std::filesystem::rename(folder + "/" + c.newName, folder + "/" + oldName);
	}
}

TEST(PoseViewDrawingTest, TheHorizontalScrollBarCarriesTheTitlesAlong)
{
	std::string folder = test_home::FreshFolder("scrolled titles");
	WriteFile(folder + "/one", "1");
	ShownView shown = ShowPoseView(folder, kListMode);
	ASSERT_TRUE(shown.window->Lock());
	auto* bar = dynamic_cast<YScrollBar*>(shown.window->FindView("HScrollBar"));
	shown.window->Unlock();
	if (bar == nullptr) {
		shown.view->AddScrollBars();
		ASSERT_TRUE(shown.window->Lock());
		bar = dynamic_cast<YScrollBar*>(shown.window->FindView("HScrollBar"));
		shown.window->Unlock();
	}
	ASSERT_NE(bar, nullptr);
	ASSERT_TRUE(shown.window->Lock());
	bar->SetRange(0, 500);
	bar->SetValue(40);
	EXPECT_EQ(shown.view->TitleView()->Bounds().left, 40);
	EXPECT_EQ(shown.view->Bounds().left, 40);
	shown.window->Unlock();
	layer_test::Close(shown.window);
}
