// The application's file-operation context on the offscreen display, in a
// temporary home: asynchronous copies that end themselves, pauses and
// resumes from other threads, name clashes answered in the question dialog
// as a user's clicks would, the progress window's delay, buttons and
// auto-pause, and the dialog's texts and answers.
#include "FileOpsTestSupport.h"

#include "fileops/FSDialogWindow.h"
#include "fileops/FSStatusWindow.h"
#include "fileops/TFSContext.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/InputState.h"
#include "interface/RadioButton.h"
#include "interface/WindowTestSupport.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace fileops_test;
using namespace YPrivate;
using fs::FSContext;
using layer_test::Click;
using layer_test::WaitFor;

namespace {

// A context the test can watch: it counts down `gone` as it deletes itself,
// may hold its first file's data copy until `start` opens, may hold its end
// until `end` opens (so that the test can still talk to it), and keeps the
// bytes done as of its last check point.
class WatchedContext : public TFSContext
{
public:
	WatchedContext(const std::vector<entry_ref>& refs, test_wait::Latch& gone)
	    : TFSContext(refs), fGone(gone)
	{
	}
	~WatchedContext() override
	{
		ending.CountDown();
		if (end != nullptr)
			end->Wait();
		fGone.CountDown();
	}

	void EffectiveCopyBegins() override
	{
		TFSContext::EffectiveCopyBegins();
		if (start != nullptr) {
			copying.CountDown();
			// Longer than any wait of a test, so that a test waiting for
			// something else to end first fails rather than waits it out.
			start->Wait(2 * test_wait::kPatience);
			start = nullptr;
		}
	}

	void CheckCancel() override
	{
		if (hold != nullptr && holdWhen(*this)) {
			held.CountDown();
			hold->Wait();
			hold = nullptr;
		}
		checks++;
		bytes = Info().mCurrentSize;
		TFSContext::CheckCancel();
		bytes = Info().mCurrentSize;
	}

	test_wait::Latch* start = nullptr;
	test_wait::Latch* end = nullptr;
	// Holds the first check point at which holdWhen says so (by default:
	// in the counting in advance, once it has counted a file).
	test_wait::Latch* hold = nullptr;
	std::function<bool(WatchedContext&)> holdWhen = [](WatchedContext& context) {
		return context.Operations().Top() == kCalculatingTotalSize &&
		       context.Info().mTotalFiles >= 1;
	};
	test_wait::Latch held;
	test_wait::Latch copying;
	// The operation has ended; the context is held at `end`.
	test_wait::Latch ending;
	std::atomic<int64> bytes{0};
	std::atomic<int32> checks{0};

private:
	test_wait::Latch& fGone;
};

// The one shown dialog, once it shows, locked for the caller's look.
FSDialogWindow* WaitForDialog()
{
	YMessenger messenger = layer_test::WaitForWindow<FSDialogWindow>();
	if (!messenger.IsValid())
		return nullptr;
	YLooper* looper = nullptr;
	messenger.Target(&looper);
	auto* dialog = dynamic_cast<FSDialogWindow*>(looper);
	// Shown, and placed on the display, before a click is aimed at it.
	if (dialog == nullptr || !layer_test::Settle(dialog))
		return nullptr;
	return dialog;
}

bool NoDialogShows()
{
	return WaitFor([] {
		for (const YMessenger& target : interface_private::WindowDirectory::LocalTargets()) {
			if (target.LockTargetWithTimeout(100000) != Y_OK)
				continue;
			YLooper* looper = nullptr;
			target.Target(&looper);
			bool dialog = dynamic_cast<FSDialogWindow*>(looper) != nullptr;
			looper->Unlock();
			if (dialog)
				return false;
		}
		return true;
	});
}

// The answer button with that label, or the view of that name.
YView* FindLabelled(YView* view, const char* label)
{
	if (auto* control = dynamic_cast<YControl*>(view)) {
		if (control->Label() != nullptr && strcmp(control->Label(), label) == 0)
			return view;
	}
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (YView* found = FindLabelled(view->ChildAt(i), label))
			return found;
	}
	return nullptr;
}

YView* Labelled(YWindow* window, const char* label)
{
	window->Lock();
	YView* found = nullptr;
	for (int32 i = 0; i < window->CountChildren() && found == nullptr; i++)
		found = FindLabelled(window->ChildAt(i), label);
	window->Unlock();
	return found;
}

