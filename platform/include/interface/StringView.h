// A line of text that the user cannot edit: a label, aligned left, centred or
// right in the view, in the high colour on the parent's background.
#pragma once

#include <string>

#include "interface/View.h"

class YStringView : public YView
{
public:
	YStringView(YRect frame, const char* name, const char* text,
	            uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW);
	virtual ~YStringView();

	void SetText(const char* text);
	const char* Text() const;
	void SetAlignment(alignment flag);
	alignment Alignment() const;

	// The view takes its parent's colours, unless it was given its own.
	void AttachedToWindow() override;
	void Draw(YRect update) override;
	// As wide as the text and a line of the font high.
	void GetPreferredSize(float* width, float* height) override;

private:
	std::string fText;
	bool fHasText;
	alignment fAlignment;
};
