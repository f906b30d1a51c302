// YButton: the face, the press and the window's default button.
#include "interface/Button.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"
#include "interface/Window.h"

using namespace interface_private;

namespace {

// Room around the label, across and down.
const float kLabelPaddingX = 20;
const float kLabelPaddingY = 10;
const float kMinimumWidth = 40;
// The default button's ring lies this far outside its face.
const float kDefaultRing = 2;

} // namespace

YButton::YButton(YRect frame, const char* name, const char* label, YMessage* message,
                 uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags), fDefault(false)
{
}

YButton::~YButton() = default;

// Without a window this only records the flag; AttachedToWindow hands the button to the window
// later.
void YButton::MakeDefault(bool isDefault)
{
	// The window marks and unmarks its buttons, calling back here; it does
	// nothing when it already has it so.
	if (YWindow* window = Window()) {
		if (isDefault)
			window->SetDefaultButton(this);
		else if (window->DefaultButton() == this)
			window->SetDefaultButton(nullptr);
	}
	// The window's call back may have set the flag by now, and then nothing is left to redraw.
	if (isDefault != fDefault) {
		fDefault = isDefault;
		Invalidate();
	}
}

bool YButton::IsDefault() const
{
	return fDefault;
}

void YButton::SetEnabled(bool enabled)
{
	YControl::SetEnabled(enabled);
	// A disabled button must not stay drawn as pressed.
	if (!enabled)
		SetValue(Y_CONTROL_OFF);
}

void YButton::AttachedToWindow()
{
	YControl::AttachedToWindow();
	if (fDefault)
		MakeDefault(true);
}

void YButton::Draw(YRect)
{
	YRect face = Bounds();
	FillTransparentBackground(this, face);
	bool enabled = IsEnabled();
	if (fDefault) {
		SetHighColor(FrameColor(enabled));
		StrokeRoundRect(face, 4, 4);
		face.InsetBy(kDefaultRing, kDefaultRing);
	}
	DrawFace(this, face, 3, Value() == Y_CONTROL_ON, enabled);

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	YFont font;
	GetFont(&font);
	float width = font.StringWidth(label);
	// The 1 is added because right is the last pixel, not the one after it. On a face from 0 to 99
	// a label 40 wide starts at 30 and ends at 69, with 30 free on each side.
	float x = std::floor((face.left + face.right + 1 - width) / 2);
	float baseline = CenteredBaseline(font, face.top, face.bottom);
	SetHighColor(LabelColor(enabled));
	DrawString(label, YPoint(x, baseline));
	if (ShowsFocus())
		DrawFocusLine(this, x, x + width - 1, std::min(baseline + 2, face.bottom - 2));
}

void YButton::MouseDown(YPoint)
{
	if (BeginPress())
		SetValue(Y_CONTROL_ON);
}

void YButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (TrackPress(where))
		SetValue(IsPressed() ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YButton::MouseUp(YPoint where)
{
	if (!IsTracking())
		return;
	// The press is ended and the value reset before Invoke, so that the button no longer counts as
	// pressed while its message goes out.
	bool clicked = EndPress(where);
	SetValue(Y_CONTROL_OFF);
	if (clicked)
		Invoke();
}

void YButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (IsEnabled() && numBytes == 1 && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER)) {
		// The press shows for the moment of the invocation.
		SetValue(Y_CONTROL_ON);
		// Drawn at once: otherwise both value changes would fall into a single redraw, and the
		// press would not be seen.
		if (Window() != nullptr)
			Window()->UpdateIfNeeded();
		SetValue(Y_CONTROL_OFF);
		Invoke();
		return;
	}
	YView::KeyDown(bytes, numBytes);
}

// The minimum width applies to the face, and the ring is added outside it: for a label 15 wide, 15
// + 20 is raised to 40, and a default button asks for 44.
void YButton::GetPreferredSize(float* width, float* height)
{
	YFont font;
	GetFont(&font);
	const char* label = Label();
	float ring = fDefault ? 2 * kDefaultRing : 0;
	if (width != nullptr) {
		float text = label != nullptr ? std::ceil(font.StringWidth(label)) : 0;
		*width = std::max(text + kLabelPaddingX, kMinimumWidth) + ring;
	}
	if (height != nullptr)
		*height = LineHeight(font) + kLabelPaddingY + ring;
}