// Clicks the answer and then Continue, as the user would.
void Answer(FSDialogWindow* dialog, const char* label)
{
	YView* answer = Labelled(dialog, label);
	ASSERT_NE(answer, nullptr) << label;
	Click(answer, YPoint(5, 5));
	ASSERT_TRUE(layer_test::Settle(dialog));
	YView* go = dialog->FindView("ContinueButton");
	ASSERT_NE(go, nullptr);
	Click(go, YPoint(5, 5));
}

// The view of the context in the status window, by its state there.
bool Listed(const TFSContext* context)
{
	for (const FSStatusWindow::ViewState& view : FSStatusWindow::Views()) {
		if (view.context == context)
			return true;
	}
	return false;
}

// Files with a pattern each, for copies with many check points.
std::vector<entry_ref> many_files(const std::string& folder, int32 count, int64 size)
{
	fresh_folder(folder);
	std::vector<entry_ref> refs;
	for (int32 i = 0; i < count; i++) {
		std::string path = folder + "/f" + std::to_string(i);
		write_pattern_file(path, size, uint32(i + 1));
		refs.push_back(ref_of(path));
	}
	return refs;
}

class TFSContextTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fRoot = fresh_folder(test_home::Root() + "/tfs");
		fSource = fresh_folder(fRoot + "/source");
		fTarget = fresh_folder(fRoot + "/target");
	}
	void TearDown() override
	{
		set_modifiers_state(0);
		// No operation of a test outlives it.
		EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Views().empty(); }));
		EXPECT_TRUE(NoDialogShows());
	}

	std::string fRoot;
	std::string fSource;
	std::string fTarget;
};

} // namespace

TEST_F(TFSContextTest, AnAsynchronousCopyReturnsAtOnceAndEndsItself)
{
	write_pattern_file(fSource + "/large", 24 * 1024 * 1024);
	test_wait::Latch gone, start;
	auto* context = new WatchedContext({ref_of(fSource + "/large")}, gone);
	context->start = &start;
	YDirectory target = directory(fTarget);
	// The copy is held at its first file: CopyTo has returned before it.
	EXPECT_EQ(context->CopyTo(target, true), Y_OK);
	EXPECT_TRUE(context->copying.Wait());
	EXPECT_FALSE(gone.IsDone());
	EXPECT_TRUE(Listed(context));
	start.CountDown();
	ASSERT_TRUE(gone.Wait());
	EXPECT_TRUE(same_contents(fSource + "/large", fTarget + "/large"));
	EXPECT_TRUE(WaitFor([&] { return !Listed(context); }));
}

TEST_F(TFSContextTest, PausesAndResumesFromAnotherThreadStopAndMoveTheBytes)
{
	std::vector<entry_ref> refs = many_files(fSource, 600, 16 * 1024);
	test_wait::Latch gone, end;
	auto* context = new WatchedContext(refs, gone);
	context->end = &end;
	context->fAutoPauseEnabled = false;
	YDirectory target = directory(fTarget);
	ASSERT_EQ(context->CopyTo(target, true), Y_OK);

	for (int32 round = 0; round < 20; round++) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(context->Pause());
		// Paused at the next check point; the bytes stand while it waits.
		ASSERT_TRUE(WaitFor([&] { return context->IsSuspended(); }));
		int64 held = context->bytes;
		int32 checks = context->checks;
		EXPECT_EQ(context->Info().mCurrentSize, held);
		// A resume that is no resume (skip requests it cannot take) wakes
		// it, and it waits again without a step.
		context->SoftResume();
		ASSERT_TRUE(WaitFor([&] { return context->IsSuspended(); }));
		EXPECT_EQ(context->bytes, held);
		EXPECT_EQ(context->checks, checks);
		ASSERT_FALSE(context->Pause());
		ASSERT_TRUE(WaitFor([&] { return context->bytes > held || gone.IsDone(); }));
	}
	// Pause and resume hammered from two threads at once: every resume that
	// comes before the thread waits is kept, so the copy always ends.
	std::thread other([&] {
		for (int32 i = 0; i < 300; i++) {
			context->Pause();
			context->HardResume();
		}
	});
	for (int32 i = 0; i < 300; i++) {
		context->Pause();
		context->HardResume();
	}
	other.join();
	end.CountDown();
	ASSERT_TRUE(gone.Wait());
	EXPECT_EQ(entry_names(fTarget).size(), 600u);
	EXPECT_TRUE(same_contents(fSource + "/f599", fTarget + "/f599"));
}

