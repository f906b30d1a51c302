#include "shell/ContainerWindow.h"

#include "fileops/FSContext.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "shell/Orchard.h"

#include "app/Application.h"
#include "app/Message.h"
#include "app/MessageFilter.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuBar.h"
#include "interface/PopUpMenu.h"
#include "interface/Screen.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "support/Errors.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace YPrivate {

namespace {

// The rectangle of the next new window, shared by every window thread.
std::mutex sNewWindowRectLock;
YRect sNewWindowRect = kInitialNewWindowRect;

// The feel the desktop window passes.
constexpr window_feel kDesktopWindowFeel = window_feel(1024);

} // namespace

// ---- The next window's rectangle ----

YRect YContainerWindow::InitialWindowRect(window_feel feel)
{
	std::lock_guard<std::mutex> hold(sNewWindowRectLock);
	YRect rect = sNewWindowRect;
	if (feel == kDesktopWindowFeel)
		rect.OffsetTo(0, 0);
	return rect;
}

YRect YContainerWindow::NextNewWindowRect()
{
	std::lock_guard<std::mutex> hold(sNewWindowRectLock);
	YRect rect = sNewWindowRect;
	sNewWindowRect.OffsetBy(kWindowStaggerBy, kWindowStaggerBy);
	return rect;
}

// ---- Making ----

YContainerWindow::YContainerWindow(LockingList<YWindow>* windowList, uint32 containerWindowFlags,
                                   window_look look, window_feel feel, uint32 windowFlags,
                                   uint32 workspaces)
    : YWindow(InitialWindowRect(feel), "OrchardWindow", look, feel, windowFlags, workspaces),
      fPoseView(nullptr), fWindowList(windowList), fContainerWindowFlags(containerWindowFlags),
      fIsTrash(false), fInTrash(false), fIsPrinters(false), fIsDevDir(false),
      fStateNeedsSaving(false), fSaveStateIsEnabled(true), fSavedZoomRect(0, 0, -1, -1)
{
	InitIconPreloader();
	SetSizeLimits(kMinimumWindowSize, kMaximumWindowSize, kMinimumWindowSize, kMaximumWindowSize);
	if (fWindowList != nullptr)
		fWindowList->AddItem(this);
	AddCommonFilter(new YMessageFilter(Y_MOUSE_DOWN, ActivateWindowFilter));
	_StartWatchingNotices(true);
	Run();
}

YContainerWindow::~YContainerWindow()
{
	_DeleteLooseMenuItems();
}

filter_result YContainerWindow::ActivateWindowFilter(YMessage*, YHandler** target, YMessageFilter*)
{
	// A click on any view but the pose view (which activates its window
	// itself) brings the window forward.
	YView* view = dynamic_cast<YView*>(*target);
	if (view != nullptr && dynamic_cast<YPoseView*>(view) == nullptr && view->Window() != nullptr)
		view->Window()->Activate();
	return Y_DISPATCH_MESSAGE;
}

void YContainerWindow::UpdateIfTrash(Model* model)
{
	if (model == nullptr)
		return;
	YEntry entry(model->EntryRef());
	if (entry.InitCheck() != Y_OK)
		return;
	fIsTrash = fs::FSContext::IsTrashDir(entry);
	fInTrash = fs::FSContext::IsInTrash(entry);
	fIsPrinters = fs::FSContext::IsPrintersDir(entry);
	fIsDevDir = fs::FSContext::IsDevDir(entry);
}

YPoseView* YContainerWindow::NewPoseView(Model* model, YRect frame, uint32 viewMode)
{
	return new YPoseView(model, frame, viewMode, Y_FOLLOW_ALL);
}

void YContainerWindow::CreatePoseView(Model* model)
{
	UpdateIfTrash(model);
	YRect frame = Bounds();
	// Room for the scroll bars at the right and the bottom.
	// FIXME: the navigator above and the folder-tree pane at the left come
	// with them.
	frame.right -= kScrollBarThickness;
	frame.bottom -= kScrollBarThickness;
	// Every window starts in list mode; its stored state may change that.
	fPoseView = NewPoseView(model, frame, kListMode);
	AddChild(fPoseView);
}

