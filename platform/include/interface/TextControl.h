// A labelled one-line text field: a label in a column of its own (up to the
// divider) and, after it, a framed text view in which the user types. The
// control is invoked when the user presses Enter in the field, or leaves it
// after changing the text; the modification message goes out at every change
// the user makes. The text has no line breaks: pasted ones become spaces.
#pragma once

#include <memory>

#include "interface/Control.h"

class YTextView;

class YTextControl : public YControl
{
public:
	YTextControl(YRect frame, const char* name, const char* label, const char* text,
	             YMessage* message, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	             uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YTextControl();

	// Sets the text without telling of a modification.
	virtual void SetText(const char* text);
	const char* Text() const;
	// The field; it belongs to the control.
	YTextView* TextView() const;

	// The control takes the message (null for none).
	virtual void SetModificationMessage(YMessage* message);
	YMessage* ModificationMessage() const;

	virtual void SetAlignment(alignment label, alignment text);
	void GetAlignment(alignment* label, alignment* text) const;
	// Where the label's column ends and the field begins.
	virtual void SetDivider(float position);
	float Divider() const;

	void SetEnabled(bool enabled) override;
	// The field takes the focus.
	void MakeFocus(bool focus = true) override;

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	void MouseDown(YPoint where) override;
	// The control keeps its width and is a line of the field high.
	void GetPreferredSize(float* width, float* height) override;

private:
	class TextInput;
	friend class TextInput;

	YRect _FieldFrame() const;
	void _LayoutField();
	void _UserChanged();
	void _Commit();

	TextInput* fText;
	std::unique_ptr<YMessage> fModificationMessage;
	alignment fLabelAlignment;
	float fDivider;
	bool fChangedSinceInvoke;
	bool fSettingText;
};