TEST_F(TFSContextTest, TheDialogsAnswerDecidesANameClashOnDisk)
{
	struct Case
	{
		const char* answer; // clicked, then Continue; null: Stop
		std::vector<std::string> names;
		const char* contents; // of the target "clash" afterwards
		int32 result;
	};
	const Case cases[] = {
	    {"Replace", {"clash"}, "new contents", Y_OK},
	    {"Skip this entry", {"clash"}, "old", Y_OK},
	    {"Find a unique name", {"clash", "clash 2"}, "old", Y_OK},
	    {nullptr, {"clash"}, "old", FSContext::kCancel},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.answer != nullptr ? c.answer : "Stop");
		fresh_folder(fTarget);
		write_file(fSource + "/clash", "new contents");
		write_file(fTarget + "/clash", "old");
		test_wait::Latch gone;
		auto* context = new WatchedContext({ref_of(fSource + "/clash")}, gone);
		int32 result = -1;
		std::thread copy([&] {
			YDirectory target = directory(fTarget);
			result = context->CopyTo(target, false);
		});
		FSDialogWindow* dialog = WaitForDialog();
		ASSERT_NE(dialog, nullptr);
		ASSERT_TRUE(dialog->Lock());
		EXPECT_STREQ(dialog->Title(), "Orchard Question");
		EXPECT_EQ(dialog->Content().number, FSContext::kFileExists);
		dialog->Unlock();
		if (c.answer != nullptr) {
			// Extended answers show once the list is expanded.
			ASSERT_TRUE(dialog->Lock());
			dialog->SetExpanded(true);
			dialog->Unlock();
			Answer(dialog, c.answer);
		} else {
			Click(dialog->FindView("CancelButton"), YPoint(5, 5));
		}
		EXPECT_TRUE(gone.Wait());
		copy.join();
		// The next case's dialog is not this one on its way out.
		EXPECT_TRUE(NoDialogShows());
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(entry_names(fTarget), c.names);
		EXPECT_EQ(read_file(fTarget + "/clash"), c.contents);
		if (path_exists(fTarget + "/clash 2")) {
			EXPECT_EQ(read_file(fTarget + "/clash 2"), "new contents");
		}
	}
}

TEST_F(TFSContextTest, AWaitingQuestionEndsWhenItsWindowOrTheProgramGoes)
{
	// Closed by its close box, and cancelled while the program quits: the
	// waiting thread ends and the dialog goes, nothing copied.
	for (bool quitting : {false, true}) {
		SCOPED_TRACE(quitting);
		fresh_folder(fTarget);
		write_file(fSource + "/clash", "new contents");
		write_file(fTarget + "/clash", "old");
		test_wait::Latch gone;
		auto* context = new WatchedContext({ref_of(fSource + "/clash")}, gone);
		YDirectory target = directory(fTarget);
		ASSERT_EQ(context->CopyTo(target, true), Y_OK);
		FSDialogWindow* dialog = WaitForDialog();
		ASSERT_NE(dialog, nullptr);
		if (quitting)
			FSStatusWindow::AttemptToQuit();
		else
			YMessenger(dialog, dialog).SendMessage(Y_QUIT_REQUESTED);
		ASSERT_TRUE(gone.Wait());
		EXPECT_TRUE(NoDialogShows());
		EXPECT_EQ(read_file(fTarget + "/clash"), "old");
	}
}

TEST_F(TFSContextTest, WithoutQuestionsANameClashCancels)
{
	write_file(fSource + "/clash", "new contents");
	write_file(fTarget + "/clash", "old");
	test_wait::Latch gone;
	auto* context = new WatchedContext({ref_of(fSource + "/clash")}, gone);
	context->fQuestionsAllowed = false;
	YDirectory target = directory(fTarget);
	EXPECT_EQ(context->CopyTo(target, false), FSContext::kCancel);
	EXPECT_TRUE(gone.IsDone());
	EXPECT_EQ(read_file(fTarget + "/clash"), "old");
}

