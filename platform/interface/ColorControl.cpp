// YColorControl: the grid of cells, the fields and the value.
#include "interface/ColorControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Screen.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"

using namespace interface_private;

namespace {

// Lets the user pick a colour from a grid of the system's 256 colours, by mouse or arrow keys, or
// type it as red, green and blue numbers. A new colour goes through SetValue, which keeps the
// value, the outlined cell and the text fields in step. The mouse previews colours with SetValue
// and invokes once on release, while keys and fields go through _Choose, which invokes at each
// change.
const float kMinCellSize = 6;
const float kFieldGap = 8;
const float kFieldSpacing = 4;
// Sent by the fields to the control.
constexpr uint32 kFieldChanged = 'ccFC';

// Red goes into the top byte, then green and blue, with the low byte 0: (255, 128, 0) becomes
// 0xFF800000. Alpha is dropped, and ValueAsColor gives it back as 255.
int32 PackColor(rgb_color color)
{
	return int32((uint32(color.red) << 24) | (uint32(color.green) << 16) |
	             (uint32(color.blue) << 8));
}

} // namespace

YColorControl::YColorControl(YPoint leftTop, color_control_layout layout, float cellSize,
                             const char* name, YMessage* message, bool)
    : YControl(YRect(leftTop, leftTop), name, nullptr, message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
               Y_WILL_DRAW | Y_NAVIGABLE),
      fLayout(layout), fCellSize(std::max(cellSize, kMinCellSize)), fFocusCell(0), fPicking(false),
      fValueAtPress(0)
{
	const char* labels[] = {"Red:", "Green:", "Blue:"};
	const char* names[] = {"_red", "_green", "_blue"};
	YTextControl** fields[] = {&fRed, &fGreen, &fBlue};
	for (int i = 0; i < 3; i++) {
		YTextControl* field = new YTextControl(YRect(0, 0, 10, 10), names[i], labels[i], "0",
		                                       new YMessage(kFieldChanged));
		YTextView* text = field->TextView();
		text->SetMaxBytes(3);
		// Refuses printable ASCII other than digits. With three bytes at most a typed number can
		// reach 999, which MessageReceived clamps to 255.
		for (uint32 c = 0x20; c < 0x7F; c++) {
			if (c < '0' || c > '9')
				text->DisallowChar(c);
		}
		text->SetAlignment(Y_ALIGN_RIGHT);
		*fields[i] = field;
		AddChild(field);
	}
	// The fields must exist by now: _Layout and SetValue use all three, and GetPreferredSize reads
	// their frames.
	_Layout();
	ResizeToPreferred();
	SetValue(0);
}

YColorControl::~YColorControl() = default;

void YColorControl::SetValue(int32 value)
{
	// Only red, green and blue are kept.
	value = int32(uint32(value) & 0xFFFFFF00u);
	YControl::SetValue(value);
	// A value that matches no cell exactly, such as a typed one, outlines the cell the colour map
	// gives for it.
	fFocusCell = YScreen().IndexForColor(ValueAsColor());
	_ShowValueInFields();
}

void YColorControl::SetValue(rgb_color color)
{
	SetValue(PackColor(color));
}

rgb_color YColorControl::ValueAsColor()
{
	uint32 value = uint32(Value());
	return make_color(uint8(value >> 24), uint8(value >> 16), uint8(value >> 8), 255);
}

void YColorControl::SetLayout(color_control_layout layout)
{
	fLayout = layout;
	_Layout();
	Invalidate();
}

color_control_layout YColorControl::Layout() const
{
	return fLayout;
}

void YColorControl::SetCellSize(float size)
{
	fCellSize = std::max(size, kMinCellSize);
	_Layout();
	Invalidate();
}

float YColorControl::CellSize() const
{
	return fCellSize;
}

void YColorControl::SetEnabled(bool enabled)
{
	YControl::SetEnabled(enabled);
	for (YTextControl* field : {fRed, fGreen, fBlue})
		field->SetEnabled(enabled);
}

