// The cut and copied marks of poses in folder windows on the offscreen
// display, over a real folder, with the file clipboard's watcher running as
// in the program: cutting the selection marks its poses, a view opened later
// marks them as it makes them, and Escape clears the clipboard and every
// view's marks.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"

#include "fileops/ClipboardRefsWatcher.h"
#include "fileops/FSClipboard.h"

#include <map>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// The marks of a view's poses by name, and the view's flag.
std::map<std::string, uint32> Marks(const ShownView& shown, bool* flag = nullptr)
{
	std::map<std::string, uint32> marks;
	if (!shown.window->Lock())
		return marks;
	PoseList* poses = shown.view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++)
		marks[poses->ItemAt(i)->TargetModel()->EntryRef()->name] =
		    poses->ItemAt(i)->ClipboardMode();
	if (flag != nullptr)
		*flag = shown.view->HasPosesInClipboard();
	shown.window->Unlock();
	return marks;
}

TEST(PoseViewClipboardTest, CutPosesAreMarkedInEveryViewUntilEscapeClearsTheClipboard)
{
	FSClipboardClear();
	auto* watcher = new YClipboardRefsWatcher;
	watcher->Run();
	std::string folder = test_home::FreshFolder("clipboard-marks");
	for (const char* name : {"a", "b", "c"})
		WriteFile(folder + "/" + name, name);

	ShownView first = ShowPoseView(folder, kListMode);
	ASSERT_TRUE(first.window->Lock());
	PoseList* poses = first.view->CurrentPoseList();
	ASSERT_EQ(poses->CountItems(), 3);
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (strcmp(poses->ItemAt(i)->TargetModel()->EntryRef()->name, "c") != 0)
			first.view->AddPoseToSelection(poses->ItemAt(i), i);
	}
	EXPECT_EQ(first.view->ClipSelection(kClipboardCut, true), 2);
	first.window->Unlock();

	const std::map<std::string, uint32> cut{{"a", kClipboardCut}, {"b", kClipboardCut}, {"c", 0}};
	bool flag = false;
	EXPECT_TRUE(WaitFor([&] { return Marks(first, &flag) == cut && flag; }));

	// A view made later marks the poses of clipped files as it makes them.
	ShownView second = ShowPoseView(folder, kIconMode);
	EXPECT_EQ(Marks(second, &flag), cut);
	EXPECT_TRUE(flag);

	TypeKey(first.window, "\x1b");
	EXPECT_TRUE(WaitFor([&] { return !FSClipboardHasRefs(); }));
	const std::map<std::string, uint32> none{{"a", 0}, {"b", 0}, {"c", 0}};
	for (const ShownView* shown : {&first, &second}) {
		EXPECT_TRUE(WaitFor([&] { return Marks(*shown, &flag) == none && !flag; }));
	}

	EXPECT_TRUE(Close(second.window));
	EXPECT_TRUE(Close(first.window));
	watcher->Lock();
	watcher->Quit();
	EXPECT_TRUE(WaitFor([] { return YClipboardRefsWatcher::Current() == nullptr; }));
}

} // namespace