Model* YContainerWindow::TargetModel() const
{
	return fPoseView != nullptr ? fPoseView->TargetModel() : nullptr;
}

// ---- Setting up ----

void YContainerWindow::Init(const YMessage* state)
{
	if (fPoseView == nullptr)
		return;
	if (NeedsDefaultStateSetup())
		SetUpDefaultState();
	if (ShouldAddMenus()) {
		fMenuBar = new YMenuBar(YRect(0, 0, Bounds().right, 1), "MenuBar");
		AddMenus();
		AddChild(fMenuBar);
		// The pose view starts below the bar.
		float below = fMenuBar->Frame().bottom + 1;
		fPoseView->MoveBy(0, below);
		fPoseView->ResizeBy(0, -below);
	} else {
		AddShortcuts();
	}
	AddContextMenus();
	// The shortcuts of every folder window, with a menu bar or without.
	AddShortcut('T', Y_SHIFT_KEY | Y_COMMAND_KEY, new YMessage('Tdel'), fPoseView);
	AddShortcut('K', Y_SHIFT_KEY | Y_COMMAND_KEY, new YMessage('Tcla'), fPoseView);
	AddShortcut('Q', Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY,
	            new YMessage('Tqit'), this);
	AddShortcut(Y_DOWN_ARROW, Y_COMMAND_KEY, new YMessage('Tosl'), fPoseView);
	if (ShouldAddScrollBars())
		fPoseView->AddScrollBars();
	SetSingleWindowBrowseShortcuts(OrchardSettings().SingleWindowBrowse());
	if (state != nullptr)
		RestoreState(*state);
	else
		RestoreState();
	UpdateTitle();
	CheckScreenIntersect();
	if ((fContainerWindowFlags & kIsHidden) != 0)
		Minimize(true);
	Show();
}

void YContainerWindow::UpdateTitle()
{
	Model* model = TargetModel();
	if (model == nullptr)
		return;
	const char* name = model->Name();
	if (OrchardSettings().ShowFullPathInTitleBar() || name == nullptr || name[0] == '\0') {
		YPath path;
		model->GetPath(&path);
		if (path.InitCheck() == Y_OK) {
			SetTitle(path.Path());
			return;
		}
	}
	SetTitle(name != nullptr ? name : "");
	// FIXME: the navigator is told the location once it exists.
}

void YContainerWindow::CheckScreenIntersect()
{
	YRect screenFrame = YScreen(this).Frame();
	{
		std::lock_guard<std::mutex> hold(sNewWindowRectLock);
		if (sNewWindowRect.top + 20 > screenFrame.bottom ||
		    sNewWindowRect.left + 20 > screenFrame.right)
			sNewWindowRect.OffsetTo(kInitialNewWindowRect.LeftTop());
	}
	if (!Frame().Intersects(screenFrame))
		MoveTo(InitialWindowRect(Feel()).LeftTop());
}

// ---- Sizing ----

void YContainerWindow::ResizeToFit()
{
	if (fPoseView == nullptr)
		return;
	YRect usable = YScreen(this).Frame().InsetByCopy(5, 5);
	usable.top += 15;
	YRect frame = Frame();
	// The top-left corner into the usable area, the size kept.
	frame.OffsetTo(std::clamp(frame.left, usable.left, std::max(usable.left, usable.right)),
	               std::clamp(frame.top, usable.top, std::max(usable.top, usable.bottom)));
	// FIXME: the menu bar's height and the navigator's come with them.
	float menuHeight = 0;
	YRect extent = fPoseView->Extent();
	frame.right = frame.left + extent.Width() + kScrollBarThickness + 1;
	frame.bottom = frame.top + extent.Height() + kScrollBarThickness + 1 + menuHeight;
	if (fPoseView->ViewMode() == kListMode)
		frame.bottom += 17;
	Model* model = TargetModel();
	if (model == nullptr)
		frame.bottom += 60;
	else if (model->IsQuery())
		frame.bottom += 15;
	frame = frame & usable;
	ResizeTo(frame.Width(), frame.Height());
	MoveTo(frame.LeftTop());
	// FIXME: the scroll bars are detached meanwhile once the view has its own.
	fPoseView->ScrollTo(extent.LeftTop());
	fPoseView->UpdateScrollRange();
}

