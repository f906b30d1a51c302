// A drawing surface off the screen: an 8-bit colour-mapped bitmap with one
// view of its size, kept while the frame asked for stays the same, so that
// views can draw a part in several steps and show it at once, without
// flicker. Users lock it between BeginUsing and DoneUsing.
#pragma once

#include "interface/Rect.h"

#include <memory>

class YBitmap;
class YView;

namespace YPrivate {

class OffscreenBitmap
{
public:
	OffscreenBitmap();
	explicit OffscreenBitmap(YRect frame);
	~OffscreenBitmap();
	OffscreenBitmap(const OffscreenBitmap&) = delete;
	OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

	// Replaces the bitmap with one of that frame; none is kept when it cannot
	// be made.
	void NewBitmap(YRect frame);
	// Locks the bitmap, made anew when there is none or its bounds differ,
	// and answers its view; null when no bitmap of that frame can be made
	// (nothing is locked then).
	YView* BeginUsing(YRect frame);
	void DoneUsing();

	YBitmap* Bitmap() const;
	// The bitmap's view, or null.
	YView* View() const;

private:
	std::unique_ptr<YBitmap> fBitmap;
};

} // namespace YPrivate
