// The progress window's panel as a replicant, on the offscreen display, in a
// process whose application runs with the shell's signature: the panel's
// archive made again on a shelf in a window of the test, where it shows a
// running copy's view and follows it to its end; the replicant removed, its
// window closed or destroyed while the copy runs, the view going back to the
// window and the copy ending on disk; damaged and foreign archives refused.
#include "FileOpsTestSupport.h"

#include "fileops/FSStatusWindow.h"
#include "fileops/TFSContext.h"
#include "services/ShellHooks.h"

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Dragger.h"
#include "interface/Shelf.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace fileops_test;
using namespace YPrivate;
using layer_test::WaitFor;

namespace {

// A copy that waits at its check points once it has done as many items as
// the test allows, until the test allows more; it counts down `gone` as it
// deletes itself.
class GatedContext : public TFSContext
{
public:
	GatedContext(const std::vector<entry_ref>& refs, test_wait::Latch& gone)
	    : TFSContext(refs), fGone(gone)
	{
		fAutoPauseEnabled = false;
	}
	~GatedContext() override { fGone.CountDown(); }

	void CheckCancel() override
	{
		{
			std::unique_lock<std::mutex> hold(fLock);
			fHeld = Info().mDoneItems >= fAllowed;
			fChanged.notify_all();
			// Longer than any wait of a test: a test that fails lets it go.
			fChanged.wait_for(hold, std::chrono::microseconds(2 * test_wait::kPatience),
			                  [this] { return Info().mDoneItems < fAllowed; });
			fHeld = false;
		}
		TFSContext::CheckCancel();
	}

	// Lets the copy go on until it has done `items`.
	void Allow(int64 items)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fAllowed = items;
		fHeld = false;
		fChanged.notify_all();
	}

	// Whether the copy comes to wait at a check point (since the last
	// Allow) within the limit.
	bool WaitHeld()
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, std::chrono::microseconds(test_wait::kPatience),
		                         [this] { return fHeld; });
	}

private:
	test_wait::Latch& fGone;
	std::mutex fLock;
	std::condition_variable fChanged;
	int64 fAllowed = 1;
	bool fHeld = false;
};

// The one listed view, when there is exactly one.
bool OneView(FSStatusWindow::ViewState* state)
{
	std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
	if (views.size() != 1)
		return false;
	*state = views[0];
	return true;
}

