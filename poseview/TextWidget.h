// YTextWidget: one text of one pose, the name under or beside an icon or one
// cell of a list row. It places its text in the pose's frame by view mode
// and column alignment, draws it, tells its click area, refreshes itself
// when the entry changes, and carries the in-place editor with which the user
// renames an entry or edits an attribute: a text view named "WidgetTextView"
// in a bordered frame named "BorderView", a child of the pose view while the
// edit lasts. What the text says, how it is fitted and how an edit is
// committed is the column text's (WidgetAttributeText).
#pragma once

#include "interface/Point.h"
#include "interface/Rect.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <memory>

class YMessage;
class YMessageFilter;
class YView;

namespace YPrivate {

class Model;
class WidgetAttributeText;
class YColumn;
class YPose;
class YPoseView;

// The names by which the editor's views are found.
inline constexpr char kWidgetTextViewName[] = "WidgetTextView";
inline constexpr char kBorderViewName[] = "BorderView";

class YTextWidget
{
public:
	YTextWidget(Model* model, YColumn* column, YPoseView* view);
	virtual ~YTextWidget();
	YTextWidget(const YTextWidget&) = delete;
	YTextWidget& operator=(const YTextWidget&) = delete;

	// The full text of a string column, else "".
	YString Text() const;
	WidgetAttributeText* AttributeText() const { return fText.get(); }
	float TextWidth(const YPoseView* view) const;
	float PreferredWidth(const YPoseView* view) const;
	int Compare(const YTextWidget& other, const YPoseView* view) const;
	void RecalculateText(const YPoseView* view);

	YRect CalcRect(YPoint loc, const YColumn* column, const YPoseView* view) const;
	// As CalcRect, with the width as it stands (no refitting).
	YRect CalcOldRect(YPoint loc, const YColumn* column, const YPoseView* view) const;
	// CalcRect, at least 20 pixels wide.
	YRect CalcClickRect(YPoint loc, const YColumn* column, const YPoseView* view) const;
	// List mode: the cell's whole text line; icon modes: CalcRect.
	YRect ColumnRect(YPoint loc, const YColumn* column, const YPoseView* view) const;

	// Redraws what an entry change altered.
	void CheckAndUpdate(YPoint loc, const YColumn* column, YPoseView* view);
	void Draw(YRect eraseRect, YRect textRect, float width, YPoseView* view, YView* drawView,
	          bool selected, uint32 clipboardMode, YPoint offset, bool direct);

	// A click ended on the text: waits out the click interval when the pose
	// renames with a delay, then starts editing unless a second press came.
	void MouseUp(YRect rect, YPoseView* view, YPose* pose, YPoint where, bool delayedEdit);
	void StartEdit(YRect rect, YPoseView* view, YPose* pose);
	void StopEdit(bool saveChanges, YPoint loc, YPoseView* view, YPose* pose, int32 index);
	void SelectAll(YPoseView* view);

	uint32 AttrHash() const { return fAttrHash; }
	int32 Alignment() const { return fAlignment; }
	bool IsEditable() const { return fEditable; }
	void SetEditable(bool editable) { fEditable = editable; }
	bool IsVisible() const { return fVisible; }
	void SetVisible(bool visible) { fVisible = visible; }
	bool IsActive() const { return fActive; }
	void SetActive(bool active) { fActive = active; }
	bool IsSymLink() const { return fSymLink; }

private:
	YRect _TextRect(YPoint loc, const YColumn* column, const YPoseView* view, float width) const;

	std::unique_ptr<WidgetAttributeText> fText;
	uint32 fAttrHash;
	int32 fAlignment; // 0 left, 1 right, 2 centre
	bool fEditable : 1;
	bool fVisible : 1;
	bool fActive : 1;
	bool fSymLink : 1;
};

} // namespace YPrivate
