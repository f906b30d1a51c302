// A window: a looper whose thread draws its views into the window's back
// buffer and handles their input. The window owns its views. The display shows
// the buffer in a native window and posts the user's input to the window as
// messages; a window is hidden until shown, and its thread starts at the first
// Show (or Run).
//
// Like every looper, a window is locked by the thread that made it until it
// runs; other threads lock it (Lock) before they touch it or its views. Quit
// deletes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "interface/InterfaceDefs.h"
#include "interface/Rect.h"

class YButton;
class YMenuBar;
class YMessage;
class YMessageRunner;
class YView;

namespace interface_private {
class WindowHost;
struct WindowAccess;
} // namespace interface_private

enum window_type : uint32 {
	Y_UNTYPED_WINDOW = 0,
	Y_TITLED_WINDOW = 1,
	Y_MODAL_WINDOW = 3,
	Y_DOCUMENT_WINDOW = 11,
	Y_BORDERED_WINDOW = 20,
	Y_FLOATING_WINDOW = 21,
};

enum window_look : uint32 {
	Y_BORDERED_WINDOW_LOOK = 20,
	Y_NO_BORDER_WINDOW_LOOK = 19,
	Y_TITLED_WINDOW_LOOK = 1,
	Y_DOCUMENT_WINDOW_LOOK = 11,
	Y_MODAL_WINDOW_LOOK = 3,
	Y_FLOATING_WINDOW_LOOK = 7,
	// The desktop: no border, the whole screen, below every other window.
	Y_DESKTOP_WINDOW_LOOK = 4,
};

enum window_feel : uint32 {
	Y_NORMAL_WINDOW_FEEL = 0,
	Y_MODAL_SUBSET_WINDOW_FEEL = 2,
	Y_MODAL_APP_WINDOW_FEEL = 1,
	Y_MODAL_ALL_WINDOW_FEEL = 3,
	Y_FLOATING_SUBSET_WINDOW_FEEL = 5,
	Y_FLOATING_APP_WINDOW_FEEL = 4,
	Y_FLOATING_ALL_WINDOW_FEEL = 6,
	Y_DESKTOP_WINDOW_FEEL = 1024,
};

// Window flags.
enum {
	Y_NOT_MOVABLE = 0x00000001,
	Y_NOT_RESIZABLE = 0x00000002,
	Y_NOT_H_RESIZABLE = 0x00000004,
	Y_NOT_V_RESIZABLE = 0x00000008,
	Y_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	Y_NOT_CLOSABLE = 0x00000020,
	Y_NOT_ZOOMABLE = 0x00000040,
	Y_AVOID_FRONT = 0x00000080,
	Y_NO_WORKSPACE_ACTIVATION = 0x00000100,
	Y_OUTLINE_RESIZE = 0x00001000,
	// Never the active window (a submenu's): showing or clicking it leaves
	// the activation where it was.
	Y_AVOID_FOCUS = 0x00002000,
	Y_NOT_MINIMIZABLE = 0x00004000,
	Y_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	Y_ASYNCHRONOUS_CONTROLS = 0x00080000,
	Y_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

// Workspace masks.
constexpr uint32 Y_CURRENT_WORKSPACE = 0;
constexpr uint32 Y_ALL_WORKSPACES = 0xffffffff;

// What the display and the window post to the window.
// bool "active".
constexpr uint32 Y_WINDOW_ACTIVATED = '_ACT';
// point "where": the content area's new left top on the screen.
constexpr uint32 Y_WINDOW_MOVED = '_WMV';
// float "width", "height": the new size (as Frame().Width() and Height()).
constexpr uint32 Y_WINDOW_RESIZED = '_WRS';
// bool "minimize".
constexpr uint32 Y_MINIMIZE = '_WMZ';
constexpr uint32 Y_ZOOM = '_WZM';
// int32 "workspace", bool "active".
constexpr uint32 Y_WORKSPACE_ACTIVATED = '_WAC';
// int32 "old", int32 "new": the window's workspace masks.
constexpr uint32 Y_WORKSPACES_CHANGED = '_WCG';
// rect "frame", int32 "mode" (the colour space).
constexpr uint32 Y_SCREEN_CHANGED = '_SCH';

class YWindow : public YLooper
{
public:
	// `frame` is the content area on the screen.
	YWindow(YRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspaces = Y_CURRENT_WORKSPACE);
	YWindow(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	        uint32 workspaces = Y_CURRENT_WORKSPACE);
	// Deletes the views; only Quit deletes a running window.
	virtual ~YWindow();

	// ---- Hooks ----