// A window of the test with a shelf in it, as the desktop has, which keeps
// its replicants in a file when it is given one; the shelf goes with the
// window.
class DeskWindow : public YWindow
{
public:
	explicit DeskWindow(const entry_ref* file = nullptr)
	    : YWindow(YRect(40, 40, 539, 339), "desk", Y_TITLED_WINDOW, 0)
	{
		container = new YView(Bounds(), "desk view", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
		AddChild(container);
		shelf = file != nullptr ? new YShelf(file, container) : new YShelf(container);
	}
	~DeskWindow() override { delete shelf; }

	YView* container;
	YShelf* shelf;
};

// The replicant's container on the desk (null when none), the desk locked.
YView* ReplicantContainer(DeskWindow* desk)
{
	for (int32 i = 0; i < desk->container->CountChildren(); i++) {
		auto* dragger = dynamic_cast<YDragger*>(desk->container->ChildAt(i));
		if (dragger != nullptr && dragger->CountChildren() == 1)
			return dragger->ChildAt(0);
	}
	return nullptr;
}

class StatusReplicantTest : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// A shelf makes the program's own classes only for the program's
		// signature; the panel's come only in the shell's process.
		StartApplication(kOrchardSignature);
	}

	static void TearDownTestSuite() { QuitApplication(); }

	static void StartApplication(const char* signature)
	{
		sApplication = new YApplication(signature);
		ASSERT_EQ(sApplication->InitCheck(), Y_OK);
		ASSERT_GE(sApplication->YLooper::Run(), 0);
	}

	static void QuitApplication()
	{
		if (sApplication != nullptr && sApplication->Lock())
			sApplication->Quit();
		EXPECT_TRUE(WaitFor([] { return oz_app == nullptr; }));
		sApplication = nullptr;
	}

	void SetUp() override
	{
		fRoot = fresh_folder(test_home::Root() + "/replicant");
		fSource = fresh_folder(fRoot + "/source");
		fTarget = fresh_folder(fRoot + "/target");
		OpenDesk();
	}

	void TearDown() override
	{
		if (fDesk != nullptr) {
			EXPECT_TRUE(layer_test::Close(fDesk));
		}
		// Nothing of a test outlives it, and the panel is the window's again.
		EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Views().empty(); }));
	}

	// The desk, opened again once closed.
	void OpenDesk()
	{
		if (fDesk != nullptr)
			return;
		fDesk = new DeskWindow;
		fDesk->Show();
		EXPECT_TRUE(layer_test::Settle(fDesk));
	}

	// The replicant goes: removed from the shelf, or with the desk closed.
	void TakeReplicantAway(bool closeDesk)
	{
		if (!closeDesk) {
			ASSERT_TRUE(fDesk->Lock());
			EXPECT_EQ(fDesk->shelf->DeleteReplicant(0), Y_OK);
			fDesk->Unlock();
		} else {
			EXPECT_TRUE(layer_test::Close(fDesk));
			fDesk = nullptr;
		}
	}

	// A copy of `count` files of 1 MB, held after its first.
	GatedContext* StartCopy(int32 count, test_wait::Latch& gone)
	{
		std::vector<entry_ref> refs;
		for (int32 i = 0; i < count; i++) {
			std::string path = fSource + "/f" + std::to_string(i);
			write_pattern_file(path, 1024 * 1024, uint32(i + 1));
			refs.push_back(ref_of(path));
		}
		auto* context = new GatedContext(refs, gone);
		YDirectory target = directory(fTarget);
		EXPECT_EQ(context->CopyTo(target, true), Y_OK);
		return context;
	}

	// The panel's archive put on the desk's shelf; its status.
	status_t DropPanel(const YMessage& archive, YPoint where = YPoint(20, 20))
	{
		if (!fDesk->Lock())
			return Y_ERROR;
		status_t status = fDesk->shelf->AddReplicant(&archive, where);
		fDesk->Unlock();
		return status;
	}

	YMessage PanelArchive()
	{
		YMessage archive(Y_ARCHIVED_OBJECT);
		EXPECT_EQ(FSStatusWindow::ArchivePanel(&archive), Y_OK);
		return archive;
	}

	bool CopiedAll(int32 count)
	{
		for (int32 i = 0; i < count; i++) {
			std::string name = "/f" + std::to_string(i);
			if (!same_contents(fSource + name, fTarget + name))
				return false;
		}
		return entry_names(fTarget).size() == size_t(count);
	}

	static YApplication* sApplication;
	std::string fRoot;
	std::string fSource;
	std::string fTarget;
	DeskWindow* fDesk = nullptr;
};

YApplication* StatusReplicantTest::sApplication = nullptr;

} // namespace

