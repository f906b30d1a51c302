// A window's side of its views and of the display: the back buffer the views
// draw into, what waits to be drawn and what waits to be shown, the native
// window, and the client that turns the native window's reports into messages.
// Internal to the interface kit.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Messenger.h"
#include "display/NativeWindow.h"
#include "interface/ViewHost.h"

class YWindow;

namespace interface_private {

// The private message that asks a window to draw what waits.
constexpr uint32 kUpdateMessage = '_UPD';
// A drag passes over the window: point "oz:screen_where", message
// "oz:drag_message", bool "oz:exit" when it left.
constexpr uint32 kDragMovedMessage = '_DMV';
// The current workspace changed: int32 "previous", int32 "current".
constexpr uint32 kWorkspaceSwitchMessage = '_WSW';

// Turns the native window's reports into messages for the window. Runs on the
// display thread; holds only a messenger, so a window that is gone is safe.
class WindowClient : public display::WindowClient
{
public:
	explicit WindowClient(YWindow* window);
	void HandleNativeInput(const display::InputEvent& event) override;
	// A frame the window set itself. The host reports each such change back,
	// late perhaps: reports of a frame the window asked for are not news.
	void Expect(const YRect& frame);

private:
	void Send(YMessage* message, bool toWindow, bigtime_t timeout);

	YMessenger fWindow;
	YMessenger fPreferred;
	bool IsEcho(const YRect& reported, bool moved);

	std::mutex fLock;
	std::deque<YRect> fRequested;
	bool fMenuKeyDown = false;
	uint32 fModifiers = 0;
};

class WindowHost : public ViewHost
{
public:
	WindowHost(YWindow* window, YRect frame, const std::string& title,
	           const display::WindowStyle& style);
	~WindowHost() override;

	YWindow* Window() const override { return fWindow; }
	Surface DrawingSurface() override;
	YPoint ScreenOffset() const override;
	void Invalidate(const YRegion& region) override;
	void Touched(const YRegion& region) override;
	void ShiftInvalid(const YRegion& source, int32 dx, int32 dy, const YRegion& clip) override;
	void ViewRemoved(YView* view) override;
	void SetFocus(YView* view) override;

	display::NativeWindow& Native() { return *fNative; }
	WindowClient& Client() { return *fClient; }
	// The window's new size in pixels: the buffer keeps what fits.
	void Resize(int32 width, int32 height);
	// Draws what waits to be drawn; whether there was anything.
	bool Update();
	bool NeedsUpdate() const { return fInvalid.CountRects() > 0; }
	void UpdateHandled() { fUpdateQueued = false; }
	// Hands what was drawn to the native window.
	void Present();

private:
	YWindow* fWindow;
	std::vector<uint32> fPixels;
	int32 fWidth = 0;
	int32 fHeight = 0;
	YRegion fInvalid;
	YRegion fDirty;
	bool fUpdateQueued = false;
	std::unique_ptr<WindowClient> fClient;
	std::unique_ptr<display::NativeWindow> fNative;
};

} // namespace interface_private
