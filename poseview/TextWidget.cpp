/*
 * Places one text of a pose, draws it and runs its in-place editor. The rectangles come from
 * _TextRect, which differs by view mode, except for the list cell of ColumnRect, which does not
 * depend on the text. An edit begins in MouseUp or StartEdit, which puts a framed text view into
 * the pose view. EditorKeyFilter then turns Tab, Enter and Escape into calls on the pose view or
 * its active pose, and StopEdit takes the editor down. StopEdit finds the editor by its view
 * names, since the widget keeps no pointer to it.
 */
#include "poseview/TextWidget.h"

#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "poseview/WidgetAttributeText.h"

#include "fileops/FSUtils.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"

#include "app/Message.h"
#include "app/MessageFilter.h"
#include "interface/ScrollView.h"
#include "interface/TextView.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "storage/Volume.h"

#include <algorithm>

namespace YPrivate {

namespace {

// How often the delayed rename looks at the mouse.
constexpr bigtime_t kDelayedEditPoll = 100000;
// The narrowest click area of a text.
constexpr float kMinClickWidth = 20;

// Whether the entry is a Trash folder (the one of its volume).
// FIXME: the file operations' own test of the Trash, once they have one.
bool IsTrashFolder(const YEntry& entry)
{
	// The Trash is looked up on the entry's own volume. A failed lookup counts as "not the Trash",
	// so StartEdit goes on with the edit.
	node_ref node;
	if (entry.GetNodeRef(&node) != Y_OK)
		return false;
	YVolume volume(node.device);
	YPath path;
	if (volume.InitCheck() != Y_OK ||
	    find_directory(Y_TRASH_DIRECTORY, &path, false, &volume) != Y_OK)
		return false;
	return YEntry(path.Path()) == entry;
}

// The editor's keys: Tab moves to the next (Shift: previous) editable
// column, Enter commits, Escape abandons. It holds its pose view, whose
// child the editor is.
class EditorKeyFilter : public YMessageFilter
{
public:
	explicit EditorKeyFilter(YPoseView* view) : YMessageFilter(Y_KEY_DOWN), fPoseView(view) {}

