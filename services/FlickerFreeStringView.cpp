/*
 * Draws the text into an off-screen bitmap and copies the result to the view in a single step.
 * AttachedToWindow and both colour setters keep the base view transparent, while fViewColor and
 * fLowColor hold the colours that Draw passes to the off-screen view. With a parent, Draw takes
 * both from the parent's view colour each time, so colours given to the setters last only in a
 * view without one. Off-screen drawing must lie between BeginUsing and DoneUsing.
 */
#include "services/FlickerFreeStringView.h"

#include "interface/Bitmap.h"
#include "services/OffscreenBitmap.h"

namespace YPrivate {

namespace {

// The text keeps this far from the left or right edge.
constexpr float kTextInset = 2;

} // namespace

FlickerFreeStringView::FlickerFreeStringView(YRect frame, const char* name, const char* text,
                                             uint32 resizeMask, uint32 flags)
    : FlickerFreeStringView(frame, name, text, nullptr, resizeMask, flags)
{
}

FlickerFreeStringView::FlickerFreeStringView(YRect frame, const char* name, const char* text,
                                             YBitmap* background, uint32 resizeMask, uint32 flags)
    : YStringView(frame, name, text, resizeMask, flags), fViewColor(YView::ViewColor()),
      fLowColor(YView::LowColor()), fBackground(background)
{
}

// Defined here because unique_ptr needs the complete OffscreenBitmap to delete it, and the header
// only declares that class.
FlickerFreeStringView::~FlickerFreeStringView() = default;

void FlickerFreeStringView::AttachedToWindow()
{
	YStringView::AttachedToWindow();
	if (YView* parent = Parent()) {
		fViewColor = parent->ViewColor();
		fLowColor = parent->ViewColor();
	}
	// The base setters are named outright; this class's own would store the transparent value as a
	// drawing colour.
	YView::SetViewColor(Y_TRANSPARENT_32_BIT);
	YView::SetLowColor(Y_TRANSPARENT_32_BIT);
}

void FlickerFreeStringView::SetViewColor(rgb_color color)
{
	if (fViewColor != color) {
		fViewColor = color;
		Invalidate();
	}
	YView::SetViewColor(Y_TRANSPARENT_32_BIT);
}

void FlickerFreeStringView::SetLowColor(rgb_color color)
{
	if (fLowColor != color) {
		fLowColor = color;
		Invalidate();
	}
	YView::SetLowColor(Y_TRANSPARENT_32_BIT);
}

void FlickerFreeStringView::Draw(YRect)
{
	YRect bounds = Bounds();
	if (fBitmap == nullptr)
		fBitmap = std::make_unique<OffscreenBitmap>(bounds);
	// A new bitmap when the bounds changed.
	YView* offscreen = fBitmap->BeginUsing(bounds);
	if (offscreen == nullptr)
		return;

	if (YView* parent = Parent()) {
		fViewColor = parent->ViewColor();
		fLowColor = parent->ViewColor();
	}
	YFont font;
	GetFont(&font);
	offscreen->SetViewColor(fViewColor);
	offscreen->SetHighColor(HighColor());
	offscreen->SetLowColor(fLowColor);
	offscreen->SetFont(&font);
	offscreen->SetDrawingMode(Y_OP_COPY);

	// Frame is in the parent's coordinates, so it selects the part of the background that lies
	// beneath this view.
	if (fBackground != nullptr)
		offscreen->DrawBitmap(fBackground, Frame(), bounds);
	else
		offscreen->FillRect(bounds, Y_SOLID_LOW);

	if (const char* text = Text()) {
		float width = font.StringWidth(text);
		float x;
		switch (Alignment()) {
		case Y_ALIGN_RIGHT:
			x = bounds.right - kTextInset - width;
			break;
		case Y_ALIGN_CENTER:
			x = bounds.Width() / 2 - width / 2;
			break;
		case Y_ALIGN_LEFT:
		default: {
			// The first character's ink, not its pen position, keeps the inset.
			edge_info edge;
			font.GetEdges(text, 1, &edge);
			// Edges are fractions of the font size: with left 0, an edge of 0.1 and size 12, x is
			// 0 + 2 - 1.2 = 0.8.
			x = bounds.left + kTextInset - edge.left * font.Size();
			break;
		}
		}
		font_height height;
		font.GetHeight(&height);
		offscreen->DrawString(text, YPoint(x, bounds.bottom - (height.descent + 1)));
	}
	// The off-screen drawing must be finished before its bitmap is copied.
	offscreen->Sync();

	SetDrawingMode(Y_OP_COPY);
	DrawBitmap(fBitmap->Bitmap(), bounds.LeftTop());
	fBitmap->DoneUsing();
}

} // namespace YPrivate