TEST_F(StatusReplicantTest, TheReplicantShowsARunningCopyAndFollowsItToItsEnd)
{
	const int32 kFiles = 12;
	test_wait::Latch gone;
	GatedContext* context = StartCopy(kFiles, gone);
	ASSERT_TRUE(context->WaitHeld());
	// The copy has lasted: the window shows its view.
	FSStatusWindow::ViewState state{};
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.shown; }));
	EXPECT_FALSE(state.inReplicant);

	// The archive is the dragger holding the container, named as the shell
	// names them, without the views.
	YMessage archive = PanelArchive();
	EXPECT_TRUE(validate_instantiation(&archive, "FSStatusWindow::CustomDragger"));
	const char* addOn = nullptr;
	ASSERT_EQ(archive.FindString("add_on", &addOn), Y_OK);
	EXPECT_STREQ(addOn, kOrchardSignature);
	YMessage inner;
	ASSERT_EQ(archive.FindMessage("_views", &inner), Y_OK);
	EXPECT_TRUE(validate_instantiation(&inner, "FSStatusWindow::ContainerView"));
	EXPECT_FALSE(inner.HasData("_views", Y_MESSAGE_TYPE));

	ASSERT_EQ(DropPanel(archive), Y_OK);
	// The view moves onto the shelf, shown there; the window hides.
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.inReplicant && state.shown; }));
	EXPECT_EQ(state.context, context);
	EXPECT_TRUE(FSStatusWindow::Get()->IsHidden());
	ASSERT_TRUE(fDesk->Lock());
	YView* container = ReplicantContainer(fDesk);
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(container->CountChildren(), 1);
	EXPECT_STREQ(container->Name(), "StatusView Container");
	fDesk->Unlock();

	// It follows the copy as it goes on: one file more, and half of them.
	YString before = state.trailingText;
	for (int64 step : {2, kFiles / 2}) {
		SCOPED_TRACE(step);
		context->Allow(step);
		ASSERT_TRUE(context->WaitHeld());
		ASSERT_TRUE(WaitFor(
		    [&] { return OneView(&state) && state.inReplicant && state.trailingText != before; }));
		before = state.trailingText;
	}
	// To its end: the view goes from the replicant, which stays, and the
	// window stays hidden.
	context->Allow(kFiles + 1);
	ASSERT_TRUE(gone.Wait());
	// Its view goes as the context does, just after.
	EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Views().empty(); }));
	EXPECT_TRUE(CopiedAll(kFiles));
	ASSERT_TRUE(fDesk->Lock());
	container = ReplicantContainer(fDesk);
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(container->CountChildren(), 0);
	fDesk->Unlock();
	EXPECT_TRUE(FSStatusWindow::Get()->IsHidden());

	// A new operation goes to the replicant while it exists.
	fresh_folder(fTarget);
	test_wait::Latch second;
	GatedContext* next = StartCopy(2, second);
	ASSERT_TRUE(next->WaitHeld());
	ASSERT_TRUE(OneView(&state));
	EXPECT_TRUE(state.inReplicant);
	next->Allow(3);
	ASSERT_TRUE(second.Wait());
	EXPECT_TRUE(CopiedAll(2));
}

TEST_F(StatusReplicantTest, ThePanelDraggedByItsHandleOntoTheShelfTakesTheViews)
{
	test_wait::Latch gone;
	GatedContext* context = StartCopy(3, gone);
	ASSERT_TRUE(context->WaitHeld());
	FSStatusWindow::ViewState state{};
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.shown; }));
	FSStatusWindow* window = FSStatusWindow::Get();
	ASSERT_TRUE(layer_test::Settle(window));

	// Pressed on the handle, at the window's right bottom over the status
	// view, and moved onto the desk.
	ASSERT_TRUE(window->Lock());
	YView* view = window->FindView("Status View");
	ASSERT_NE(view, nullptr);
	YPoint handle =
	    view->ConvertFromScreen(window->ConvertToScreen(window->Bounds().RightBottom()));
	window->Unlock();
	layer_test::MouseDown(view, handle - YPoint(2, 2));
	ASSERT_TRUE(fDesk->Lock());
	YPoint drop = fDesk->ConvertToScreen(YPoint(200, 150));
	fDesk->Unlock();
	auto dragTo = [&](YPoint screen, uint32 buttons) {
		ASSERT_TRUE(window->Lock());
		YPoint inWindow = window->ConvertFromScreen(screen);
		window->Unlock();
		layer_test::PostMouse(window, buttons != 0 ? Y_MOUSE_MOVED : Y_MOUSE_UP, inWindow, screen,
		                      buttons);
	};
	dragTo(drop - YPoint(40, 40), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(layer_test::Settle(window));
	dragTo(drop, Y_PRIMARY_MOUSE_BUTTON);
	dragTo(drop, 0);
	ASSERT_TRUE(layer_test::Settle(window));
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.inReplicant && state.shown; }));
	EXPECT_EQ(state.context, context);
	EXPECT_TRUE(window->IsHidden());
	ASSERT_TRUE(fDesk->Lock());
	EXPECT_EQ(fDesk->shelf->CountReplicants(), 1);
	EXPECT_NE(ReplicantContainer(fDesk), nullptr);
	fDesk->Unlock();

	context->Allow(4);
	ASSERT_TRUE(gone.Wait());
	EXPECT_TRUE(CopiedAll(3));
}

