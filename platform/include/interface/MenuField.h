// A labelled pop-up field: a label in a column of its own (up to the
// divider) and, after it, a face that shows the label of the menu's item
// (the marked item's, for a menu that takes its label from it) and opens the
// menu when pressed, or when Space or the down arrow is pressed while the
// field has the focus. The field owns its menu, through the item of the menu
// bar inside it; a program may put an item of its own in that bar instead.
#pragma once

#include <string>

#include "interface/View.h"

class YMenu;
class YMenuBar;
class YMenuItem;

class YMenuField : public YView
{
public:
	// The field takes the menu.
	YMenuField(YRect frame, const char* name, const char* label, YMenu* menu,
	           uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	           uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YMenuField();

	// The menu of the bar's first item, or null.
	YMenu* Menu() const;
	YMenuBar* MenuBar() const;
	// The bar's first item, which opens the menu.
	YMenuItem* MenuItem() const;

	virtual void SetLabel(const char* label);
	const char* Label() const;
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetAlignment(alignment label);
	alignment Alignment() const;
	// Where the label's column ends and the face begins.
	virtual void SetDivider(float position);
	float Divider() const;
	// The small arrow at the right of the face.
	void ShowPopUpMarker();
	void HidePopUpMarker();
	bool IsPopUpMarkerShown() const;

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	// Room for the label and the widest item of the menu, a line high.
	void GetPreferredSize(float* width, float* height) override;

private:
	class FieldBar;
	class FieldItem;
	friend class FieldItem;

	void _LayoutBar();
	bool _ShowsFocus() const;

	std::string fLabel;
	bool fHasLabel;
	float fDivider;
	alignment fAlignment;
	bool fEnabled;
	bool fMarkerShown;
	FieldBar* fBar;
};
