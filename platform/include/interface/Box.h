// A box: a border around a group of views, with a label (a text, or a view
// such as a pop-up field) at its top left. The fancy border is etched, the
// plain border a line; Y_NO_BORDER draws none. The box owns its label view.
#pragma once

#include <string>

#include "interface/View.h"

class YBox : public YView
{
public:
	YBox(YRect frame, const char* name = nullptr,
	     uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	     uint32 flags = Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
	     border_style border = Y_FANCY_BORDER);
	virtual ~YBox();

	void SetBorder(border_style border);
	border_style Border() const;

	// A text label (null for none); it replaces a label view.
	void SetLabel(const char* label);
	// A view as the label, placed at the top left; the box takes it and
	// deletes the view or text it had before. Null removes the label.
	void SetLabel(YView* labelView);
	// The text label, or null.
	const char* Label() const;
	YView* LabelView() const;

	// The area inside the border (and below the label), in the box's
	// coordinates.
	YRect InnerFrame() const;

	// The box takes its parent's colours, unless it was given its own.
	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	// Where the top edge of the border runs, and the label's extent across.
	float _TopLine() const;
	void _LabelSpan(float* left, float* right) const;

	border_style fBorder;
	std::string fLabel;
	bool fHasLabel;
	YView* fLabelView;
};