TEST_F(TFSContextTest, TheProgressWindowShowsOnlyForOperationsThatLast)
{
	// A tiny copy ends long before the window's delay.
	write_file(fSource + "/tiny", "tiny");
	int32 shown = FSStatusWindow::TimesShown();
	{
		test_wait::Latch gone;
		auto* context = new WatchedContext({ref_of(fSource + "/tiny")}, gone);
		YDirectory target = directory(fTarget);
		EXPECT_EQ(context->CopyTo(target, false), Y_OK);
		EXPECT_TRUE(gone.IsDone());
	}
	// A pulse of the window that has come after the copy ended.
	YMessenger window(FSStatusWindow::Get(), FSStatusWindow::Get());
	ASSERT_TRUE(layer_test::Settle(FSStatusWindow::Get()));
	EXPECT_EQ(FSStatusWindow::TimesShown(), shown);
	EXPECT_EQ(read_file(fTarget + "/tiny"), "tiny");

	// One held at its data shows the window and its view; the pause button
	// stops the bytes, a second click moves them again, Stop ends it and
	// the half-copied file is deleted when the user says so.
	write_pattern_file(fSource + "/large", 32 * 1024 * 1024);
	test_wait::Latch gone, start;
	auto* context = new WatchedContext({ref_of(fSource + "/large")}, gone);
	context->start = &start;
	YDirectory target = directory(fTarget);
	ASSERT_EQ(context->CopyTo(target, true), Y_OK);
	ASSERT_TRUE(WaitFor([&] {
		for (const FSStatusWindow::ViewState& view : FSStatusWindow::Views())
			if (view.context == context && view.shown)
				return true;
		return false;
	}));
	EXPECT_GT(FSStatusWindow::TimesShown(), shown);
	// The "Details" switch opens the times and speeds below the bar.
	float closed = FSStatusWindow::Views()[0].height;
	ASSERT_TRUE(FSStatusWindow::Get()->Lock());
	YView* details = FSStatusWindow::Get()->FindView("Details");
	FSStatusWindow::Get()->Unlock();
	ASSERT_NE(details, nullptr);
	Click(details, YPoint(3, 3));
	ASSERT_TRUE(WaitFor([&] {
		std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
		return views.size() == 1 && views[0].detailsShown && views[0].height > closed;
	}));
	YView* pause = nullptr;
	YView* stop = nullptr;
	ASSERT_TRUE(FSStatusWindow::Get()->Lock());
	pause = FSStatusWindow::Get()->FindView("pause");
	stop = FSStatusWindow::Get()->FindView("stop");
	FSStatusWindow::Get()->Unlock();
	ASSERT_NE(pause, nullptr);
	ASSERT_NE(stop, nullptr);
	Click(pause, YPoint(5, 5));
	ASSERT_TRUE(WaitFor([&] { return context->IsPauseRequested(); }));
	start.CountDown();
	ASSERT_TRUE(WaitFor([&] { return context->IsSuspended(); }));
	int64 held = context->bytes;
	ASSERT_LT(held, 32 * 1024 * 1024);
	ASSERT_TRUE(WaitFor([&] {
		std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
		return !views.empty() && strstr(views[0].barText.String(), "(Paused)") != nullptr;
	}));
	EXPECT_EQ(context->bytes, held);
	Click(stop, YPoint(5, 5));
	FSDialogWindow* dialog = WaitForDialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(dialog->Content().number, FSContext::kFileIncomplete);
	Answer(dialog, "Delete");
	ASSERT_TRUE(gone.Wait());
	EXPECT_FALSE(path_exists(fTarget + "/large"));
	EXPECT_TRUE(WaitFor([] { return FSStatusWindow::Get()->IsHidden(); }));
}