	void DispatchMessage(YMessage* message, YHandler* handler) override;
	void MessageReceived(YMessage* message) override;
	// Scripting: "Title" and "Frame" (get) answer the window's title and its
	// frame on the screen.
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;
	virtual void FrameMoved(YPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
	virtual void WorkspaceActivated(int32 workspace, bool active);
	virtual void ScreenChanged(YRect screenFrame, color_space mode);
	virtual void MenusBeginning();
	virtual void MenusEnded();
	// Minimizes (or restores) the window; the base does it, overrides may
	// refuse.
	virtual void Minimize(bool minimize);
	// Toggles between the frame the window had and the largest that the
	// screen and the size limits allow; the base does it.
	virtual void Zoom(YPoint origin, float width, float height);
	void Zoom();

	void Quit() override;
	thread_id Run() override;

	// ---- Views ----

	void AddChild(YView* child, YView* before = nullptr);
	bool RemoveChild(YView* child);
	int32 CountChildren() const;
	YView* ChildAt(int32 index) const;
	YView* FindView(const char* name) const;
	// The deepest shown view under the point (window coordinates).
	YView* FindView(YPoint point) const;
	YView* CurrentFocus() const;
	YView* LastMouseMovedView() const;

	// ---- Appearance and place ----

	void SetTitle(const char* title);
	const char* Title() const;
	YRect Frame() const;
	YRect Bounds() const;
	void MoveTo(YPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
	void SetZoomLimits(float maxWidth, float maxHeight);

	void ConvertToScreen(YPoint* point) const;
	YPoint ConvertToScreen(YPoint point) const;
	void ConvertFromScreen(YPoint* point) const;
	YPoint ConvertFromScreen(YPoint point) const;
	void ConvertToScreen(YRect* rect) const;
	YRect ConvertToScreen(YRect rect) const;
	void ConvertFromScreen(YRect* rect) const;
	YRect ConvertFromScreen(YRect rect) const;

	window_type Type() const;
	status_t SetType(window_type type);
	window_look Look() const;
	status_t SetLook(window_look look);
	window_feel Feel() const;
	status_t SetFeel(window_feel feel);
	uint32 Flags() const;
	status_t SetFlags(uint32 flags);
	uint32 Workspaces() const;
	void SetWorkspaces(uint32 workspaces);

	// Shows and hides nest: a window hidden twice is shown by two Shows.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsMinimized() const;
	void Activate(bool active = true);
	bool IsActive() const;
	// The windows a subset window floats over or blocks.
	// FIXME: the subset is kept, but the host's windows know only modality to
	// the whole application: a modal subset window blocks every window of the
	// process, and a floating one floats over them all.
	status_t AddToSubset(YWindow* window);
	status_t RemoveFromSubset(YWindow* window);

	// ---- Keyboard ----

	// Key (a character, case-insensitive, or a key byte such as Y_ESCAPE) with
	// exactly these modifiers sends a copy of the message to the target (the
	// window when null); the window owns the message. Printable keys always
	// need Command besides, so that they can still be typed.
	void AddShortcut(uint32 key, uint32 modifiers, YMessage* message);
	void AddShortcut(uint32 key, uint32 modifiers, YMessage* message, YHandler* target);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;
	// Enter goes to the default button when no shortcut takes it. The button
	// must be in this window (null: none); it is marked as the default, and
	// the one before no longer is.
	void SetDefaultButton(YButton* button);
	YButton* DefaultButton() const;
	void SetKeyMenuBar(YMenuBar* bar);
	YMenuBar* KeyMenuBar() const;

	// ---- Updating ----

	// Draws what waits to be drawn, now, on the calling thread (which holds
	// the lock).
	void UpdateIfNeeded();
	bool NeedsUpdate() const;
	// Nothing reaches the screen until as many EnableUpdates.
	void DisableUpdates();
	void EnableUpdates();
	void Flush() const;
	void Sync() const;
	// Views with Y_PULSE_NEEDED pulse at this rate; 0 stops it.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

private:
	friend class YView;
	friend class interface_private::WindowHost;
	friend struct interface_private::WindowAccess;

	struct Shortcut;
	struct MouseTracking;

	void _Init(YRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	           uint32 workspaces);
	void _UpdateStyle();
	void _UpdateSizeLimits();
	void _ApplyFrame(YRect frame, bool fromNative);
	void _ShowNative();
	void _Publish();
	void _HandleKeyDown(YMessage* message, YHandler* handler);
	bool _HandleShortcut(YMessage* message);
	void _MouseDown(YMessage* message);
	void _MouseMoved(YMessage* message);
	void _MouseUp(YMessage* message);
	void _DragMoved(YMessage* message);
	void _Activated(bool active);
	void _ViewRemoved(YView* view);
	void _TrackRect(YPoint where);
	void _SetCursorFor(YView* view);
	bool _IsOwnHandler(YHandler* handler) const;

	std::string fTitle;
	window_type fType;
	window_look fLook;
	window_feel fFeel;
	uint32 fFlags;
	uint32 fWorkspaces;
	YRect fFrame;
	YRect fZoomedFrom;
	float fMinWidth, fMaxWidth, fMinHeight, fMaxHeight;
	float fZoomMaxWidth, fZoomMaxHeight;
	int32 fHiddenCount;
	bool fMinimized;
	bool fActive;
	bool fStarted;
	int32 fUpdatesDisabled;
	bigtime_t fPulseRate;
	std::unique_ptr<YMessageRunner> fPulseRunner;
	std::vector<std::unique_ptr<Shortcut>> fShortcuts;
	YButton* fDefaultButton;
	YMenuBar* fKeyMenuBar;
	std::vector<YWindow*> fSubset;
	std::unique_ptr<MouseTracking> fMouse;
	// fDefaultButton as a view, for the sources that see only views.
	YView* fDefaultButtonView;
	std::unique_ptr<interface_private::WindowHost> fHost;
};
