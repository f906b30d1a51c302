// Windows: construction, the native window's style and place, showing, the
// size limits, shortcuts, updates and pulses. The display hook that lets
// YApplication::Run keep Qt on the main thread, and set the application's
// cursor, is made here (the kit's start installs it).
#include "interface/Window.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/AppDefs.h"
#include "app/DisplayHook.h"
#include "app/Message.h"
#include "app/MessageRunner.h"
#include "display/Display.h"
#include "display/NativeWindow.h"
#include "interface/Button.h"
#include "interface/Cursor.h"
#include "interface/DragSession.h"
#include "interface/ReplicantArchive.h"
#include "interface/Screen.h"
#include "interface/ViewPrivate.h"
#include "interface/WindowDirectory.h"
#include "interface/WindowHost.h"
#include "interface/WindowPrivate.h"
#include "interface/Workspaces.h"

using interface_private::WindowDirectory;

namespace {

void RunDisplay()
{
	display::Run();
}

void QuitDisplay()
{
	display::Quit();
}

void StartDisplay()
{
	display::Start();
}

// A null cursor means the caller handed over raw cursor data instead; a temporary YCursor wraps it
// just long enough for its image to be taken.
void SetApplicationCursor(const YCursor* cursor, const void* cursorData, bool sync)
{
	if (cursor != nullptr)
		display::SetApplicationCursor(cursor->Image(), sync);
	else
		display::SetApplicationCursor(YCursor(cursorData).Image(), sync);
}

// The hook is installed by address, so the table needs static storage. Its entries are positional
// and must keep the order of YDisplayHook's fields.
const YDisplayHook kDisplayHook = {RunDisplay, QuitDisplay, StartDisplay, SetApplicationCursor,
                                   interface_private::WaitForQuitWindowThreads};

// Every target is sent its own copy, and the result of a send is ignored, so a window that cannot
// take the message does not keep the rest from getting it.
void TellEveryWindow(const YMessage& message)
{
	for (const YMessenger& target : WindowDirectory::LocalTargets()) {
		YMessage copy(message);
		target.SendMessage(&copy, static_cast<YHandler*>(nullptr), 0);
	}
}

void WorkspaceSwitched(int32 previous, int32 current)
{
	YMessage message(interface_private::kWorkspaceSwitchMessage);
	message.AddInt32("previous", previous);
	message.AddInt32("current", current);
	TellEveryWindow(message);
}

void ScreenChanged(const display::IntRect& frame)
{
	YMessage message(Y_SCREEN_CHANGED);
	message.AddRect("frame", YRect(frame.left, frame.top, frame.right, frame.bottom));
	message.AddInt32("mode", int32(YScreen().ColorSpace()));
	TellEveryWindow(message);
}

// Rounds the corner and the size separately, so that the size does not depend on where the frame
// lies: left 10.4 and right 20.6 give left 10, width 10 and right 20, where rounding each edge
// would give 21. A negative size becomes 0.
YRect WholePixels(YRect frame)
{
	float left = std::round(frame.left), top = std::round(frame.top);
	float width = std::max(0.0f, std::round(frame.Width()));
	float height = std::max(0.0f, std::round(frame.Height()));
	return YRect(left, top, left + width, top + height);
}

// The casts cut fractions off, so the frame must already be whole; MoveTo and ResizeTo see to that
// with WholePixels before _ApplyFrame gets here.
display::IntRect ToIntRect(const YRect& frame)
{
	return display::IntRect{int32(frame.left), int32(frame.top), int32(frame.right),
	                        int32(frame.bottom)};
}

// The feel is preset to normal and only the modal and floating types replace it. Untyped and
// unknown types end up as titled windows.
void LookAndFeelOf(window_type type, window_look* look, window_feel* feel)
{
	*feel = Y_NORMAL_WINDOW_FEEL;
	switch (type) {
	case Y_DOCUMENT_WINDOW:
		*look = Y_DOCUMENT_WINDOW_LOOK;
		break;
	case Y_MODAL_WINDOW:
		*look = Y_MODAL_WINDOW_LOOK;
		*feel = Y_MODAL_APP_WINDOW_FEEL;
		break;
	case Y_FLOATING_WINDOW:
		*look = Y_FLOATING_WINDOW_LOOK;
		*feel = Y_FLOATING_APP_WINDOW_FEEL;
		break;
	case Y_BORDERED_WINDOW:
		*look = Y_BORDERED_WINDOW_LOOK;
		break;
	case Y_TITLED_WINDOW:
	case Y_UNTYPED_WINDOW:
	default:
		*look = Y_TITLED_WINDOW_LOOK;
		break;
	}
}

bool IsModal(window_feel feel)
{
	return feel == Y_MODAL_APP_WINDOW_FEEL || feel == Y_MODAL_SUBSET_WINDOW_FEEL ||
	       feel == Y_MODAL_ALL_WINDOW_FEEL;
}

bool IsFloating(window_feel feel)
{
	return feel == Y_FLOATING_APP_WINDOW_FEEL || feel == Y_FLOATING_SUBSET_WINDOW_FEEL ||
	       feel == Y_FLOATING_ALL_WINDOW_FEEL;
}

} // namespace