YRect YColorControl::_GridFrame() const
{
	// The layout's number is the column count; the clamp keeps the division below from dividing by
	// zero. Rows round up, so 32 columns give 8 rows and 10 give 26.
	int32 columns = std::clamp(int32(fLayout), 1, 256);
	int32 rows = (256 + columns - 1) / columns;
	return YRect(0, 0, columns * fCellSize, rows * fCellSize);
}

YRect YColorControl::_CellFrame(int32 index) const
{
	int32 columns = std::clamp(int32(fLayout), 1, 256);
	float left = 1 + (index % columns) * fCellSize;
	float top = 1 + (index / columns) * fCellSize;
	// Cells start one unit inside the frame and end one short of the next: at size 8, cell 0 spans
	// 1 to 8 and cell 1 starts at 9.
	return YRect(left, top, left + fCellSize - 1, top + fCellSize - 1);
}

int32 YColorControl::_CellAt(YPoint where) const
{
	YRect grid = _GridFrame().InsetByCopy(1, 1);
	if (!grid.Contains(where))
		return -1;
	int32 columns = std::clamp(int32(fLayout), 1, 256);
	int32 column = int32((where.x - 1) / fCellSize);
	int32 row = int32((where.y - 1) / fCellSize);
	int32 index = row * columns + std::min(column, columns - 1);
	// A column count that does not divide 256 leaves places without a cell: 10 columns by 26 rows
	// make 260, so the last four give -1.
	return index < 256 ? index : -1;
}

rgb_color YColorControl::_CellColor(int32 index) const
{
	// The transparent index shows, and picks, white.
	if (index == Y_TRANSPARENT_MAGIC_CMAP8)
		return make_color(255, 255, 255);
	return YScreen().ColorForIndex(uint8(index));
}

void YColorControl::_Layout()
{
	YRect grid = _GridFrame();
	float left = grid.right + kFieldGap;
	YFont font;
	GetFont(&font);
	// One divider, measured from "Green:", serves all three fields so that their text lines up.
	// Only the fields are moved and sized here; the control's own frame stays as it is.
	float divider = std::ceil(font.StringWidth("Green:")) + 5;
	float width = divider + std::ceil(font.StringWidth("8888")) + 12;
	float top = 0;
	for (YTextControl* field : {fRed, fGreen, fBlue}) {
		float fieldWidth, fieldHeight;
		field->GetPreferredSize(&fieldWidth, &fieldHeight);
		field->SetDivider(divider);
		field->MoveTo(left, top);
		field->ResizeTo(width, fieldHeight);
		top += fieldHeight + kFieldSpacing;
	}
}

void YColorControl::_ShowValueInFields()
{
	rgb_color color = ValueAsColor();
	uint8 parts[] = {color.red, color.green, color.blue};
	YTextControl* fields[] = {fRed, fGreen, fBlue};
	for (int i = 0; i < 3; i++) {
		char text[8];
		snprintf(text, sizeof(text), "%u", unsigned(parts[i]));
		// Only a text that differs is written, so a field already showing its number is not
		// touched while another is edited.
		if (strcmp(fields[i]->Text(), text) != 0)
			fields[i]->SetText(text);
	}
}

void YColorControl::_Choose(rgb_color color)
{
	// SetValue clears the low byte and PackColor leaves it 0, so equal colours compare equal here
	// and send no message.
	int32 value = PackColor(color);
	if (value == Value())
		return;
	SetValue(value);
	Invoke();
}

void YColorControl::AttachedToWindow()
{
	YControl::AttachedToWindow();
	// A control without a valid target takes its window; the fields are aimed at this view
	// instead, so that kFieldChanged arrives in MessageReceived.
	for (YTextControl* field : {fRed, fGreen, fBlue})
		field->SetTarget(this);
	_Layout();
}