TEST_F(TFSContextTest, TheSkipButtonSkipsTheCountingAndTheTotalsAreThenUnsure)
{
	std::vector<entry_ref> refs = many_files(fSource, 3, 64 * 1024);
	test_wait::Latch gone, counted, start;
	auto* context = new WatchedContext(refs, gone);
	context->hold = &counted;
	context->start = &start;
	YDirectory target = directory(fTarget);
	ASSERT_EQ(context->CopyTo(target, true), Y_OK);
	ASSERT_TRUE(context->held.Wait());
	// While counting, the skip button works without modifiers (once the
	// window shows, the counting having lasted).
	auto skipEnabled = [&] {
		std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
		return views.size() == 1 && views[0].shown && views[0].skipEnabled;
	};
	ASSERT_TRUE(WaitFor(skipEnabled));
	YView* skip = nullptr;
	ASSERT_TRUE(FSStatusWindow::Get()->Lock());
	skip = FSStatusWindow::Get()->FindView("skip");
	FSStatusWindow::Get()->Unlock();
	ASSERT_NE(skip, nullptr);
	Click(skip, YPoint(5, 5));
	// The button's message is posted while the click is handled, after the
	// first marker: the second comes after it.
	ASSERT_TRUE(layer_test::Settle(FSStatusWindow::Get()));
	ASSERT_TRUE(layer_test::Settle(FSStatusWindow::Get()));
	counted.CountDown();
	// The copy goes on without totals: its count ends in " (?)", and the
	// skip button needs a modifier now.
	ASSERT_TRUE(context->copying.Wait());
	EXPECT_TRUE(WaitFor([&] {
		std::vector<FSStatusWindow::ViewState> views = FSStatusWindow::Views();
		return views.size() == 1 && !views[0].skipEnabled &&
		       strstr(views[0].trailingText.String(), " (?)") != nullptr;
	}));
	start.CountDown();
	ASSERT_TRUE(gone.Wait());
	EXPECT_EQ(entry_names(fTarget).size(), 3u);
}

TEST_F(TFSContextTest, TwoCopiesOntoOneDeviceRunOneAfterTheOther)
{
	write_pattern_file(fSource + "/first", 4 * 1024 * 1024, 1);
	write_pattern_file(fSource + "/second", 4 * 1024 * 1024, 2);
	test_wait::Latch firstGone, secondGone, start;
	auto* first = new WatchedContext({ref_of(fSource + "/first")}, firstGone);
	first->start = &start;
	YDirectory target = directory(fTarget);
	ASSERT_EQ(first->CopyTo(target, true), Y_OK);
	ASSERT_TRUE(first->copying.Wait());

	test_wait::Latch end;
	auto* second = new WatchedContext({ref_of(fSource + "/second")}, secondGone);
	second->end = &end;
	ASSERT_EQ(second->CopyTo(target, true), Y_OK);
	// The second waits for the first before it writes anything.
	ASSERT_TRUE(WaitFor([&] { return second->IsSuspended(); }));
	EXPECT_TRUE(second->IsAutoPaused());
	EXPECT_EQ(second->bytes, 0);
	EXPECT_FALSE(path_exists(fTarget + "/second"));
	start.CountDown();
	ASSERT_TRUE(firstGone.Wait());
	// The removal of the first has resumed the second.
	EXPECT_TRUE(second->ending.Wait());
	end.CountDown();
	ASSERT_TRUE(secondGone.Wait());
	EXPECT_TRUE(same_contents(fSource + "/first", fTarget + "/first"));
	EXPECT_TRUE(same_contents(fSource + "/second", fTarget + "/second"));
}