void interface_private::InstallWindowHooks()
{
	set_display_hook(&kDisplayHook);
	interface_private::set_workspace_listener(WorkspaceSwitched);
	display::SetScreenChangedHook(ScreenChanged);
}

// Y_OK says that the messages were sent, not that the windows have changed yet. A team without
// listed windows gives Y_BAD_TEAM_ID, even if the team itself exists.
status_t do_minimize_team(YRect zoomRect, team_id team, bool minimize)
{
	Y_UNUSED(zoomRect);
	std::vector<YMessenger> targets = WindowDirectory::TeamTargets(team);
	if (targets.empty())
		return Y_BAD_TEAM_ID;
	for (const YMessenger& target : targets) {
		YMessage message(Y_MINIMIZE);
		message.AddBool("minimize", minimize);
		target.SendMessage(&message, static_cast<YHandler*>(nullptr), 0);
	}
	return Y_OK;
}

namespace interface_private {

display::WindowStyle StyleFor(window_look look, window_feel feel, uint32 flags)
{
	display::WindowStyle style;
	bool desktop = look == Y_DESKTOP_WINDOW_LOOK || feel == Y_DESKTOP_WINDOW_FEEL;
	style.titled = !desktop && look != Y_BORDERED_WINDOW_LOOK && look != Y_NO_BORDER_WINDOW_LOOK;
	style.closable = (flags & Y_NOT_CLOSABLE) == 0;
	style.minimizable = (flags & Y_NOT_MINIMIZABLE) == 0 && !IsModal(feel) && !desktop;
	style.zoomable = (flags & Y_NOT_ZOOMABLE) == 0;
	// Only both one-way flags together make the frame fixed. With just one of them the window
	// stays resizable here, and _UpdateSizeLimits holds the other side still through equal minimum
	// and maximum sizes.
	style.resizable =
	    (flags & Y_NOT_RESIZABLE) == 0 && (flags & (Y_NOT_H_RESIZABLE | Y_NOT_V_RESIZABLE)) !=
	                                          (Y_NOT_H_RESIZABLE | Y_NOT_V_RESIZABLE);
	style.tool = look == Y_FLOATING_WINDOW_LOOK || IsFloating(feel);
	// Only the feels that reach over all applications stay on top natively; the app and subset
	// feels are just ranked higher by LevelFor.
	style.stayOnTop = feel == Y_FLOATING_ALL_WINDOW_FEEL || feel == Y_MODAL_ALL_WINDOW_FEEL;
	style.stayOnBottom = desktop;
	style.modal = IsModal(feel);
	style.acceptsFocus = (flags & Y_AVOID_FOCUS) == 0;
	return style;
}

// The rank given to the window directory: 0 for desktop windows, 1 for ordinary ones, 2 for
// floating and modal ones. The desktop test comes first, so a desktop look wins over a floating
// feel.
int32 LevelFor(window_look look, window_feel feel)
{
	if (look == Y_DESKTOP_WINDOW_LOOK || feel == Y_DESKTOP_WINDOW_FEEL)
		return 0;
	if (IsFloating(feel) || IsModal(feel))
		return 2;
	return 1;
}

namespace {

// The threads of the windows that have quit, until they are waited for or
// seen to have ended. Never destroyed: windows may quit while the process exits.
struct QuitWindowThreads
{
	std::mutex lock;
	std::vector<thread_id> threads;
};

QuitWindowThreads& QuitThreads()
{
	static QuitWindowThreads* threads = new QuitWindowThreads;
	return *threads;
}

// Each call first drops the threads that have ended, so the list does not grow with every window
// ever closed. A negative id names no thread and is not listed.
void NoteQuitWindowThread(thread_id thread)
{
	if (thread < 0)
		return;
	QuitWindowThreads& quit = QuitThreads();
	std::lock_guard<std::mutex> hold(quit.lock);
	thread_info info;
	std::erase_if(quit.threads,
	              [&](thread_id listed) { return get_thread_info(listed, &info) != Y_OK; });
	if (std::find(quit.threads.begin(), quit.threads.end(), thread) == quit.threads.end())
		quit.threads.push_back(thread);
}

} // namespace

// Takes the list under the lock but waits without it: a window thread being waited for may itself
// call NoteQuitWindowThread, and would block on a lock held here. A thread noted after the swap
// goes into the emptied list and is left to a later call.
void WaitForQuitWindowThreads()
{
	std::vector<thread_id> threads;
	{
		QuitWindowThreads& quit = QuitThreads();
		std::lock_guard<std::mutex> hold(quit.lock);
		threads.swap(quit.threads);
	}
	for (thread_id thread : threads) {
		// A thread that waited for itself would never return.
		if (thread != find_thread(nullptr))
			wait_for_thread(thread, nullptr);
	}
}

} // namespace interface_private

