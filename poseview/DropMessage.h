// DropMessage: what a message dropped on a pose view offers, read once and
// checked. Drops come from any program, so the drop handling judges a drop
// by this reading alone and never by the raw fields: counts and sizes are
// bounded, a suggested file name is made a plain name, styles and pictures
// that do not read back are left out, and a drag counts as one of this
// process's pose views only when its source is found alive here.
#pragma once

#include "poseview/DragClipping.h"

#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Point.h"
#include "storage/Entry.h"
#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class YWindow;

namespace YPrivate {

class YPoseView;

// The codes of a negotiated drag's actions and of its reply.
constexpr uint32 kDragActionCopy = 'DDCP';
constexpr uint32 kDragActionMove = 'DDMV';
constexpr uint32 kDragActionLink = 'DDLN';
constexpr uint32 kDragActionTrash = 'DDRM';

// A drop's text, styles or flattened picture larger than kMaxClippingSize
// (DragClipping.h) is refused whole. A negotiated drag's lists are read up
// to this many items, each string up to a MIME type's length; the rest is
// ignored.
constexpr int32 kMaxNegotiatedItems = 64;

// The type of a text clipping.
inline constexpr char kPlainTextType[] = "text/plain";

struct DropMessage
{
	// The mouse buttons the drag was started with.
	uint32 buttons = 0;

	// A negotiated drag: the actions offered, whether it offers to write a
	// file (Y_FILE_MIME_TYPE among "oz:types"), and its lists.
	bool offersCopy = false;
	bool offersMove = false;
	bool offersLink = false;
	bool offersTrash = false;
	bool offersFile = false;
	std::vector<std::string> actionSpecifiers;
	std::vector<std::string> fileTypes;
	// As many as fileTypes; empty where the drag gave none.
	std::vector<std::string> typeDescriptions;
	std::unique_ptr<YMessage> originatorData;

	// The suggested name of a file to create, already a plain name of at
	// most 255 bytes (empty: none usable was given).
	std::string clipName;

	std::vector<entry_ref> refs;

	// Text to make a clipping of; too large ones are marked and not kept.
	bool hasText = false;
	bool textTooLarge = false;
	std::string text;
	// The text's styles, flattened, only when they read back.
	std::string styles;

	// A picture (a flattened message) to make a clipping of.
	bool hasBitmap = false;
	bool bitmapTooLarge = false;
	std::string bitmap;

	// A drag of poses: the press within the source view.
	bool hasClickPoint = false;
	YPoint clickPoint;

	// Whether the drag offered any of the four actions.
	bool IsNegotiated() const { return offersCopy || offersMove || offersLink || offersTrash; }
};

// Reads the message; nothing in it is trusted.
DropMessage ReadDropMessage(const YMessage& message);

// The name a file suggested by another program may take in a folder: every
// "/" becomes "_", control characters are dropped, "", "." and ".." give
// an empty name, and the rest is cut to 255 bytes at a character.
std::string PlainFileName(const char* suggested, size_t length);

// The pose view a drag of poses came from, when the drag came from this
// process and its "OrchardViewToken" names a live pose view whose window is
// the drag's "src_window": its messenger, invalid for any other drag. The
// pointer is compared, never followed.
YMessenger LocalDragSource(const YMessage& message);

} // namespace YPrivate
