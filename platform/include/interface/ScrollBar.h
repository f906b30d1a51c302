// A scroll bar: arrows at both ends, a track and a thumb whose place is the
// bar's value and whose size its proportion. Its value scrolls the target view
// (ValueChanged), and the target's own scrolling moves the bar.
#pragma once

#include <memory>

#include "interface/View.h"

class YMessageRunner;

constexpr float Y_V_SCROLL_BAR_WIDTH = 14;
constexpr float Y_H_SCROLL_BAR_HEIGHT = 14;

class YScrollBar : public YView
{
public:
	YScrollBar(YRect frame, const char* name, YView* target, float min, float max,
	           orientation direction);
	virtual ~YScrollBar();

	// Called when the value changes, by the user or by SetValue, and when the
	// target scrolls by itself. The base scrolls the target to the value.
	virtual void ValueChanged(float newValue);

	void SetValue(float value);
	float Value() const;
	// The visible part of the whole, from 0 to 1: the thumb's size.
	void SetProportion(float proportion);
	float Proportion() const;
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	// An arrow moves by the small step, a click in the track by the big one.
	void SetSteps(float smallStep, float bigStep);
	void GetSteps(float* smallStep, float* bigStep) const;
	void SetTarget(YView* target);
	void SetTarget(const char* targetName);
	YView* Target() const;
	orientation Orientation() const;

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void MessageReceived(YMessage* message) override;

private:
	friend class YView;

	enum Part { kNothing, kBackArrow, kForwardArrow, kPageBack, kPageForward, kThumb };

	Part _PartAt(YPoint where) const;
	YRect _ThumbFrame() const;
	float _Length() const;
	float _Thickness() const;
	void _Step();
	void _StopRepeating();
	void _TargetScrolled(YPoint scroll);
	void _Attach(YView* target);

	YView* fTarget;
	std::string fTargetName;
	orientation fOrientation;
	float fMin;
	float fMax;
	float fValue;
	float fProportion;
	float fSmallStep;
	float fBigStep;
	Part fPressed;
	float fGrabOffset;
	bigtime_t fPressedAt;
	std::unique_ptr<YMessageRunner> fRepeater;
};