YWindow::YWindow(YRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
    : YLooper(title)
{
	window_look look;
	window_feel feel;
	LookAndFeelOf(type, &look, &feel);
	_Init(frame, title, look, feel, flags, workspaces);
	// Has to follow _Init, which sets the type to untyped.
	fType = type;
}

YWindow::YWindow(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspaces)
    : YLooper(title)
{
	_Init(frame, title, look, feel, flags, workspaces);
}

// Shared by both constructors. The plain fields are set before the host is made, because the host
// is built from the frame, title, look, feel and flags.
void YWindow::_Init(YRect frame, const char* title, window_look look, window_feel feel,
                    uint32 flags, uint32 workspaces)
{
	MarkAsWindow();
	interface_private::require_interface_kit("YWindow");
	display::Start();

	fTitle = title != nullptr ? title : "";
	fType = Y_UNTYPED_WINDOW;
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	// The current workspace is resolved to a fixed mask right away: on workspace 2 it becomes 1 <<
	// 2, which is 4. The window therefore stays on that workspace when the user later switches.
	fWorkspaces = workspaces == Y_CURRENT_WORKSPACE ? 1u << current_workspace() : workspaces;
	fFrame = WholePixels(frame);
	fZoomedFrom = YRect();
	fMinWidth = 0;
	fMinHeight = 0;
	fMaxWidth = 32768;
	fMaxHeight = 32768;
	fZoomMaxWidth = 32768;
	fZoomMaxHeight = 32768;
	// A new window counts as hidden once, so the first Show brings the count to 0.
	fHiddenCount = 1;
	fMinimized = false;
	fActive = false;
	fStarted = false;
	fUpdatesDisabled = 0;
	fPulseRate = 500000;
	fDefaultButton = nullptr;
	fKeyMenuBar = nullptr;
	fDefaultButtonView = nullptr;
	fMouse = std::make_unique<MouseTracking>();
	fHost = std::make_unique<interface_private::WindowHost>(
	    this, fFrame, fTitle, interface_private::StyleFor(look, feel, flags));
	WindowDirectory::Add(this, YMessenger(this, this));
	interface_private::InstallInputTargetFilter(this);
	// Goes through fHost, so it can only run once the host exists.
	_UpdateSizeLimits();
}

YWindow::~YWindow()
{
	interface_private::DragSession::Cancel(this);
	// Leaves the directory before its views go, so that target lists gathered from here on no
	// longer include a window being torn down.
	WindowDirectory::Remove(this);
	fPulseRunner.reset();
	// The views go while the window is whole: their hooks may still draw or
	// ask the window (a view commits its edits when it is detached).
	if (fHost != nullptr)
		fHost->DestroyTree();
	fHost.reset();
}

thread_id YWindow::Run()
{
	// Set up first: once its thread runs, the window is that thread's.
	fStarted = true;
	if (fPulseRate > 0 && fPulseRunner == nullptr) {
		YMessage pulse(Y_PULSE);
		fPulseRunner = std::make_unique<YMessageRunner>(YMessenger(this, this), &pulse, fPulseRate);
	}
	thread_id thread = YLooper::Run();
	// Without a thread nobody would take the pulses.
	if (thread < 0)
		fPulseRunner.reset();
	return thread;
}

void YWindow::Quit()
{
	if (!IsLocked())
		Lock();
	// Hides the native window directly and leaves fHiddenCount alone. That is why the directory is
	// then told "not shown" explicitly, instead of through _Publish, which would work it out from
	// the count.
	fHost->Native().Hide();
	interface_private::DragSession::Cancel(this);
	// Listed until it is gone, no longer shown.
	WindowDirectory::Update(this, fFrame, false, interface_private::LevelFor(fLook, fFeel));
	fPulseRunner.reset();
	// Noted while Thread() can still be asked. YLooper::Quit stays the last step, as nothing here
	// may rely on the window after it.
	interface_private::NoteQuitWindowThread(Thread());
	YLooper::Quit();
}

// ---- Views ---------------------------------------------------------------------------

void YWindow::AddChild(YView* child, YView* before)
{
	fHost->TopView()->AddChild(child, before);
}

bool YWindow::RemoveChild(YView* child)
{
	return fHost->TopView()->RemoveChild(child);
}

int32 YWindow::CountChildren() const
{
	return fHost->TopView()->CountChildren();
}

YView* YWindow::ChildAt(int32 index) const
{
	return fHost->TopView()->ChildAt(index);
}

// Asks the top view's children rather than the top view, so that the internal root is never handed
// out, even when its own name is searched for. The first child with a match wins.
YView* YWindow::FindView(const char* name) const
{
	YView* top = fHost->TopView();
	for (int32 i = 0; i < top->CountChildren(); i++) {
		if (YView* found = top->ChildAt(i)->FindView(name))
			return found;
	}
	return nullptr;
}

// Takes a point in window coordinates and goes down one level per round until no child contains
// it. With a child at (10, 10), the point (15, 12) is tested as it is against the root's children,
// then as (5, 2) against that child's own. The root is never returned: a point over no child gives
// null.
YView* YWindow::FindView(YPoint point) const
{
	YView* view = fHost->TopView();
	YView* found = nullptr;
	while (true) {
		YView* deeper = nullptr;
		YPoint local = point - view->_DeviceOffset();
		// Later children are drawn over earlier ones, so the search runs backwards to find the
		// uppermost first.
		for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
			YView* child = view->ChildAt(i);
			// The parent's bounds count too: a part of a child that sticks out of its parent
			// cannot be hit.
			if (child->fHidden == 0 && child->Frame().Contains(local) &&
			    view->Bounds().Contains(local)) {
				deeper = child;
				break;
			}
		}
		if (deeper == nullptr)
			return found;
		found = view = deeper;
	}
}

