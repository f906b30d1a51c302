// A progress bar with a line of text above it: a label and a text at the
// left, a trailing text and a trailing label at the right. The bar fills in
// proportion to the value, from 0 up to the maximum value.
#pragma once

#include <string>

#include "interface/View.h"

class YStatusBar : public YView
{
public:
	YStatusBar(YRect frame, const char* name, const char* label = nullptr,
	           const char* trailingLabel = nullptr);
	virtual ~YStatusBar();

	void SetBarColor(rgb_color color);
	rgb_color BarColor() const;
	void SetBarHeight(float height);
	float BarHeight() const;
	void SetMaxValue(float max);
	float MaxValue() const;

	// The texts that follow the label and precede the trailing label.
	void SetText(const char* text);
	void SetTrailingText(const char* text);
	const char* Text() const;
	const char* TrailingText() const;
	const char* Label() const;
	const char* TrailingLabel() const;

	// The value, kept between 0 and the maximum, and the texts (a null text
	// leaves that text as it is).
	void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);
	void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
	float CurrentValue() const;
	// Back to 0 with no texts, and new labels.
	void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);

	// The bar takes its parent's colours, unless it was given its own.
	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	// As wide as the texts and labels need, a line of text and the bar high.
	void GetPreferredSize(float* width, float* height) override;

private:
	YRect _BarFrame() const;

	std::string fLabel;
	std::string fTrailingLabel;
	std::string fText;
	std::string fTrailingText;
	rgb_color fBarColor;
	float fBarHeight;
	float fMax;
	float fValue;
};