TEST_F(StatusReplicantTest, TheViewGoesBackToTheWindowWhenTheReplicantGoesWhileACopyRuns)
{
	enum How { kRemoved, kWindowClosed, kDestroyedWithItsWindow };
	for (How how : {kRemoved, kWindowClosed, kDestroyedWithItsWindow}) {
		SCOPED_TRACE(how);
		fresh_folder(fSource);
		fresh_folder(fTarget);
		OpenDesk();
		const int32 kFiles = 6;
		test_wait::Latch gone;
		GatedContext* context = StartCopy(kFiles, gone);
		ASSERT_TRUE(context->WaitHeld());
		FSStatusWindow::ViewState state{};
		ASSERT_TRUE(OneView(&state));
		YMessage archive = PanelArchive();
		if (how == kDestroyedWithItsWindow) {
			// Made and added by hand, no shelf: the window deletes it with
			// its views.
			ASSERT_TRUE(fDesk->Lock());
			YArchivable* object = instantiate_object(&archive);
			auto* view = dynamic_cast<YView*>(object);
			if (view == nullptr)
				delete object;
			ASSERT_NE(view, nullptr);
			fDesk->container->AddChild(view);
			fDesk->Unlock();
		} else {
			ASSERT_EQ(DropPanel(archive), Y_OK);
		}
		ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.inReplicant; }));

		// The copy goes on meanwhile, so that the view is read while it
		// moves.
		context->Allow(kFiles / 2);
		TakeReplicantAway(how != kRemoved);
		// Back in the window, which shows it; the copy ends on disk.
		ASSERT_TRUE(WaitFor([&] { return OneView(&state) && !state.inReplicant && state.shown; }));
		EXPECT_EQ(state.context, context);
		context->Allow(kFiles + 1);
		ASSERT_TRUE(gone.Wait());
		EXPECT_TRUE(CopiedAll(kFiles));
		EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Get()->IsHidden(); }));
	}
}

