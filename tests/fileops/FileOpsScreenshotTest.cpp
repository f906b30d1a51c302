// The question dialog and the progress window on a real X server (Xvfb,
// started here), their pixels read back from the server: the dialog's
// stripe, description, answers and buttons in their places, and the
// progress window's bar filling in the operation's colour beside its
// buttons. Skipped when Xvfb is not installed.
#include "FileOpsTestSupport.h"

#include "fileops/FSDialogWindow.h"
#include "fileops/FSStatusWindow.h"
#include "fileops/TFSContext.h"

#include "display/Display.h"
#include "display/XvfbServer.h"
#include "interface/InterfaceDefs.h"
#include "interface/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace fileops_test;
using namespace YPrivate;
using fs::FSContext;
using layer_test::Grab;
using layer_test::Screenshot;

namespace {

uint32 rgb(rgb_color color)
{
	return (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
}

// The view's frame on the screen, read under its window's lock.
YRect OnScreen(YWindow* window, const char* name)
{
	window->Lock();
	YRect frame;
	if (YView* view = window->FindView(name))
		frame = view->ConvertToScreen(view->Bounds());
	window->Unlock();
	return frame;
}

// How many pixels of the rectangle differ from the colour.
int32 CountOther(const Screenshot& shot, YRect rect, uint32 color)
{
	int32 count = 0;
	for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++) {
		for (int32 x = int32(rect.left); x <= int32(rect.right); x++) {
			if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.At(x, y) != color)
				count++;
		}
	}
	return count;
}

// Held at the data copy of its second file, so that the bar stands half
// full while the test looks.
class HalfwayContext : public TFSContext
{
public:
	HalfwayContext(const std::vector<entry_ref>& refs, test_wait::Latch& gone)
	    : TFSContext(refs), fGone(gone)
	{
	}
	~HalfwayContext() override { fGone.CountDown(); }
	void EffectiveCopyBegins() override
	{
		TFSContext::EffectiveCopyBegins();
		if (++fFiles == 2) {
			halfway.CountDown();
			go.Wait();
		}
	}
	test_wait::Latch halfway, go;

private:
	test_wait::Latch& fGone;
	int32 fFiles = 0;
};

} // namespace

TEST(FileOpsScreenshot, TheDialogShowsItsStripeDescriptionAnswersAndButtons)
{
	if (!layer_test::SkipReason().empty())
		GTEST_SKIP() << layer_test::SkipReason();
	FSDialogContent content;
	content.number = FSContext::kFileExists;
	content.text = "While\nCopying (to /somewhere)\n\nThe file \nname  (from /else/)\n";
	content.runs.push_back({0, FSDialogContent::kStatic, 1});
	content.runs.push_back({6, FSDialogContent::kRootOperation, 1});
	for (int32 command : {13, 14, 0})
		content.answers.push_back({command, FSContext::AsString(command), false});
	content.preselected = 13;
	auto* dialog = new FSDialogWindow(content, std::make_shared<FSDialogReply>(nullptr));
	dialog->Go();
	ASSERT_TRUE(layer_test::Settle(dialog));
	dialog->Lock();
	YRect frame = dialog->Frame();
	dialog->Unlock();
	const uint32 panel = rgb(ui_color(Y_PANEL_BACKGROUND_COLOR));

	// The stripe down the left, the panel beside it.
	ASSERT_TRUE(layer_test::ScreenShows(int32(frame.left) + 10, int32(frame.top) + 20, 0xa4b5c5));
	ASSERT_TRUE(layer_test::ScreenShows(int32(frame.left) + 10, int32(frame.bottom) - 3, 0xa4b5c5));
	ASSERT_TRUE(layer_test::WaitFor(
	    [&] { return Grab().At(int32(frame.left) + 40, int32(frame.top) + 2) == panel; }));

	YRect text = OnScreen(dialog, "TextView");
	YRect list = OnScreen(dialog, "RadioButtonView");
	YRect stop = OnScreen(dialog, "CancelButton");
	YRect go = OnScreen(dialog, "ContinueButton");
	// Description, then the answers, then the buttons: Stop at the left,
	// Continue at the right, all inside the window and right of the stripe.
	EXPECT_LT(text.bottom, list.top);
	EXPECT_LT(list.bottom, stop.top);
	EXPECT_LT(stop.right, go.left);
	EXPECT_EQ(stop.top, go.top);
	EXPECT_GT(text.left, frame.left + 35);
	EXPECT_LE(go.right, frame.right);
	EXPECT_LE(go.bottom, frame.bottom);
	// Text, answers and button labels are drawn.
	Screenshot shot = Grab();
	EXPECT_GT(CountOther(shot, text, panel), 50);
	EXPECT_GT(CountOther(shot, list, panel), 50);
	EXPECT_GT(CountOther(shot, go, panel), 20);
	EXPECT_TRUE(layer_test::Close(dialog));
}

TEST(FileOpsScreenshot, TheProgressWindowShowsItsBarAndButtons)
{
	if (!layer_test::SkipReason().empty())
		GTEST_SKIP() << layer_test::SkipReason();
	std::string source = fresh_folder(test_home::Root() + "/shot/source");
	std::string target = fresh_folder(test_home::Root() + "/shot/target");
	std::vector<entry_ref> refs;
	for (const char* name : {"a", "b"}) {
		write_pattern_file(source + "/" + name, 1024 * 1024);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path((source + "/" + name).c_str(), &ref), Y_OK);
		refs.push_back(ref);
	}
	test_wait::Latch gone;
	auto* context = new HalfwayContext(refs, gone);
	YDirectory folder = directory(target);
	ASSERT_EQ(context->CopyTo(folder, true), Y_OK);
	ASSERT_TRUE(context->halfway.Wait());
	FSStatusWindow* window = FSStatusWindow::Get();
	ASSERT_TRUE(layer_test::WaitFor([&] {
		std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
		return views.size() == 1 && views[0].shown;
	}));
	ASSERT_TRUE(layer_test::Settle(window));
	YRect bar = OnScreen(window, "StatusBar");
	YRect stop = OnScreen(window, "stop");
	YRect pause = OnScreen(window, "pause");
	ASSERT_TRUE(bar.IsValid());
	// The bar: half filled in the copy's green, and the buttons beside it,
	// pause left of stop, the stop glyph a black square.
	EXPECT_LT(bar.right, pause.left);
	EXPECT_LT(pause.right, stop.left);
	EXPECT_TRUE(layer_test::WaitFor([&] {
		Screenshot shot = Grab();
		bool filled = false, empty = false;
		for (int32 y = int32(bar.top); y <= int32(bar.bottom); y++) {
			filled = filled || shot.At(int32(bar.left) + 8, y) == 0x64c864;
			empty = empty || shot.At(int32(bar.right) - 8, y) == 0x64c864;
		}
		return filled && !empty;
	}));
	EXPECT_TRUE(layer_test::ScreenShows(int32((stop.left + stop.right) / 2),
	                                    int32((stop.top + stop.bottom) / 2), 0x000000));
	context->go.CountDown();
	ASSERT_TRUE(gone.Wait());
	EXPECT_TRUE(same_contents(source + "/b", target + "/b"));
}

// The X server must run before the display starts.
int main(int argc, char** argv)
{
	return layer_test::RunTestsOnXvfb(argc, argv);
}
