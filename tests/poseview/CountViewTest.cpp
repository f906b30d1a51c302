// The count view of pose views in folder windows on the offscreen display,
// over real folders: its text for no, one and many entries and while typing
// ahead, and the barber pole, which shows only once a reading has taken half
// a second and then steps through its six stripe positions on the window's
// pulse.
#include "poseview/CountView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/PoseView.h"

#include <mutex>
#include <set>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// The count view's text, read under the window's lock.
std::string CountText(const ShownView& shown)
{
	if (!shown.window->Lock())
		return std::string();
	YCountView* count = shown.view->CountView();
	std::string text = count != nullptr ? count->Text().String() : "(none)";
	shown.window->Unlock();
	return text;
}

TEST(CountViewTest, TellsNoneOneOrManyItemsAndTheTypedTextWhileTypingAhead)
{
	struct Case
	{
		int files;
		const char* text;
	};
	for (const Case& wanted : {Case{0, "no items"}, Case{1, "1 item"}, Case{3, "3 items"}}) {
		SCOPED_TRACE(wanted.text);
		std::string folder = test_home::FreshFolder("count-" + std::to_string(wanted.files));
		for (int i = 0; i < wanted.files; i++)
			WriteFile(folder + "/f" + std::to_string(i), "x");
		ShownView shown = ShowPoseView(folder, kListMode);
		EXPECT_EQ(CountText(shown), wanted.text);

		ASSERT_TRUE(shown.window->Lock());
		shown.view->CountView()->SetTypeAhead("f1");
		shown.window->Unlock();
		EXPECT_EQ(CountText(shown), "f1");
		ASSERT_TRUE(shown.window->Lock());
		shown.view->CountView()->SetTypeAhead("");
		shown.window->Unlock();
		EXPECT_EQ(CountText(shown), wanted.text);
		EXPECT_TRUE(Close(shown.window));
	}
}

TEST(CountViewTest, TheBarberPoleShowsAfterHalfASecondAndStepsThroughSixPositions)
{
	std::string folder = test_home::FreshFolder("count-pole");
	ShownView shown = ShowPoseView(folder, kListMode);
	ASSERT_TRUE(shown.window->Lock());
	shown.window->SetPulseRate(50000);
	YCountView* count = shown.view->CountView();
	ASSERT_NE(count, nullptr);
	// Into sight: a folder window leaves it room below the pose view.
	shown.view->ResizeBy(0, -20);
	count->MoveTo(0, 384);

	// A reading that ends at once never shows the pole.
	count->StartBarberPole();
	count->EndBarberPole();
	count->Pulse();
	EXPECT_FALSE(count->BarberPoleVisible());

	bigtime_t start = system_time();
	count->StartBarberPole();
	count->Pulse();
	if (system_time() - start < 500000) {
		EXPECT_FALSE(count->BarberPoleVisible());
	}
	shown.window->Unlock();

	auto underLock = [&](auto read) {
		shown.window->Lock();
		auto value = read();
		shown.window->Unlock();
		return value;
	};
	ASSERT_TRUE(WaitFor([&] { return underLock([&] { return count->BarberPoleVisible(); }); }));
	EXPECT_GE(system_time() - start, 500000);

	std::set<float> phases;
	EXPECT_TRUE(WaitFor([&] {
		phases.insert(underLock([&] { return count->BarberPolePhase(); }));
		return phases.size() == 6;
	}));
	EXPECT_EQ(*phases.begin(), 0);
	EXPECT_EQ(*phases.rbegin(), 5);

	shown.window->Lock();
	count->EndBarberPole();
	EXPECT_FALSE(count->BarberPoleVisible());
	shown.window->Unlock();
	EXPECT_TRUE(Close(shown.window));
}

// A folder window that notes where the count view asks for its folder menu.
class MenuHost : public HostWindow
{
public:
	void PopUpFolderMenu(YPoint where, YRect clickToOpen) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fMenus.push_back({where, clickToOpen});
	}
	std::vector<std::pair<YPoint, YRect>> Menus()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMenus;
	}

private:
	std::mutex fLock;
	std::vector<std::pair<YPoint, YRect>> fMenus;
};

class FilePanelPoseView : public RecordingPoseView
{
public:
	using RecordingPoseView::RecordingPoseView;
	bool IsFilePanel() const override { return true; }
};

TEST(CountViewTest, AClickAsksForTheFolderMenuBelowTheViewExceptInAFilePanel)
{
	std::string folder = test_home::FreshFolder("count-menu");
	for (bool filePanel : {false, true}) {
		SCOPED_TRACE(filePanel);
		auto* window = new MenuHost;
		window->Show();
		ASSERT_TRUE(Settle(window));
		ASSERT_TRUE(window->Lock());
		YRect frame = window->Bounds();
		frame.bottom -= 20;
		YPoseView* view = filePanel ? new FilePanelPoseView(ModelOf(folder), frame, kListMode)
		                            : new RecordingPoseView(ModelOf(folder), frame, kListMode);
		window->AddChild(view);
		view->Init(ColumnsMessage({}));
		YCountView* count = view->CountView();
		ASSERT_NE(count, nullptr);
		YRect bounds = count->Bounds();
		YPoint expected = count->ConvertToScreen(YPoint(bounds.left, bounds.bottom + 3));
		window->Unlock();

		ClickAt(count, YPoint(5, 5));
		// The click has been handled once the window has settled after it.
		ASSERT_TRUE(Settle(window));
		std::vector<std::pair<YPoint, YRect>> menus = window->Menus();
		if (filePanel) {
			EXPECT_TRUE(menus.empty());
		} else {
			ASSERT_EQ(menus.size(), 1u);
			EXPECT_EQ(menus[0].first, expected);
		}
		EXPECT_TRUE(Close(window));
	}
}

} // namespace
