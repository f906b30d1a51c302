// The drag in progress, process-wide: the message being dragged, its picture
// following the pointer, and the window under it, found through the window
// directory, here or in another process. The source window's thread drives it
// with the pointer's moves and its release; the windows the drag passes over
// hear of it by message (kDragMovedMessage), and the one under the release
// gets the message dropped. Internal to the interface kit.
#pragma once

#include <memory>

#include "interface/Rect.h"

class YBitmap;
class YHandler;
class YMessage;
class YView;
class YWindow;

namespace interface_private {

class DragSession
{
public:
	// The picture is the bitmap (which the drag takes) drawn in `mode`, or
	// else the outline (view coordinates); `offset` is where the pointer holds
	// it. Replies go to `replyTo`, or to the source view.
	static void Begin(YView* source, const YMessage& message, std::unique_ptr<YBitmap> bitmap,
	                  uint32 mode, YRect outline, YPoint offset, YHandler* replyTo);
	static bool IsActiveFor(const YWindow* window);
	// The dragged message, for the source window's own views; valid on its
	// thread while the drag lasts.
	static const YMessage* Message();
	static void Moved(const YWindow* source, YPoint screenWhere);
	static void Drop(const YWindow* source, YPoint screenWhere);
	// The source window goes away: the drag ends with no drop.
	static void Cancel(const YWindow* source);
};

} // namespace interface_private