TEST_F(StatusReplicantTest, DamagedAndForeignArchivesAreRefused)
{
	const YMessage good = PanelArchive();
	YMessage container;
	ASSERT_EQ(good.FindMessage("_views", &container), Y_OK);
	// Each row spoils the good archive one way.
	struct Case
	{
		const char* what;
		std::function<void(YMessage&)> spoil;
	};
	auto spoilContainer = [&](std::function<void(YMessage&)> spoil) {
		return [spoil](YMessage& archive) {
			YMessage inner;
			archive.FindMessage("_views", &inner);
			spoil(inner);
			archive.ReplaceMessage("_views", &inner);
		};
	};
	const Case cases[] = {
	    {"another program's signature",
	     [](YMessage& a) { a.ReplaceString("add_on", "application/x-vnd.Other-App"); }},
	    {"an add-on that is a number",
	     [](YMessage& a) {
		     a.RemoveName("add_on");
		     a.AddInt32("add_on", 7);
	     }},
	    {"the container names another program",
	     spoilContainer([](YMessage& c) { c.ReplaceString("add_on", "/usr/lib/libfoo.so"); })},
	    {"another class",
	     [](YMessage& a) {
		     a.RemoveName("class");
		     a.AddString("class", "SomeOther::View");
	     }},
	    {"no frame", [](YMessage& a) { a.RemoveName("_frame"); }},
	    {"a frame of no size", [](YMessage& a) { a.ReplaceRect("_frame", YRect(10, 10, 5, 5)); }},
	    {"two views in the dragger", [&](YMessage& a) { a.AddMessage("_views", &container); }},
	    {"a plain view in the dragger",
	     [](YMessage& a) {
		     YView plain(YRect(0, 0, 99, 49), "plain", Y_FOLLOW_NONE, 0);
		     YMessage other;
		     plain.Archive(&other);
		     a.ReplaceMessage("_views", &other);
	     }},
	    {"the container without bounds",
	     spoilContainer([](YMessage& c) { c.RemoveName("bounds"); })},
	    {"the container's bounds not a number", spoilContainer([](YMessage& c) {
		     c.ReplaceRect("bounds", YRect(0, 0, std::nanf(""), 40));
	     })},
	    {"a huge container",
	     spoilContainer([](YMessage& c) { c.ReplaceRect("bounds", YRect(0, 0, 1e9f, 40)); })},
	    {"the container of another class",
	     spoilContainer([](YMessage& c) { c.ReplaceString("class", "YView"); })},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YMessage archive(good);
		c.spoil(archive);
		EXPECT_NE(DropPanel(archive), Y_OK);
		// Made directly, as any caller of the archive functions would.
		YMessage direct(archive);
		YArchivable* object = instantiate_object(&direct);
		EXPECT_EQ(object, nullptr);
		delete object;
	}
	// Nothing of them shows, and the panel is the window's still.
	ASSERT_TRUE(fDesk->Lock());
	EXPECT_EQ(ReplicantContainer(fDesk), nullptr);
	fDesk->Unlock();

	// The good one is made once: there is only one replicant.
	EXPECT_EQ(DropPanel(good), Y_OK);
	EXPECT_NE(DropPanel(good, YPoint(100, 150)), Y_OK);
	ASSERT_TRUE(fDesk->Lock());
	int32 made = 0;
	for (int32 i = 0; i < fDesk->shelf->CountReplicants(); i++)
		made += fDesk->shelf->ReplicantAt(i) != nullptr ? 1 : 0;
	EXPECT_EQ(made, 1);
	EXPECT_NE(ReplicantContainer(fDesk), nullptr);
	fDesk->Unlock();
}

TEST_F(StatusReplicantTest, OperationsComeAndGoWhileTheReplicantComesAndGoes)
{
	// Copies that start and end on their own threads while the replicant is
	// dropped, removed and its window closed over and over: every view is
	// removed wherever it is, every copy ends, nothing freed is read.
	const int32 kCopies = 6, kFiles = 100;
	std::vector<entry_ref> refs;
	for (int32 i = 0; i < kFiles; i++) {
		std::string path = fSource + "/f" + std::to_string(i);
		write_pattern_file(path, 32 * 1024, uint32(i + 1));
		refs.push_back(ref_of(path));
	}
	test_wait::Latch gone(kCopies);
	std::vector<std::string> targets;
	for (int32 i = 0; i < kCopies; i++) {
		targets.push_back(fresh_folder(fTarget + "/" + std::to_string(i)));
		auto* context = new GatedContext(refs, gone);
		context->Allow(kFiles + 1);
		// Those after the first wait for it, all on one device, and are
		// resumed in turn as the views are removed.
		context->fAutoPauseEnabled = true;
		YDirectory target = directory(targets.back());
		ASSERT_EQ(context->CopyTo(target, true), Y_OK);
	}
	const YMessage archive = PanelArchive();
	for (int32 round = 0; !gone.IsDone(); round++) {
		OpenDesk();
		ASSERT_EQ(DropPanel(archive), Y_OK);
		FSStatusWindow::Views();
		TakeReplicantAway(round % 2 == 1);
	}
	ASSERT_TRUE(gone.Wait());
	EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Views().empty(); }));
	for (const std::string& target : targets)
		EXPECT_EQ(entry_names(target).size(), size_t(kFiles)) << target;
}