TEST_F(TFSContextTest, AnOperationNeverWaitsForOneStartedAfterIt)
{
	REQUIRE_OTHER_DEVICE();
	// A copy on another device runs first, so that the move below is not
	// the first listed. The move looks for others on its device only once it
	// knows of a few entries; a copy started meanwhile on the same device
	// waits for it, and the move, looking then, must not wait for the copy
	// in turn.
	std::string elsewhere = fresh_folder(other_device() + "/first");
	write_pattern_file(elsewhere + "/file", 1024 * 1024);
	fresh_folder(elsewhere + "/into");
	test_wait::Latch firstGone, firstStart;
	auto* first = new WatchedContext({ref_of(elsewhere + "/file")}, firstGone);
	first->start = &firstStart;
	YDirectory firstTarget = directory(elsewhere + "/into");
	ASSERT_EQ(first->CopyTo(firstTarget, true), Y_OK);
	ASSERT_TRUE(first->copying.Wait());

	std::vector<entry_ref> moved = many_files(fSource, 12, 1024);
	std::string other = fresh_folder(fRoot + "/other");
	write_pattern_file(other + "/copied", 1024 * 1024);
	fresh_folder(fTarget + "/moved");
	test_wait::Latch moveGone, copyGone, counted, end;
	auto* move = new WatchedContext(moved, moveGone);
	move->hold = &counted;
	move->holdWhen = [](WatchedContext& context) { return context.Info().mTotalItems > 10; };
	YDirectory moveTarget = directory(fTarget + "/moved");
	ASSERT_EQ(move->MoveTo(moveTarget, true), Y_OK);
	ASSERT_TRUE(move->held.Wait());

	auto* copy = new WatchedContext({ref_of(other + "/copied")}, copyGone);
	copy->end = &end;
	YDirectory copyTarget = directory(fTarget);
	ASSERT_EQ(copy->CopyTo(copyTarget, true), Y_OK);
	ASSERT_TRUE(WaitFor([&] { return copy->IsSuspended(); }));
	EXPECT_TRUE(copy->IsAutoPaused());
	counted.CountDown();
	// The move ends, and its removal lets the copy go on.
	ASSERT_TRUE(moveGone.Wait());
	EXPECT_EQ(entry_names(fTarget + "/moved").size(), 12u);
	EXPECT_TRUE(copy->ending.Wait());
	end.CountDown();
	ASSERT_TRUE(copyGone.Wait());
	EXPECT_TRUE(same_contents(other + "/copied", fTarget + "/copied"));
	firstStart.CountDown();
	ASSERT_TRUE(firstGone.Wait());
}

TEST_F(TFSContextTest, NewEntriesTakeThePoseLocationsInTurn)
{
	write_file(fSource + "/one", "1");
	write_file(fSource + "/two", "2");
	test_wait::Latch gone;
	auto* context = new WatchedContext({ref_of(fSource + "/one"), ref_of(fSource + "/two")}, gone);
	context->SetPoseLocations({YPoint(10, 20)});
	YDirectory target = directory(fTarget);
	ASSERT_EQ(context->CopyTo(target, false), Y_OK);
	YPoint point;
	YNode one((fTarget + "/one").c_str());
	YNode two((fTarget + "/two").c_str());
	ASSERT_TRUE(TFSContext::GetPoseLocation(one, point));
	EXPECT_EQ(point, YPoint(10, 20));
	EXPECT_FALSE(TFSContext::GetPoseLocation(two, point));
}

namespace {

// Keeps the messages meant for the application.
class RecordingHooks : public FileOpsHooks
{
public:
	void PostToApplication(const YMessage& message) const override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fMessages.push_back(message);
	}
	std::vector<YMessage> Messages() const
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMessages;
	}

private:
	mutable std::mutex fLock;
	mutable std::vector<YMessage> fMessages;
};

} // namespace

TEST_F(TFSContextTest, AVolumesRootIsUnmountedInsteadOfTrashedAndTrashedFoldersAreTold)
{
	RecordingHooks hooks;
	FileOpsHooks::Install(&hooks);
	// A hook's answer, as the engine meets it before trashing or deleting
	// an entry: the command it throws, or -1.
	auto about = [](const std::string& path) {
		TFSContext context;
		context.fQuestionsAllowed = false;
		YEntry entry(path.c_str());
		try {
			context.AboutToDeleteOrTrash(entry);
		} catch (int32 command) {
			return command;
		}
		return int32(-1);
	};
	// A plain folder goes on.
	EXPECT_EQ(about(fSource), -1);
	EXPECT_TRUE(hooks.Messages().empty());
	// The boot volume's root is refused: the question is asked until it
	// throws (here: no questions, so cancel).
	YVolume boot;
	YDirectory bootRoot;
	YEntry bootEntry;
	YPath bootPath;
	ASSERT_EQ(YVolumeRoster().GetBootVolume(&boot), Y_OK);
	ASSERT_EQ(boot.GetRootDirectory(&bootRoot), Y_OK);
	ASSERT_EQ(bootRoot.GetEntry(&bootEntry), Y_OK);
	ASSERT_EQ(bootEntry.GetPath(&bootPath), Y_OK);
	EXPECT_EQ(about(bootPath.Path()), FSContext::kCancel);
	EXPECT_TRUE(hooks.Messages().empty());
	// Another volume's root: the application is asked to unmount it, and
	// the root itself is skipped.
	if (!small_device().empty()) {
		EXPECT_EQ(about(small_device()), FSContext::kSkipEntry);
		std::vector<YMessage> messages = hooks.Messages();
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_EQ(messages[0].what, TFSContext::kUnmountVolume);
		struct stat st;
		ASSERT_EQ(stat(small_device().c_str(), &st), 0);
		int32 device = -1;
		EXPECT_EQ(messages[0].FindInt32("device_id", &device), Y_OK);
		EXPECT_EQ(device, int32(st.st_dev));
	}

	// A trashed folder: its node_ref as 12 raw bytes.
	{
		TFSContext context;
		node_ref folder;
		folder.device = 0x01020304;
		folder.node = 0x05060708090a0b0cll;
		context.DirectoryTrashed(folder);
	}
	std::vector<YMessage> messages = hooks.Messages();
	ASSERT_FALSE(messages.empty());
	const YMessage& closing = messages.back();
	EXPECT_EQ(closing.what, TFSContext::kCloseWindowsOfNode);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(closing.FindData("node_ref", Y_RAW_TYPE, &data, &size), Y_OK);
	ASSERT_EQ(size, 12);
	int32 device;
	int64 node;
	memcpy(&device, data, 4);
	memcpy(&node, static_cast<const char*>(data) + 4, 8);
	EXPECT_EQ(device, 0x01020304);
	EXPECT_EQ(node, 0x05060708090a0b0cll);
	FileOpsHooks::Install(nullptr);
}