YView* YWindow::CurrentFocus() const
{
	return fHost->Focus();
}

YView* YWindow::LastMouseMovedView() const
{
	return fMouse->under;
}

// ---- Appearance and place ---------------------------------------------------------------

void YWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	// The constructors name the looper after the title, and this keeps the two the same.
	SetName(fTitle.c_str());
	fHost->Native().SetTitle(fTitle);
}

// The pointer belongs to fTitle and is good only until the title changes or the window goes.
const char* YWindow::Title() const
{
	return fTitle.c_str();
}

YRect YWindow::Frame() const
{
	return fFrame;
}

YRect YWindow::Bounds() const
{
	return fFrame.OffsetToCopy(0, 0);
}

void YWindow::MoveTo(YPoint where)
{
	_ApplyFrame(WholePixels(fFrame.OffsetToCopy(where)), false);
}

void YWindow::MoveTo(float x, float y)
{
	MoveTo(YPoint(x, y));
}

void YWindow::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.LeftTop() + YPoint(dx, dy));
}

void YWindow::ResizeTo(float width, float height)
{
	// The inner max keeps the upper limit from falling below the lower one, for which std::clamp
	// has no defined result.
	width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
	_ApplyFrame(
	    WholePixels(YRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height)),
	    false);
}

void YWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

// Every change of the frame passes here, whether code asked for it or the native window reports
// it. An unchanged frame ends at once, so a report of what is already known causes no further
// work.
void YWindow::_ApplyFrame(YRect frame, bool fromNative)
{
	YRect old = fFrame;
	if (frame == old)
		return;
	fFrame = frame;
	bool moved = old.LeftTop() != frame.LeftTop();
	bool resized = old.Width() != frame.Width() || old.Height() != frame.Height();
	if (!fromNative) {
		// The client hears of the frame before the native window is told to take it, so that it is
		// prepared even if the native window answers immediately.
		fHost->Client().Expect(frame);
		fHost->Native().SetFrame(ToIntRect(frame));
	}
	// A rectangle's width is the distance between its outer pixels, so a width of 99 covers 100
	// pixels.
	if (resized)
		fHost->Resize(frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);
	// Published for both directions, since the directory must know the place of a window the user
	// moved as well.
	_Publish();
	if (fromNative)
		return;
	// The hooks run as they would for a change the user made.
	if (moved) {
		// Posted instead of calling the hook, so MoveTo returns without waiting for it. The
		// "oz:echo" mark tells this message from one that reports a native change.
		YMessage message(Y_WINDOW_MOVED);
		message.AddPoint("where", frame.LeftTop());
		message.AddBool("oz:echo", true);
		PostMessage(&message);
	}
	if (resized) {
		YMessage message(Y_WINDOW_RESIZED);
		message.AddFloat("width", frame.Width());
		message.AddFloat("height", frame.Height());
		message.AddBool("oz:echo", true);
		PostMessage(&message);
	}
}