	filter_result Filter(YMessage* message, YHandler**) override
	{
		int8 key;
		// A key message without a byte goes on to the text view unchanged.
		if (message->FindInt8("byte", &key) != Y_OK)
			return Y_DISPATCH_MESSAGE;
		// The editor goes when the edit ends, but only after this returns
		// (YPoseView::RetireEditor).
		switch (key) {
		case Y_TAB:
			// Tab is swallowed even when no pose is active, so that no tab character gets into the
			// edited text.
			if (YPose* pose = fPoseView->ActivePose()) {
				int32 modifiers = 0;
				message->FindInt32("modifiers", &modifiers);
				if ((modifiers & Y_SHIFT_KEY) != 0)
					pose->EditPreviousWidget(fPoseView);
				else
					pose->EditNextWidget(fPoseView);
			}
			return Y_SKIP_MESSAGE;
		case Y_ENTER:
			fPoseView->CommitActivePose(true);
			return Y_SKIP_MESSAGE;
		case Y_ESCAPE:
			fPoseView->CommitActivePose(false);
			return Y_SKIP_MESSAGE;
		default:
			return Y_DISPATCH_MESSAGE;
		}
	}

private:
	YPoseView* fPoseView;
};

} // namespace

// Hash, alignment and editability are copied from the column here; the widget keeps no column
// pointer, so callers pass the column in for each calculation.
YTextWidget::YTextWidget(Model* model, YColumn* column, YPoseView* view)
    : fText(WidgetAttributeText::NewWidgetText(model, column, view)), fAttrHash(column->AttrHash()),
      fAlignment(column->Alignment()), fEditable(column->Editable()), fVisible(true),
      fActive(false), fSymLink(model->Kind() == kKindSymLink)
{
}

YTextWidget::~YTextWidget() = default;

YString YTextWidget::Text() const
{
	if (StringAttributeText* text = dynamic_cast<StringAttributeText*>(fText.get()))
		return YString(text->Value());
	return YString();
}

float YTextWidget::TextWidth(const YPoseView* view) const
{
	return fText->Width(view);
}

float YTextWidget::PreferredWidth(const YPoseView* view) const
{
	return fText->PreferredWidth(view) + 1;
}

int YTextWidget::Compare(const YTextWidget& other, const YPoseView* view) const
{
	return fText->Compare(*other.fText, view);
}

void YTextWidget::RecalculateText(const YPoseView* view)
{
	// The text is marked dirty before it is checked against the view. Nothing is invalidated here,
	// so a redraw is left to the caller.
	fText->SetDirty(true);
	fText->CheckViewChanged(view);
}

YRect YTextWidget::_TextRect(YPoint loc, const YColumn* column, const YPoseView* view,
                             float width) const
{
	// The column is read only in list mode, so other modes may pass null, as StopEdit does. For a
	// left-aligned text 50 wide in a column at offset 30, with loc.x 0, the result runs from 30 to
	// 81.
	YRect rect;
	if (view->ViewMode() == kListMode) {
		float x = loc.x + column->Offset();
		switch (fAlignment) {
		case Y_ALIGN_RIGHT:
			rect.right = x + column->Width();
			// The left edge is held at 0 when the text is wider than the room before it: with x
			// 10, column width 40 and text width 60, right is 50 and left is 0 instead of -11.
			rect.left = std::max(0.0f, rect.right - width - 1);
			break;
		case Y_ALIGN_CENTER:
			rect.left = std::max(0.0f, x + column->Width() / 2 - width / 2);
			rect.right = rect.left + width + 1;
			break;
		default:
			rect.left = x;
			rect.right = x + width + 1;
			break;
		}
		rect.bottom = loc.y + view->ListElemHeight() - 1;
	} else {
		// Icon mode centres the text on a width of 32, so a text 50 wide starts 9 to the left of
		// loc.x. The remaining modes start it 19 to the right.
		rect.left = view->ViewMode() == kIconMode ? loc.x + (32 - width) / 2 : loc.x + 19;
		rect.right = rect.left + width;
		rect.bottom = loc.y + view->IconPoseHeight();
	}
	// The height is one font height measured up from the bottom, however tall the row or pose is.
	rect.top = rect.bottom - YPoseView::FontHeight();
	return rect;
}

YRect YTextWidget::CalcRect(YPoint loc, const YColumn* column, const YPoseView* view) const
{
	return _TextRect(loc, column, view, fText->Width(view));
}

YRect YTextWidget::CalcOldRect(YPoint loc, const YColumn* column, const YPoseView* view) const
{
	return _TextRect(loc, column, view, fText->CurrentWidth());
}

YRect YTextWidget::CalcClickRect(YPoint loc, const YColumn* column, const YPoseView* view) const
{
	YRect rect = CalcRect(loc, column, view);
	// The left edge stays and the right one moves. A text 9 wide gets a click area of 20, or of 12
	// if its column is only 12 wide.
	if (rect.Width() < kMinClickWidth) {
		float width = column != nullptr && column->Width() < kMinClickWidth ? column->Width()
		                                                                    : kMinClickWidth;
		rect.right = rect.left + width;
	}
	return rect;
}

YRect YTextWidget::ColumnRect(YPoint loc, const YColumn* column, const YPoseView* view) const
{
	if (view->ViewMode() != kListMode)
		return CalcRect(loc, column, view);
	float bottom = loc.y + view->ListElemHeight() - 1;
	return YRect(loc.x + column->Offset(), bottom - YPoseView::FontHeight(),
	             loc.x + column->Offset() + column->Width(), bottom);
}

void YTextWidget::CheckAndUpdate(YPoint loc, const YColumn* column, YPoseView* view)
{
	// The old rectangle has to be taken before the checks below, which may change the width it is
	// built from. List mode needs none, as its cell is the same for any text.
	YRect old;
	if (view->ViewMode() != kListMode)
		old = CalcOldRect(loc, column, view);
	if (!fText->CheckAttributeChanged() || !fText->CheckViewChanged(view))
		return;
	// Outside list mode the old and new rectangles are joined, so that a text shrinking from 80 to
	// 50 also has its former end erased.
	if (view->ViewMode() == kListMode)
		view->Invalidate(ColumnRect(loc, column, view));
	else
		view->Invalidate(old | CalcRect(loc, column, view));
}

void YTextWidget::Draw(YRect eraseRect, YRect textRect, float, YPoseView* view, YView* drawView,
                       bool selected, uint32 clipboardMode, YPoint offset, bool direct)
{
	// Without direct, the drawing mode and colours stay as the caller set them on drawView. The
	// offset moves the erased area and the text alike.
	if (direct) {
		if (view->EraseWidgetTextBackground() || selected) {
			drawView->SetDrawingMode(Y_OP_COPY);
			drawView->FillRect(eraseRect.OffsetByCopy(offset), Y_SOLID_LOW);
		} else {
			drawView->SetDrawingMode(Y_OP_OVER);
		}
	}
	textRect.OffsetBy(offset);
	// The baseline lies one descent above the bottom, which keeps letters such as "g" inside the
	// rectangle.
	drawView->MovePenTo(textRect.left + 1, textRect.bottom - YPoseView::FontInfo().descent);

	if (direct) {
		rgb_color color;
		if (!view->IsDesktopWindow())
			color = !selected || view->EraseWidgetTextBackground() ? make_color(0, 0, 0)
			                                                       : make_color(255, 255, 255);
		else
			color = !selected ? view->DeskTextColor() : make_color(255, 255, 255);
		if (clipboardMode == 'Tmsl' && !selected) {
			// A cut entry is drawn faded.
			drawView->SetDrawingMode(Y_OP_ALPHA);
			drawView->SetBlendingMode(Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY);
			color.alpha = 64;
		}
		drawView->SetHighColor(color);
	}
	drawView->DrawString(fText->FittingText(view));

	YColumn* first = view->FirstColumn();
	// Only the first column's text gets the line; it is recognised by attribute hash.
	if (fSymLink && first != nullptr && first->AttrHash() == fAttrHash) {
		// Names of links are underlined with a dotted line.
		if (direct)
			drawView->SetHighColor(125, 125, 125);
		drawView->StrokeLine(textRect.LeftBottom(),
		                     YPoint(textRect.left + fText->Width(view), textRect.bottom),
		                     Y_MIXED_COLORS);
	}
}

void YTextWidget::MouseUp(YRect rect, YPoseView* view, YPose* pose, YPoint, bool delayedEdit)
{
	if (!fEditable || !fText->IsEditable())
		return;
	if (delayedEdit) {
		// A second press within the click interval is a double click or a
		// drag, not a rename; leaving the text or holding a modifier starts
		// the editor at once.
		bigtime_t interval = 500000;
		get_click_speed(&interval);
		bigtime_t end = system_time() + interval;
		while (system_time() < end) {
			YPoint where;
			uint32 buttons;
			// The mouse is polled directly, because this loop holds the calling thread until the
			// interval is over.
			view->GetMouse(&where, &buttons, false);
			if (buttons != 0)
				return;
			if (!rect.Contains(where) ||
			    (modifiers() & (Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_MENU_KEY)) != 0)
				break;
			// Sleeps no longer than the time left: with 30000 to go it waits 30000, not 100000.
			// The lower bound of 0 covers the end passing after the loop's test.
			snooze(std::min(kDelayedEditPoll, std::max(bigtime_t(0), end - system_time())));
		}
	}
	StartEdit(rect, view, pose);
}

void YTextWidget::StartEdit(YRect rect, YPoseView* view, YPose* pose)
{
	if (!fEditable || !fText->IsEditable())
		return;
	Model* model = pose->TargetModel();
	YEntry entry(model->EntryRef());
	if (model->IsRoot() || IsTrashFolder(entry))
		return;
	// Asked before the running edit is committed, so a refusal leaves that edit as it is.
	if (!ConfirmChangeIfWellKnownDirectory(&entry, "rename"))
		return;
	// One editor at a time: another edit ends before this one begins.
	view->CommitActivePose(true);

	YTextView* textView =
	    new YTextView(rect.OffsetByCopy(-2, -1), kWidgetTextViewName, rect,
	                  &YPoseView::CurrentFont(), nullptr, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
	textView->SetWordWrap(false);
	DisallowMetaKeys(textView);
	// Nothing else here gives the text view its content, so this must come before the line is
	// measured.
	fText->SetUpEditing(textView);
	textView->AddFilter(new EditorKeyFilter(view));

	float lineWidth = textView->LineWidth();
	float lineHeight = textView->LineHeight();
	textView->ResizeTo(lineWidth + 3, lineHeight + 1);
	// The inset of 2 and 1 undoes the shift of the frame above: a text at left 100 gets a frame at
	// 98 and starts at 100 again.
	textView->SetTextRect(YRect(2, 1, lineWidth + 2, lineHeight + 1));

	YScrollView* border = new YScrollView(kBorderViewName, textView, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	                                      0, false, false, Y_PLAIN_BORDER);
	view->AddChild(border);

	alignment align = Y_ALIGN_LEFT;
	if (view->ViewMode() == kIconMode)
		align = Y_ALIGN_CENTER;
	else if (view->ViewMode() == kListMode)
		align = alignment(fAlignment);
	textView->SetAlignment(align);
	textView->MakeResizable(true, border);

	// The key filter reaches the pose through ActivePose, so Tab would do nothing without this.
	view->SetActivePose(pose);
	fActive = true;
	textView->SelectAll();
	textView->MakeFocus();
	// The widget counts as hidden while the editor stands in its place; StopEdit makes it visible
	// again.
	fVisible = false;
	view->Invalidate(rect);
	if (YWindow* window = view->Window())
		window->UpdateIfNeeded();
}

void YTextWidget::StopEdit(bool saveChanges, YPoint loc, YPoseView* view, YPose* pose, int32 index)
{
	// Once the frame has been removed, a further call finds no editor and returns here.
	YView* border = view->FindView(kBorderViewName);
	YTextView* textView = border != nullptr
	                          ? dynamic_cast<YTextView*>(border->FindView(kWidgetTextViewName))
	                          : nullptr;
	YColumn* column = view->ColumnFor(fAttrHash);
	if (border == nullptr || textView == nullptr || column == nullptr)
		return;

	// Closed before anything else, so that nothing during the commit (its
	// alerts draw the window) finds the editor still up.
	fActive = false;
	fVisible = true;
	// A successful commit may move the pose in the sort order. Its index is therefore read again
	// and, in list mode, loc.y follows it, so that the new row is redrawn: index 7 with rows 20
	// high gives 140.
	if (saveChanges && fText->CommitEditedText(textView)) {
		view->CheckPoseSortOrder(pose, index);
		index = view->IndexOfPose(pose);
		if (view->ViewMode() == kListMode)
			loc.y = index * view->ListElemHeight();
	}
	if (view->ViewMode() == kListMode)
		view->Invalidate(ColumnRect(loc, column, view));
	else
		view->Invalidate(CalcRect(loc, nullptr, view));

	// The frame is handed over, not deleted, because this may be running inside the editor's own
	// key filter.
	border->RemoveSelf();
	view->RetireEditor(border);
	if (YWindow* window = view->Window())
		window->UpdateIfNeeded();
	view->MakeFocus();
}

void YTextWidget::SelectAll(YPoseView* view)
{
	if (YTextView* textView = dynamic_cast<YTextView*>(view->FindView(kWidgetTextViewName)))
		textView->SelectAll();
}

} // namespace YPrivate