void YContainerWindow::Zoom(YPoint, float, float)
{
	YRect before = fSavedZoomRect;
	fSavedZoomRect = Frame();
	ResizeToFit();
	// Already fitted: back to the size before the last fit.
	if (Frame() == fSavedZoomRect && before.IsValid())
		ResizeTo(before.Width(), before.Height());
}

void YContainerWindow::Minimize(bool minimize)
{
	if (minimize && (modifiers() & Y_OPTION_KEY) != 0) {
		do_minimize_team(YRect(), getpid(), true);
		return;
	}
	YWindow::Minimize(minimize);
}

// ---- Look-ups ----

bool YContainerWindow::IsShowing(const node_ref* node) const
{
	return fPoseView != nullptr && fPoseView->Represents(node);
}

bool YContainerWindow::IsShowing(const entry_ref* ref) const
{
	return fPoseView != nullptr && fPoseView->Represents(ref);
}

// ---- Messages ----

void YContainerWindow::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case kRestoreState: {
		YMessage state;
		if (message->FindMessage("state", &state) == Y_OK)
			Init(&state);
		else
			Init();
		break;
	}
	case kCloseWindowAndChildren:
		if (QuitRequested())
			Quit();
		break;
	default:
		if (!HandleCommand(message))
			YWindow::MessageReceived(message);
		break;
	}
}

void YContainerWindow::FrameMoved(YPoint)
{
	fStateNeedsSaving = true;
}

void YContainerWindow::FrameResized(float, float)
{
	if (fPoseView != nullptr) {
		fPoseView->UpdateScrollRange();
		fPoseView->ResetPosePlacementHint();
	}
	fStateNeedsSaving = true;
}

void YContainerWindow::WorkspacesChanged(uint32, uint32)
{
	fStateNeedsSaving = true;
}

// ---- Closing ----

bool YContainerWindow::QuitRequested()
{
	// Control held on the close asks for every folder window to close.
	int32 modifiers = 0;
	YMessage* current = CurrentMessage();
	if (current != nullptr && current->FindInt32("modifiers", &modifiers) == Y_OK &&
	    (modifiers & Y_CONTROL_KEY) != 0)
		oz_app_messenger.SendMessage(kCloseAllWindows);
	Hide();
	return true;
}

void YContainerWindow::Quit()
{
	// Out of the list first, so that no walk over the windows finds it any
	// more. The list's lock is never given up by a living application, so the
	// removal is never skipped: a window deleted while listed would be found
	// by the next walk.
	bool listBecameEmpty = false;
	if (fWindowList != nullptr && fWindowList->Lock()) {
		fWindowList->RemoveItem(this, false);
		listBecameEmpty = fWindowList->CountItems() == 0;
		fWindowList->Unlock();
	}
	if (StateNeedsSaving())
		SaveState(true);
	// The pose view and the window stop watching the application's notices
	// before the application is asked to quit: that locks the application,
	// while a quitting application locks every window, this one among them.
	if (fPoseView != nullptr) {
		RemoveChild(fPoseView);
		delete fPoseView;
		fPoseView = nullptr;
	}
	_StartWatchingNotices(false);
	if (listBecameEmpty)
		oz_app_messenger.SendMessage(kCloseWindowAndChildren);
	YWindow::Quit();
}

} // namespace YPrivate