// Negative minimums become 0 and a maximum below its minimum is raised to it, so limits of 200 and
// 100 give exactly 200. This keeps the ranges valid for the clamps below.
void YWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = std::max(minWidth, 0.0f);
	fMaxWidth = std::max(maxWidth, fMinWidth);
	fMinHeight = std::max(minHeight, 0.0f);
	fMaxHeight = std::max(maxHeight, fMinHeight);
	// The native limits change first, so that the resize below is not held to the old ones.
	_UpdateSizeLimits();
	float width = std::clamp(fFrame.Width(), fMinWidth, fMaxWidth);
	float height = std::clamp(fFrame.Height(), fMinHeight, fMaxHeight);
	if (width != fFrame.Width() || height != fFrame.Height())
		ResizeTo(width, height);
}

void YWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

// Only stored: the limits take effect at the next Zoom, and the present frame is left as it is.
void YWindow::SetZoomLimits(float maxWidth, float maxHeight)
{
	fZoomMaxWidth = maxWidth;
	fZoomMaxHeight = maxHeight;
}

void YWindow::_UpdateSizeLimits()
{
	// Flags that forbid resizing one way pin that side.
	float minWidth = fMinWidth, maxWidth = fMaxWidth;
	float minHeight = fMinHeight, maxHeight = fMaxHeight;
	if (fFlags & Y_NOT_H_RESIZABLE)
		minWidth = maxWidth = fFrame.Width();
	if (fFlags & Y_NOT_V_RESIZABLE)
		minHeight = maxHeight = fFrame.Height();
	// Turns a size into a pixel count, one more than the distance: 199 becomes 200. The cap makes
	// the default limit of 32768 come out as 32768 pixels and keeps large values within the range
	// of the cast.
	auto pixels = [](float size) { return int32(std::min(size, 32767.0f)) + 1; };
	fHost->Native().SetSizeLimits(pixels(minWidth), pixels(maxWidth), pixels(minHeight),
	                              pixels(maxHeight));
}

void YWindow::ConvertToScreen(YPoint* point) const
{
	*point += fFrame.LeftTop();
}

YPoint YWindow::ConvertToScreen(YPoint point) const
{
	return point + fFrame.LeftTop();
}

void YWindow::ConvertFromScreen(YPoint* point) const
{
	*point -= fFrame.LeftTop();
}

YPoint YWindow::ConvertFromScreen(YPoint point) const
{
	return point - fFrame.LeftTop();
}

void YWindow::ConvertToScreen(YRect* rect) const
{
	rect->OffsetBy(fFrame.LeftTop());
}

YRect YWindow::ConvertToScreen(YRect rect) const
{
	return rect.OffsetByCopy(fFrame.LeftTop());
}

void YWindow::ConvertFromScreen(YRect* rect) const
{
	rect->OffsetBy(-fFrame.left, -fFrame.top);
}

YRect YWindow::ConvertFromScreen(YRect rect) const
{
	return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

window_type YWindow::Type() const
{
	return fType;
}

status_t YWindow::SetType(window_type type)
{
	window_look look;
	window_feel feel;
	LookAndFeelOf(type, &look, &feel);
	fType = type;
	fLook = look;
	fFeel = feel;
	_UpdateStyle();
	return Y_OK;
}

window_look YWindow::Look() const
{
	return fLook;
}

status_t YWindow::SetLook(window_look look)
{
	fLook = look;
	// A look chosen on its own may no longer match any window type, so the type becomes untyped.
	// SetFeel does the same.
	fType = Y_UNTYPED_WINDOW;
	_UpdateStyle();
	return Y_OK;
}

window_feel YWindow::Feel() const
{
	return fFeel;
}

status_t YWindow::SetFeel(window_feel feel)
{
	fFeel = feel;
	fType = Y_UNTYPED_WINDOW;
	_UpdateStyle();
	return Y_OK;
}

uint32 YWindow::Flags() const
{
	return fFlags;
}

status_t YWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	_UpdateStyle();
	// The flags against resizing one way act through the size limits and not through the style, so
	// both are refreshed.
	_UpdateSizeLimits();
	return Y_OK;
}

