// A button whose face is a picture: one for each of on and off, enabled and
// disabled (a missing disabled picture falls back to the enabled one). A
// one-state button is a push button: it shows "on" while pressed and invokes
// when released on itself. A two-state button keeps its value: a click
// toggles it, and invokes. Space or Enter, while it has the focus, does the
// same as a click.
#pragma once

#include <memory>

#include "interface/Control.h"

class YPicture;

// Behaviours.
enum {
	Y_ONE_STATE_BUTTON = 0,
	Y_TWO_STATE_BUTTON = 1,
};

class YPictureButton : public YControl
{
public:
	// The button keeps copies of the pictures (either may be null); the
	// caller keeps its own.
	YPictureButton(YRect frame, const char* name, YPicture* on, YPicture* off, YMessage* message,
	               uint32 behavior = Y_ONE_STATE_BUTTON,
	               uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	               uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YPictureButton();

	// Each setter keeps a copy of the picture, or none for null. The getters
	// answer the button's copies (null when none).
	virtual void SetEnabledOn(YPicture* picture);
	virtual void SetEnabledOff(YPicture* picture);
	virtual void SetDisabledOn(YPicture* picture);
	virtual void SetDisabledOff(YPicture* picture);
	YPicture* EnabledOn() const;
	YPicture* EnabledOff() const;
	YPicture* DisabledOn() const;
	YPicture* DisabledOff() const;

	virtual void SetBehavior(uint32 behavior);
	uint32 Behavior() const;

	// A one-state button disabled while pressed lets go.
	void SetEnabled(bool enabled) override;

	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	// The pictures have no size of their own: the button keeps its frame's.
	void GetPreferredSize(float* width, float* height) override;

private:
	void _SetPicture(std::unique_ptr<YPicture>* slot, const YPicture* picture);
	// The picture the button shows now: the state's, or the enabled one of
	// the same value for want of a disabled one.
	const YPicture* _Face() const;

	std::unique_ptr<YPicture> fEnabledOn;
	std::unique_ptr<YPicture> fEnabledOff;
	std::unique_ptr<YPicture> fDisabledOn;
	std::unique_ptr<YPicture> fDisabledOff;
	uint32 fBehavior;
};