TEST_F(TFSContextTest, TheSettingsFolderIsMadeOnceAndPrivate)
{
	YPath path;
	for (int32 round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		ASSERT_EQ(TFSContext::GetOrchardSettingsDir(path, true), Y_OK);
		struct stat st;
		ASSERT_EQ(stat(path.Path(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		EXPECT_STREQ(std::filesystem::path(path.Path()).filename().c_str(), "Orchard");
	}
}

TEST_F(TFSContextTest, APoseLocationIsKeptWithItsFoldersNode)
{
	write_file(fSource + "/placed", "p");
	YEntry entry((fSource + "/placed").c_str());
	ASSERT_EQ(TFSContext::SetPoseLocation(entry, YPoint(33, 44)), Y_OK);
	YNode node(&entry);
	YPoint point;
	ASSERT_TRUE(TFSContext::GetPoseLocation(node, point));
	EXPECT_EQ(point, YPoint(33, 44));
	// Written for no folder (-1): read as no location.
	ASSERT_EQ(TFSContext::SetPoseLocation(-1, node, YPoint(1, 2)), Y_OK);
	EXPECT_FALSE(TFSContext::GetPoseLocation(node, point));
}

TEST_F(TFSContextTest, EachOperationRunsOverTheContextsEntriesInBothForms)
{
	struct Case
	{
		const char* name;
		std::function<int32(TFSContext*, YDirectory&, bool)> start;
		std::vector<std::string> sourceAfter;
		std::vector<std::string> targetAfter;
	};
	const Case cases[] = {
	    {"move",
	     [](TFSContext* c, YDirectory& t, bool async) { return c->MoveTo(t, async); },
	     {},
	     {"a", "b"}},
	    {"link",
	     [](TFSContext* c, YDirectory& t, bool async) { return c->CreateLinkTo(t, true, async); },
	     {"a", "b"},
	     {"a", "b"}},
	    {"duplicate",
	     [](TFSContext* c, YDirectory&, bool async) { return c->Duplicate(async); },
	     {"a", "a copy", "b", "b copy"},
	     {}},
	    {"delete",
	     [](TFSContext* c, YDirectory&, bool async) { return c->Remove(false, async); },
	     {},
	     {}},
	};
	for (const Case& c : cases) {
		for (bool async : {false, true}) {
			SCOPED_TRACE(testing::Message() << c.name << (async ? " async" : ""));
			fresh_folder(fSource);
			fresh_folder(fTarget);
			write_file(fSource + "/a", "A");
			write_file(fSource + "/b", "B");
			test_wait::Latch gone;
			auto* context =
			    new WatchedContext({ref_of(fSource + "/a"), ref_of(fSource + "/b")}, gone);
			YDirectory target = directory(fTarget);
			EXPECT_EQ(c.start(context, target, async), Y_OK);
			ASSERT_TRUE(gone.Wait());
			EXPECT_EQ(entry_names(fSource), c.sourceAfter);
			EXPECT_EQ(entry_names(fTarget), c.targetAfter);
		}
	}
}

TEST_F(TFSContextTest, TrashingTellsTheApplicationOfVolumesAndFoldersAndRestoringBringsThemBack)
{
	REQUIRE_SMALL_DEVICE();
	RecordingHooks hooks;
	FileOpsHooks::Install(&hooks);
	fresh_folder(fSource + "/folder");
	write_file(fSource + "/file", "f");
	struct stat folder;
	ASSERT_EQ(stat((fSource + "/folder").c_str(), &folder), 0);
	std::vector<entry_ref> refs = {ref_of(fSource + "/folder"), ref_of(small_device()),
	                               ref_of(fSource + "/file")};
	test_wait::Latch gone;
	auto* context = new WatchedContext(refs, gone);
	EXPECT_EQ(context->MoveToTrash(false), Y_OK);
	EXPECT_TRUE(gone.IsDone());
	// The volume is asked to go, not trashed; the others are in the Trash.
	EXPECT_TRUE(std::filesystem::exists(small_device()));
	EXPECT_EQ(entry_names(fSource), std::vector<std::string>{});
	std::vector<std::string> trashed = entry_names(trash_of(test_home::Root()));
	EXPECT_NE(std::find(trashed.begin(), trashed.end(), "file"), trashed.end());
	EXPECT_NE(std::find(trashed.begin(), trashed.end(), "folder"), trashed.end());
	// In the order of the selection: the folder's windows are to close,
	// the volume is to go.
	std::vector<YMessage> messages = hooks.Messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0].what, TFSContext::kCloseWindowsOfNode);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(messages[0].FindData("node_ref", Y_RAW_TYPE, &data, &size), Y_OK);
	ASSERT_EQ(size, 12);
	int64 node = 0;
	memcpy(&node, static_cast<const char*>(data) + 4, 8);
	EXPECT_EQ(node, int64(folder.st_ino));
	int32 device = -1;
	EXPECT_EQ(messages[1].what, TFSContext::kUnmountVolume);
	EXPECT_EQ(messages[1].FindInt32("device_id", &device), Y_OK);
	struct stat small;
	ASSERT_EQ(stat(small_device().c_str(), &small), 0);
	EXPECT_EQ(device, int32(small.st_dev));
	FileOpsHooks::Install(nullptr);

	// Back from the Trash, asynchronously.
	test_wait::Latch back;
	auto* restoring = new WatchedContext({ref_of(trash_of(test_home::Root()) + "/file"),
	                                      ref_of(trash_of(test_home::Root()) + "/folder")},
	                                     back);
	EXPECT_EQ(restoring->RestoreFromTrash(true), Y_OK);
	ASSERT_TRUE(back.Wait());
	EXPECT_EQ(entry_names(fSource), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(TFSContextTest, DeletingAsksFirstInTheDialog)
{
	struct Case
	{
		const char* answer; // null: Stop
		bool deleted;
		int32 result;
	};
	for (const Case& c : {Case{"Delete", true, Y_OK}, Case{nullptr, false, FSContext::kCancel}}) {
		SCOPED_TRACE(c.answer != nullptr ? c.answer : "Stop");
		write_file(fSource + "/one", "1");
		test_wait::Latch gone;
		auto* context = new WatchedContext({ref_of(fSource + "/one")}, gone);
		int32 result = -1;
		std::thread remove([&] { result = context->Remove(true, false); });
		FSDialogWindow* dialog = WaitForDialog();
		ASSERT_NE(dialog, nullptr);
		ASSERT_TRUE(dialog->Lock());
		std::string text = dialog->Content().text.String();
		dialog->Unlock();
		EXPECT_NE(text.find("Are you sure you want to delete one?"), std::string::npos) << text;
		if (c.answer != nullptr)
			Answer(dialog, c.answer);
		else
			Click(dialog->FindView("CancelButton"), YPoint(5, 5));
		EXPECT_TRUE(gone.Wait());
		remove.join();
		EXPECT_TRUE(NoDialogShows());
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(path_exists(fSource + "/one"), !c.deleted);
	}
}