void YWindow::_UpdateStyle()
{
	fHost->Native().SetStyle(interface_private::StyleFor(fLook, fFeel, fFlags));
	// The directory's level for the window comes from the look and feel that may just have
	// changed.
	_Publish();
}

uint32 YWindow::Workspaces() const
{
	return fWorkspaces;
}

void YWindow::SetWorkspaces(uint32 workspaces)
{
	if (workspaces == Y_CURRENT_WORKSPACE)
		workspaces = 1u << current_workspace();
	if (workspaces == fWorkspaces)
		return;
	uint32 old = fWorkspaces;
	fWorkspaces = workspaces;
	// Applied at once: the native window appears or disappears if the new mask adds or drops the
	// current workspace. The hook's message follows afterwards.
	_ShowNative();
	YMessage message(Y_WORKSPACES_CHANGED);
	message.AddInt32("old", int32(old));
	message.AddInt32("new", int32(workspaces));
	PostMessage(&message);
}

// ---- Showing ----------------------------------------------------------------------------

void YWindow::Show()
{
	// A surplus Show is ignored, so the count never drops below 0.
	if (fHiddenCount == 0)
		return;
	// Shows and hides are counted. A new window starts at 1; after a Hide it stands at 2, the
	// first Show only brings it to 1, and the second one makes it visible.
	if (--fHiddenCount > 0)
		return;
	fHost->TopView()->Invalidate();
	WindowDirectory::Raise(this);
	_ShowNative();
	// Last: from then on the window's thread may be working on it.
	if (!fStarted)
		Run();
}

void YWindow::Hide()
{
	// Only the step from 0 to 1 changes anything on the screen; further calls just add to the
	// number of Shows needed.
	if (fHiddenCount++ > 0)
		return;
	_ShowNative();
}

bool YWindow::IsHidden() const
{
	return fHiddenCount > 0;
}

bool YWindow::IsMinimized() const
{
	return fMinimized;
}

// Brings the native window in line with the hidden count, the workspace mask and the minimized
// state. A mask of 5, for example, puts the window on workspaces 0 and 2. The minimized state is
// set again after showing, so that a window minimized while hidden comes back minimized.
void YWindow::_ShowNative()
{
	bool onWorkspace = (fWorkspaces & (1u << current_workspace())) != 0;
	if (fHiddenCount == 0 && onWorkspace) {
		fHost->Native().Show();
		fHost->Native().SetMinimized(fMinimized);
	} else {
		fHost->Native().Hide();
	}
	_Publish();
}

// Needed after a change to the frame, hidden count, minimized state, workspaces, look or feel;
// otherwise the directory goes on answering with the old values.
void YWindow::_Publish()
{
	bool shown =
	    fHiddenCount == 0 && !fMinimized && (fWorkspaces & (1u << current_workspace())) != 0;
	WindowDirectory::Update(this, fFrame, shown, interface_private::LevelFor(fLook, fFeel));
}

void YWindow::Minimize(bool minimize)
{
	// The flag forbids minimizing only; restoring is let through.
	if (minimize && (fFlags & Y_NOT_MINIMIZABLE))
		return;
	fMinimized = minimize;
	fHost->Native().SetMinimized(minimize);
	_Publish();
}

void YWindow::Activate(bool active)
{
	// Activate(false) does nothing, and a hidden window is neither shown nor raised by this.
	if (!active || IsHidden())
		return;
	if (fMinimized)
		Minimize(false);
	WindowDirectory::Raise(this);
	fHost->Native().Activate();
}

bool YWindow::IsActive() const
{
	return fActive;
}

// Switches between the zoomed frame and the one before it. fZoomedFrom holds the frame to return
// to and is invalid while there is none. If the window already stands at that frame, it zooms
// again instead of going back to where it is.
void YWindow::Zoom()
{
	YRect screen = YScreen(this).Frame();
	YRect target;
	if (fZoomedFrom.IsValid() && fFrame != fZoomedFrom) {
		target = fZoomedFrom;
		fZoomedFrom = YRect();
	} else {
		fZoomedFrom = fFrame;
		// The smallest of the three limits wins: a screen width of 1919 with a zoom limit of 1000
		// and the default maximum gives 1000.
		float width = std::min({screen.Width(), fMaxWidth, fZoomMaxWidth});
		float height = std::min({screen.Height(), fMaxHeight, fZoomMaxHeight});
		target = YRect(screen.left, screen.top, screen.left + width, screen.top + height);
	}
	Zoom(target.LeftTop(), target.Width(), target.Height());
}