void YColorControl::Draw(YRect update)
{
	FillTransparentBackground(this, Bounds());
	bool enabled = IsEnabled();
	YRect grid = _GridFrame();
	SetHighColor(FrameColor(enabled));
	StrokeRect(grid);
	for (int32 i = 0; i < 256; i++) {
		YRect cell = _CellFrame(i);
		if (!cell.Intersects(update))
			continue;
		rgb_color color = _CellColor(i);
		SetHighColor(enabled ? color : tint_color(color, Y_LIGHTEN_2_TINT));
		FillRect(cell);
	}
	// The value's nearest cell is outlined, in the focus colour while the
	// control has the focus.
	YRect chosen = _CellFrame(fFocusCell);
	SetHighColor(ShowsFocus() ? keyboard_navigation_color() : make_color(0, 0, 0));
	StrokeRect(chosen);
	// The white line inside the first keeps the outline visible on dark cells.
	SetHighColor(255, 255, 255);
	StrokeRect(chosen.InsetByCopy(1, 1));
}

void YColorControl::MouseDown(YPoint where)
{
	if (!IsEnabled())
		return;
	if (Flags() & Y_NAVIGABLE)
		MakeFocus(true);
	int32 cell = _CellAt(where);
	if (cell < 0)
		return;
	fPicking = true;
	// Kept so that MouseUp can compare: a drag that comes back to the starting colour sends
	// nothing.
	fValueAtPress = Value();
	SetMouseEventMask(Y_POINTER_EVENTS);
	SetValue(_CellColor(cell));
}

void YColorControl::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (!fPicking)
		return;
	int32 cell = _CellAt(where);
	if (cell >= 0)
		SetValue(_CellColor(cell));
}

void YColorControl::MouseUp(YPoint)
{
	if (!fPicking)
		return;
	fPicking = false;
	if (Value() != fValueAtPress)
		Invoke();
}

void YColorControl::KeyDown(const char* bytes, int32 numBytes)
{
	int32 columns = std::clamp(int32(fLayout), 1, 256);
	int32 move = 0;
	if (numBytes == 1) {
		switch (bytes[0]) {
		case Y_LEFT_ARROW:
			move = -1;
			break;
		case Y_RIGHT_ARROW:
			move = 1;
			break;
		case Y_UP_ARROW:
			move = -columns;
			break;
		case Y_DOWN_ARROW:
			move = columns;
			break;
		default:
			break;
		}
	}
	// Other keys go straight to YView, past YControl::KeyDown, whose Space and Enter would replace
	// the colour with the on or off value.
	if (move == 0 || !IsEnabled()) {
		YView::KeyDown(bytes, numBytes);
		return;
	}
	int32 cell = fFocusCell + move;
	// A move past either end of the grid is dropped. Left and right do run on from the end of one
	// row into the next.
	if (cell < 0 || cell > 255)
		return;
	_Choose(_CellColor(cell));
	// Set after _Choose, because SetValue outlines the index found for the colour, which can be
	// another cell: the transparent cell picks white, whose index is 215. The redraw is needed
	// too, as _Choose does nothing when both cells have the same colour.
	fFocusCell = cell;
	Invalidate();
}

void YColorControl::MessageReceived(YMessage* message)
{
	if (message->what != kFieldChanged) {
		YControl::MessageReceived(message);
		return;
	}
	rgb_color color = ValueAsColor();
	uint8* parts[] = {&color.red, &color.green, &color.blue};
	YTextControl* fields[] = {fRed, fGreen, fBlue};
	for (int i = 0; i < 3; i++)
		*parts[i] = uint8(std::clamp(atoi(fields[i]->Text()), 0, 255));
	_Choose(color);
	// Needed even after _Choose, which returns early on an unchanged value: 999 typed over a red
	// of 255 clamps to 255 again, and the field must still go back to "255".
	_ShowValueInFields();
}

void YColorControl::GetPreferredSize(float* width, float* height)
{
	YRect grid = _GridFrame();
	// _Layout stacks the fields from red down to blue, so these two frames together span all
	// three.
	YRect fields = fRed->Frame() | fBlue->Frame();
	if (width != nullptr)
		*width = std::max(grid.right, fields.right);
	if (height != nullptr)
		*height = std::max(grid.bottom, fields.bottom);
}
