// The drag in progress and its picture.
#include "interface/DragSession.h"

#include <mutex>
#include <vector>

#include "app/Message.h"
#include "app/Messenger.h"
#include "display/NativeWindow.h"
#include "interface/Bitmap.h"
#include "interface/Canvas.h"
#include "interface/InputState.h"
#include "interface/InterfaceDefs.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowDirectory.h"
#include "interface/WindowHost.h"

namespace interface_private {
namespace {

// How long the source waits for room in the queue of the window that gets
// the drop.
const bigtime_t kDropTimeout = 1000000;

// One window of the drag's picture and the pixels it shows. The window is null until ShowPicture
// makes it; Begin does so for each picture before it lets go of the lock, so Moved can use the
// window without a test.
struct Picture
{
	std::unique_ptr<display::NativeWindow> window;
	YPoint offset; // from the pointer to the window's left top
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
};

// The state of the one drag. `lock` guards all the other fields, `source` serves only to tell
// whether a caller owns the drag, and `over` is the window last told that the drag is above it, or
// an invalid messenger when there is none.
struct Session
{
	std::mutex lock;
	bool active = false;
	const YWindow* source = nullptr;
	std::unique_ptr<YMessage> message;
	YMessenger replyTo;
	YPoint offset;
	YMessenger over;
	std::vector<Picture> pictures;
};

Session& TheSession()
{
	// Never deleted, so it stays usable by threads that still run while the program's static
	// objects are destroyed.
	static Session* session = new Session;
	return *session;
}

display::WindowStyle PictureStyle()
{
	display::WindowStyle style;
	style.titled = false;
	style.stayOnTop = true;
	style.acceptsFocus = false;
	// The picture sits at the pointer, so it must let input through to the windows beneath it.
	style.transparentForInput = true;
	return style;
}

display::IntRect PictureFrame(const Picture& picture, YPoint pointer)
{
	int32 left = int32(pointer.x + picture.offset.x);
	int32 top = int32(pointer.y + picture.offset.y);
	// The right and bottom edges are included. A picture 32 pixels wide with offset -8 and the
	// pointer at 100 covers 92 to 123.
	return display::IntRect{left, top, left + picture.width - 1, top + picture.height - 1};
}

void ShowPicture(Picture& picture, YPoint pointer)
{
	picture.window = std::make_unique<display::NativeWindow>(
	    nullptr, PictureFrame(picture, pointer), std::string(), PictureStyle());
	display::PixelBuffer buffer{reinterpret_cast<const uint8*>(picture.pixels.data()),
	                            picture.width, picture.height, picture.width * 4};
	display::IntRect all{0, 0, picture.width - 1, picture.height - 1};
	// The pixels are handed over before the window is shown, so that it does not appear empty.
	picture.window->Present(buffer, &all, 1);
	picture.window->Show();
}

// The bitmap as the drag shows it: drawn in its mode over the panel colour,
// since a window of the host cannot be see-through.
Picture BitmapPicture(const YBitmap& bitmap, uint32 mode, YPoint offset)
{
	Picture picture;
	// IntegerWidth is the distance between the first and last pixel, one less than their number:
	// bounds from 0 to 31 are 32 pixels.
	picture.width = bitmap.Bounds().IntegerWidth() + 1;
	picture.height = bitmap.Bounds().IntegerHeight() + 1;
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	// Starting from opaque panel colour means that pixels which the drawing mode skips or blends
	// still end up with a background.
	picture.pixels.assign(size_t(picture.width) * picture.height,
	                      0xff000000u | (uint32(panel.red) << 16) | (uint32(panel.green) << 8) |
	                          panel.blue);
	Surface target;
	target.bits = reinterpret_cast<uint8*>(picture.pixels.data());
	target.width = picture.width;
	target.height = picture.height;
	target.bytesPerRow = picture.width * 4;
	target.space = Y_RGB32;
	// Source and target have the same size, so the bitmap is drawn without scaling; only the row
	// length and colour space may differ.
	Surface source;
	source.bits = static_cast<uint8*>(bitmap.Bits());
	source.width = picture.width;
	source.height = picture.height;
	source.bytesPerRow = bitmap.BytesPerRow();
	source.space = bitmap.ColorSpace();
	Canvas canvas(target, YRegion(target.Bounds()));
	Paint paint;
	paint.mode = drawing_mode(mode);
	canvas.DrawSurface(source, source.Bounds(), target.Bounds(), paint);
	// The caller gives the pointer's place within the bitmap, while a picture stores the way from
	// the pointer to its left top. Held at (8, 8), the window's offset is (-8, -8).
	picture.offset = YPoint(-offset.x, -offset.y);
	return picture;
}

// An outline is four thin windows, one per edge.
std::vector<Picture> OutlinePictures(YRect outline, YPoint pointer)
{
	std::vector<Picture> pictures;
	int32 width = outline.IntegerWidth() + 1, height = outline.IntegerHeight() + 1;
	// The side edges leave out the corners, which the top and bottom ones cover. An outline of 10
	// by 6 pixels gives two strips of 10 by 1 and two of 1 by 4.
	const struct
	{
		float x, y;
		int32 w, h;
	} edges[4] = {{0, 0, width, 1},
	              {0, float(height - 1), width, 1},
	              {0, 1, 1, height - 2},
	              {float(width - 1), 1, 1, height - 2}};
	for (const auto& edge : edges) {
		// An outline one or two pixels high has no room for sides, and their height comes out as
		// -1 or 0.
		if (edge.w <= 0 || edge.h <= 0)
			continue;
		Picture picture;
		picture.width = edge.w;
		picture.height = edge.h;
		picture.pixels.assign(size_t(edge.w) * edge.h, 0xff000000);
		picture.offset =
		    YPoint(outline.left + edge.x - pointer.x, outline.top + edge.y - pointer.y);
		pictures.push_back(std::move(picture));
	}
	return pictures;
}

void TellOver(const YMessenger& target, const YMessage* drag, YPoint where, bool exit)
{
	YMessage moved(kDragMovedMessage);
	moved.AddPoint("oz:screen_where", where);
	if (exit)
		moved.AddBool("oz:exit", true);
	if (drag != nullptr)
		moved.AddMessage("oz:drag_message", drag);
	// The timeout of 0 means not waiting for room in the target's queue. Moved and Cancel call
	// this with the session locked, so a wait here would hold up whoever needs the session.
	target.SendMessage(&moved, static_cast<YHandler*>(nullptr), 0);
}

// The caller must hold the session's lock. Clearing the pictures destroys their windows, which
// takes the drag off the screen. `replyTo` and `offset` keep their old values until the next Begin
// sets them.
void EndLocked(Session& session)
{
	session.active = false;
	session.source = nullptr;
	session.message.reset();
	session.over = YMessenger();
	session.pictures.clear();
}

} // namespace

void DragSession::Begin(YView* source, const YMessage& message, std::unique_ptr<YBitmap> bitmap,
                        uint32 mode, YRect outline, YPoint offset, YHandler* replyTo)
{
	YWindow* window = source->Window();
	if (window == nullptr)
		return;
	YPoint pointer = get_input_state().screen_where;
	Session& session = TheSession();
	std::lock_guard<std::mutex> hold(session.lock);
	// Clears what an earlier drag may have left, so that its pictures and its `over` window do not
	// carry into this one.
	EndLocked(session);
	session.active = true;
	session.source = window;
	session.message = std::make_unique<YMessage>(message);
	session.replyTo = YMessenger(replyTo != nullptr ? replyTo : source);
	session.offset = offset;
	// A bitmap that failed to initialise falls back to the outline. With no valid outline either,
	// the drag goes on without a picture.
	if (bitmap != nullptr && bitmap->InitCheck() == Y_OK) {
		session.pictures.push_back(BitmapPicture(*bitmap, mode, offset));
	} else if (outline.IsValid()) {
		YRect screen = source->ConvertToScreen(outline);
		// The offset passed in is replaced for an outline: with the pointer at (100, 50) and the
		// outline's left top at (80, 40) it becomes (20, 10).
		session.offset = pointer - screen.LeftTop();
		session.pictures = OutlinePictures(screen, pointer);
	}
	for (Picture& picture : session.pictures)
		ShowPicture(picture, pointer);
}

bool DragSession::IsActiveFor(const YWindow* window)
{
	Session& session = TheSession();
	std::lock_guard<std::mutex> hold(session.lock);
	return session.active && session.source == window;
}

const YMessage* DragSession::Message()
{
	Session& session = TheSession();
	std::lock_guard<std::mutex> hold(session.lock);
	return session.active ? session.message.get() : nullptr;
}

void DragSession::Moved(const YWindow* source, YPoint where)
{
	Session& session = TheSession();
	std::lock_guard<std::mutex> hold(session.lock);
	if (!session.active || session.source != source)
		return;
	for (Picture& picture : session.pictures)
		picture.window->SetFrame(PictureFrame(picture, where));
	WindowPlace place;
	YMessenger target;
	if (WindowDirectory::FindAt(where, &place))
		target = place.target;
	// The window being left hears of it before the new one hears that the drag arrived. When no
	// window is found the target is invalid, so the exit is sent once and `over` is then empty.
	if (session.over.IsValid() && session.over != target)
		TellOver(session.over, session.message.get(), where, true);
	session.over = target;
	if (target.IsValid())
		TellOver(target, session.message.get(), where, false);
}

void DragSession::Drop(const YWindow* source, YPoint where)
{
	Session& session = TheSession();
	std::unique_lock<std::mutex> hold(session.lock);
	if (!session.active || session.source != source)
		return;
	// Everything the drop needs is taken out before the session is cleared and unlocked. The send
	// below may wait up to kDropTimeout, and holding the lock meanwhile would block every other
	// user of the session.
	std::unique_ptr<YMessage> message = std::move(session.message);
	YMessenger replyTo = session.replyTo;
	YPoint offset = session.offset;
	YMessenger over = session.over;
	EndLocked(session);
	hold.unlock();

	// Looked up afresh, since the release may be at another place than the last move.
	WindowPlace place;
	YMessenger target;
	if (WindowDirectory::FindAt(where, &place))
		target = place.target;
	if (over.IsValid() && over != target)
		TellOver(over, message.get(), where, true);
	// Released over no known window, the message is simply discarded.
	if (!target.IsValid())
		return;
	message->SetDropInfo(y_point_data{where.x, where.y}, y_point_data{offset.x, offset.y});
	target.SendMessage(message.get(), replyTo, kDropTimeout);
}

void DragSession::Cancel(const YWindow* source)
{
	Session& session = TheSession();
	std::lock_guard<std::mutex> hold(session.lock);
	if (session.active && session.source == source) {
		// No position is passed in here, so the exit message carries the pointer's current one.
		if (session.over.IsValid())
			TellOver(session.over, session.message.get(), get_input_state().screen_where, true);
		EndLocked(session);
	}
}

} // namespace interface_private