void YWindow::Zoom(YPoint origin, float width, float height)
{
	MoveTo(origin);
	ResizeTo(width, height);
}

// The subset keeps plain pointers and does not own the windows. Adding one twice succeeds but
// leaves a single entry.
status_t YWindow::AddToSubset(YWindow* window)
{
	if (window == nullptr || window == this)
		return Y_BAD_VALUE;
	if (std::find(fSubset.begin(), fSubset.end(), window) == fSubset.end())
		fSubset.push_back(window);
	return Y_OK;
}

status_t YWindow::RemoveFromSubset(YWindow* window)
{
	auto at = std::find(fSubset.begin(), fSubset.end(), window);
	if (at == fSubset.end())
		return Y_BAD_VALUE;
	fSubset.erase(at);
	return Y_OK;
}

// ---- Hooks -------------------------------------------------------------------------------

void YWindow::FrameMoved(YPoint) {}
void YWindow::FrameResized(float, float) {}
void YWindow::WindowActivated(bool) {}
void YWindow::WorkspacesChanged(uint32, uint32) {}
void YWindow::WorkspaceActivated(int32, bool) {}
void YWindow::ScreenChanged(YRect, color_space) {}
void YWindow::MenusBeginning() {}
void YWindow::MenusEnded() {}

// ---- Keyboard --------------------------------------------------------------------------

namespace {

// Modifier bits outside this mask are dropped both when a shortcut is stored and when a key is
// matched, so they cannot keep a shortcut from firing.
const uint32 kShortcutModifiers =
    Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY;

// Folds ASCII letters to lower case, so 'A' (0x41) and 'a' (0x61) name the same shortcut. Larger
// values stay as they are, since tolower takes only the range of an unsigned char.
uint32 NormalizedKey(uint32 key)
{
	return key < 0x80 ? uint32(tolower(int(key))) : key;
}

// Keys from 0x20 up, except delete, get the command key added: Shift with 's' is stored as Shift
// and Command with 's'. Control characters such as 0x09 keep exactly the modifiers given, so they
// can be shortcuts on their own.
uint32 NormalizedModifiers(uint32 key, uint32 modifiers)
{
	modifiers &= kShortcutModifiers;
	if (key >= 0x20 && key != Y_DELETE)
		modifiers |= Y_COMMAND_KEY;
	return modifiers;
}

} // namespace

void YWindow::AddShortcut(uint32 key, uint32 modifiers, YMessage* message)
{
	AddShortcut(key, modifiers, message, nullptr);
}

// Takes over the message, which is deleted when the shortcut is removed or replaced. A null
// message changes nothing, not even an existing shortcut for the key.
void YWindow::AddShortcut(uint32 key, uint32 modifiers, YMessage* message, YHandler* target)
{
	if (message == nullptr)
		return;
	key = NormalizedKey(key);
	modifiers = NormalizedModifiers(key, modifiers);
	// Keeps at most one shortcut for each key and modifier pair. Normalizing the values again in
	// there does not alter them.
	RemoveShortcut(key, modifiers);
	auto shortcut = std::make_unique<Shortcut>();
	shortcut->key = key;
	shortcut->modifiers = modifiers;
	shortcut->message.reset(message);
	shortcut->target = target;
	fShortcuts.push_back(std::move(shortcut));
}

void YWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	key = NormalizedKey(key);
	modifiers = NormalizedModifiers(key, modifiers);
	fShortcuts.erase(std::remove_if(fShortcuts.begin(), fShortcuts.end(),
	                                [&](const std::unique_ptr<Shortcut>& s) {
		                                return s->key == key && s->modifiers == modifiers;
	                                }),
	                 fShortcuts.end());
}

bool YWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	key = NormalizedKey(key);
	modifiers = NormalizedModifiers(key, modifiers);
	for (const auto& shortcut : fShortcuts) {
		if (shortcut->key == key && shortcut->modifiers == modifiers)
			return true;
	}
	return false;
}

