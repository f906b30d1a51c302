// A string view that draws its text off the screen first and then shows it in
// one copy, so that text that changes often (a count, a progress line) does not
// flicker. Its real colours stay transparent; the colours it is given are
// those of the off-screen drawing. It may draw over a part of a background
// bitmap (the parent's), which it does not own.
#pragma once

#include "interface/StringView.h"

#include <memory>

namespace YPrivate {

class OffscreenBitmap;

class FlickerFreeStringView : public YStringView
{
public:
	FlickerFreeStringView(YRect frame, const char* name, const char* text,
	                      uint32 resizeMask = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	                      uint32 flags = Y_WILL_DRAW);
	FlickerFreeStringView(YRect frame, const char* name, const char* text, YBitmap* background,
	                      uint32 resizeMask = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	                      uint32 flags = Y_WILL_DRAW);
	~FlickerFreeStringView() override;

	void AttachedToWindow() override;
	void Draw(YRect update) override;

	// The colours of the off-screen drawing; the view's own stay transparent.
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetViewColor(make_color(r, g, b, a));
	}
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetLowColor(make_color(r, g, b, a));
	}

private:
	std::unique_ptr<OffscreenBitmap> fBitmap;
	rgb_color fViewColor;
	rgb_color fLowColor;
	YBitmap* fBackground;
};

} // namespace YPrivate
