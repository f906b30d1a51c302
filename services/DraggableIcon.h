// A view that shows the icon of a MIME type and lets the user drag it away:
// the drag carries a message given when the view was made (a query's, say),
// and replies to the drop go to a target of the owner's choosing.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/View.h"
#include "storage/IconData.h"

#include <memory>

namespace YPrivate {

class DraggableIcon : public YView
{
public:
	// Shows the type's icon of that size, or the generic file's when the
	// type has none. The drag message is copied.
	DraggableIcon(YRect frame, const char* name, const char* mimeType, icon_size size,
	              const YMessage* dragMessage, YMessenger target,
	              uint32 resizeMask = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW);
	~DraggableIcon() override;

	// The frame of an icon of that size with its left top at the point.
	static YRect PreferredRect(YPoint offset, icon_size size);
	void SetTarget(YMessenger target);

protected:
	// Takes the parent's colours.
	void AttachedToWindow() override;
	void Draw(YRect update) override;
	// Drags the message with a half-transparent image of the icon, held where
	// it was pressed, once DragStarted agrees.
	void MouseDown(YPoint where) override;

	// Called with the drag message as a drag begins; it may add to the
	// message. False keeps the drag from starting; the base answers true.
	virtual bool DragStarted(YMessage* dragMessage);

private:
	std::unique_ptr<YBitmap> fBitmap;
	YMessage fMessage;
	YMessenger fTarget;
};

} // namespace YPrivate
