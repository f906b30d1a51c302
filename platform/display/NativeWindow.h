// A window of the host's window system, seen from any thread. The window's own
// thread draws into its back buffer and hands finished pixels to Present; the
// display thread shows them and reports input to the window's client. All Qt
// work happens on the display thread; these calls only queue it, so they may be
// made before the display runs.
#pragma once

#include <memory>
#include <string>

#include "display/DisplayTypes.h"

namespace display {

// Receives what a native window reports, on the display thread. The client
// must not call back into its NativeWindow from there.
class WindowClient
{
public:
	virtual void HandleNativeInput(const InputEvent& event) = 0;

protected:
	~WindowClient() = default;
};

class NativeWindow
{
public:
	// `frame` is the content area on the screen.
	NativeWindow(WindowClient* client, const IntRect& frame, const std::string& title,
	             const WindowStyle& style);
	// Detaches the client, then lets the display thread destroy the window.
	~NativeWindow();
	NativeWindow(const NativeWindow&) = delete;
	NativeWindow& operator=(const NativeWindow&) = delete;

	// Stops all reports to the client; when it returns, no report is running.
	void Detach();

	void SetTitle(const std::string& title);
	void SetStyle(const WindowStyle& style);
	void SetFrame(const IntRect& frame);
	// Limits of the content area's size in pixels.
	void SetSizeLimits(int32 minWidth, int32 maxWidth, int32 minHeight, int32 maxHeight);
	// The cursor the window shows: its own, or the application's, which it
	// then follows (as every window does at first).
	void SetCursor(const CursorImage& cursor);
	void ShowApplicationCursor();
	// The shape the host window shows now (kCustom for an image); waits for the
	// display thread, kArrow when it cannot.
	CursorImage::Shape CursorShape() const;

	void Show();
	void Hide();
	void SetMinimized(bool minimized);
	// Brings the window to the front and gives it the focus, unless its style
	// says it does not accept the focus. Such a window is never reported
	// active, and the window it would take the focus from keeps it.
	void Activate();

	// Copies the rectangles of `buffer` into what the window shows and has them
	// repainted. A buffer of a new size replaces the whole picture.
	void Present(const PixelBuffer& buffer, const IntRect* rects, int32 count);

	// The content area as last set or reported.
	IntRect Frame() const;

	struct State;

private:
	std::shared_ptr<State> fState;
};

// Sets the application's cursor, which windows show where they have none of
// their own; with `wait`, returns once they show it (or the display is not
// running yet, and they will when it is).
void SetApplicationCursor(const CursorImage& cursor, bool wait);

} // namespace display