TEST_F(StatusReplicantTest, TheShelfsFileBringsTheReplicantBackAtTheNextStart)
{
	std::string path = fRoot + "/shelf";
	test_home::WriteFile(path, "");
	entry_ref file;
	ASSERT_EQ(get_ref_for_path(path.c_str(), &file), Y_OK);
	EXPECT_TRUE(layer_test::Close(fDesk));
	fDesk = new DeskWindow(&file);
	fDesk->Show();
	ASSERT_EQ(DropPanel(PanelArchive(), YPoint(30, 60)), Y_OK);
	// Written as the desk closes, and made again by the next desk's shelf,
	// where it shows the operation that runs then.
	EXPECT_TRUE(layer_test::Close(fDesk));
	test_wait::Latch gone;
	GatedContext* context = StartCopy(2, gone);
	ASSERT_TRUE(context->WaitHeld());
	FSStatusWindow::ViewState state{};
	ASSERT_TRUE(OneView(&state));
	EXPECT_FALSE(state.inReplicant);
	fDesk = new DeskWindow(&file);
	fDesk->Show();
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.inReplicant; }));
	ASSERT_TRUE(fDesk->Lock());
	YView* container = ReplicantContainer(fDesk);
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(container->Parent()->Frame().LeftTop(), YPoint(30, 60));
	fDesk->Unlock();
	context->Allow(3);
	ASSERT_TRUE(gone.Wait());
	EXPECT_TRUE(CopiedAll(2));
}

TEST_F(StatusReplicantTest, OnlyTheShellsProcessMakesThePanel)
{
	YMessage archive = PanelArchive();
	QuitApplication();
	StartApplication("application/x-vnd.Orchard-NotTheShell");
	// Named by the shell's signature, or by none: not made in another
	// program, on a shelf or directly.
	EXPECT_NE(DropPanel(archive), Y_OK);
	YMessage unnamed(archive);
	unnamed.RemoveName("add_on");
	YMessage inner;
	ASSERT_EQ(unnamed.FindMessage("_views", &inner), Y_OK);
	inner.RemoveName("add_on");
	unnamed.ReplaceMessage("_views", &inner);
	EXPECT_NE(DropPanel(unnamed), Y_OK);
	for (YMessage* candidate : {&unnamed, &inner}) {
		YArchivable* object = instantiate_object(candidate);
		EXPECT_EQ(object, nullptr);
		delete object;
	}
	QuitApplication();
	StartApplication(kOrchardSignature);
	// In the shell's, the same archive is made.
	EXPECT_EQ(DropPanel(unnamed), Y_OK);
	ASSERT_TRUE(fDesk->Lock());
	EXPECT_NE(ReplicantContainer(fDesk), nullptr);
	fDesk->Unlock();
}

// Last of the file: it ends the status window for the rest of the process
// (the suite runs each test in a process of its own).
TEST_F(StatusReplicantTest, WithTheStatusWindowGoneTheReplicantsOperationsEndWhenItGoes)
{
	test_wait::Latch gone;
	GatedContext* context = StartCopy(6, gone);
	ASSERT_TRUE(context->WaitHeld());
	ASSERT_EQ(DropPanel(PanelArchive()), Y_OK);
	FSStatusWindow::ViewState state{};
	ASSERT_TRUE(WaitFor([&] { return OneView(&state) && state.inReplicant; }));
	// Paused, and waiting.
	ASSERT_TRUE(context->Pause());
	context->Allow(7);
	ASSERT_TRUE(WaitFor([&] { return context->IsSuspended(); }));

	// The program ends: the status window goes first, then the desk. With no
	// window to go back to, the copy is cancelled and woken, and ends.
	EXPECT_TRUE(layer_test::Close(FSStatusWindow::Get()));
	TakeReplicantAway(true);
	ASSERT_TRUE(gone.Wait());
	EXPECT_LT(entry_names(fTarget).size(), 6u);
	EXPECT_TRUE(FSStatusWindow::Views().empty());
}
