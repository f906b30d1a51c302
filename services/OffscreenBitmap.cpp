/*
 * Keeps one bitmap and its child view between drawings; BeginUsing rebuilds them through NewBitmap
 * when needed and returns with the bitmap locked, until DoneUsing.
 */
#include "services/OffscreenBitmap.h"

#include "interface/Bitmap.h"
#include "interface/Region.h"
#include "interface/View.h"

namespace YPrivate {

OffscreenBitmap::OffscreenBitmap() = default;

OffscreenBitmap::OffscreenBitmap(YRect frame)
{
	NewBitmap(frame);
}

OffscreenBitmap::~OffscreenBitmap() = default;

void OffscreenBitmap::NewBitmap(YRect frame)
{
	fBitmap.reset();
	auto bitmap = std::make_unique<YBitmap>(frame, Y_CMAP8, true);
	// On failure the local bitmap is destroyed and fBitmap stays null, which BeginUsing answers as
	// null.
	if (bitmap->InitCheck() != Y_OK || !bitmap->Lock())
		return;
	YView* view = new YView(bitmap->Bounds(), nullptr, 0, 0);
	bitmap->AddChild(view);
	YRegion clipping(view->Bounds());
	view->ConstrainClippingRegion(&clipping);
	bitmap->Unlock();
	fBitmap = std::move(bitmap);
}

YView* OffscreenBitmap::BeginUsing(YRect frame)
{
	if (fBitmap == nullptr || fBitmap->Bounds() != frame)
		NewBitmap(frame);
	if (fBitmap == nullptr || !fBitmap->Lock())
		return nullptr;
	return View();
}

void OffscreenBitmap::DoneUsing()
{
	// Needs a BeginUsing that gave a view: after a failed Lock the bitmap still exists, but no
	// lock is held.
	if (fBitmap != nullptr)
		fBitmap->Unlock();
}

YBitmap* OffscreenBitmap::Bitmap() const
{
	return fBitmap.get();
}

YView* OffscreenBitmap::View() const
{
	return fBitmap != nullptr ? fBitmap->ChildAt(0) : nullptr;
}

} // namespace YPrivate
