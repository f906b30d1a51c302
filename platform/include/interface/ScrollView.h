// A frame around a target view, with scroll bars along its right and bottom
// edges that scroll the target. The scroll view takes the target's place and
// size (plus the border and the bars) and owns it as its child.
#pragma once

#include "interface/ScrollBar.h"
#include "interface/View.h"

class YScrollView : public YView
{
public:
	YScrollView(const char* name, YView* target, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	            uint32 flags = 0, bool horizontal = false, bool vertical = false,
	            border_style border = Y_FANCY_BORDER);
	virtual ~YScrollView();

	YScrollBar* ScrollBar(orientation direction) const;
	void SetBorder(border_style border);
	border_style Border() const;
	// Puts another view inside (the old one leaves, and becomes the caller's).
	void SetTarget(YView* target);
	YView* Target() const;

	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	static float _BorderSize(border_style border);
	static YRect _FrameFor(YView* target, bool horizontal, bool vertical, border_style border);
	void _Layout();

	YView* fTarget;
	YScrollBar* fHorizontal;
	YScrollBar* fVertical;
	border_style fBorder;
};