// Returns true once a shortcut matches, and its message is then posted rather than handled here. A
// message without "raw_char" cannot match; missing modifiers count as none held.
bool YWindow::_HandleShortcut(YMessage* message)
{
	int32 rawChar = 0, held = 0;
	if (message->FindInt32("raw_char", &rawChar) != Y_OK)
		return false;
	message->FindInt32("modifiers", &held);
	uint32 key = NormalizedKey(uint32(rawChar));
	// Only masked, not passed through NormalizedModifiers: that would add the command key to every
	// printable character, and plain typing would set off shortcuts.
	uint32 modifiers = uint32(held) & kShortcutModifiers;
	for (const auto& shortcut : fShortcuts) {
		if (shortcut->key != key || shortcut->modifiers != modifiers)
			continue;
		// The stored message is used again for the next press, so the time goes into a copy.
		YMessage copy(*shortcut->message);
		copy.AddInt64("when", system_time());
		YHandler* target = shortcut->target;
		// A target that has left this window's looper can no longer be posted to through it, so
		// the window takes the message itself.
		if (target == nullptr || target->Looper() != this)
			target = this;
		PostMessage(&copy, target);
		return true;
	}
	return false;
}

void YWindow::SetDefaultButton(YButton* button)
{
	// Only a button of this window: the window would not hear when another's goes.
	if (button == fDefaultButton || (button != nullptr && button->Window() != this))
		return;
	YButton* old = fDefaultButton;
	// Set first: MakeDefault calls back here, and finds nothing to do.
	fDefaultButton = button;
	// The same object kept as a view pointer, which _ViewRemoved compares with the view that
	// leaves.
	fDefaultButtonView = button;
	if (old != nullptr)
		old->MakeDefault(false);
	if (button != nullptr)
		button->MakeDefault(true);
}

YButton* YWindow::DefaultButton() const
{
	return fDefaultButton;
}

void YWindow::SetKeyMenuBar(YMenuBar* bar)
{
	fKeyMenuBar = bar;
}

YMenuBar* YWindow::KeyMenuBar() const
{
	return fKeyMenuBar;
}

// ---- Updating -----------------------------------------------------------------------------

void YWindow::UpdateIfNeeded()
{
	fHost->Update();
	fHost->Present();
}

bool YWindow::NeedsUpdate() const
{
	return fHost->NeedsUpdate();
}

void YWindow::DisableUpdates()
{
	fUpdatesDisabled++;
}

void YWindow::EnableUpdates()
{
	// Calls nest: only the one matching the first DisableUpdates presents. A surplus call stops at
	// the first test, so the count cannot become negative.
	if (fUpdatesDisabled > 0 && --fUpdatesDisabled == 0)
		fHost->Present();
}

void YWindow::Flush() const
{
	fHost->Present();
}

void YWindow::Sync() const
{
	fHost->Present();
	// Waits for an empty call to run on the display thread, so that this thread has caught up
	// before Sync returns. The display thread itself skips this, as it would be waiting for
	// itself.
	if (display::IsRunning() && !display::IsDisplayThread())
		display::PerformAndWait([] {}, 2000000);
}

void YWindow::SetPulseRate(bigtime_t rate)
{
	fPulseRate = rate > 0 ? rate : 0;
	// The old runner goes in any case, as its rate is fixed when it is made. Before the window has
	// started no new one is made; Run does that from fPulseRate.
	fPulseRunner.reset();
	if (fPulseRate > 0 && fStarted) {
		YMessage pulse(Y_PULSE);
		fPulseRunner = std::make_unique<YMessageRunner>(YMessenger(this, this), &pulse, fPulseRate);
	}
}

bigtime_t YWindow::PulseRate() const
{
	return fPulseRate;
}

// Clears the plain pointers to the view held in the fields below, so that later input does not
// reach a view that has left. The view is only compared here, never called.
void YWindow::_ViewRemoved(YView* view)
{
	MouseTracking& mouse = *fMouse;
	if (mouse.under == view)
		mouse.under = nullptr;
	if (mouse.grabbing == view)
		mouse.grabbing = nullptr;
	if (mouse.dragUnder == view)
		mouse.dragUnder = nullptr;
	mouse.pointerViews.erase(
	    std::remove(mouse.pointerViews.begin(), mouse.pointerViews.end(), view),
	    mouse.pointerViews.end());
	if (mouse.cursorView == view)
		mouse.cursorView = nullptr;
	if (mouse.trackView == view) {
		mouse.trackView = nullptr;
		mouse.tracking = false;
	}
	if (fDefaultButtonView == view) {
		fDefaultButtonView = nullptr;
		fDefaultButton = nullptr;
	}
	// The shortcut itself stays: without a target, _HandleShortcut sends its message to the
	// window.
	for (auto& shortcut : fShortcuts) {
		if (shortcut->target == view)
			shortcut->target = nullptr;
	}
}
