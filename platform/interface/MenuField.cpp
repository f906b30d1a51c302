// YMenuField: the label, the face in its menu bar, and opening the menu.
#include "interface/MenuField.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/MenuMetrics.h"
#include "interface/MenuSession.h"
#include "interface/Window.h"
#include "support/String.h"

using namespace interface_private;

namespace {

const float kLabelGap = 5;
// The face's text starts this far in; the marker takes this much at the
// right.
const float kFaceTextLeft = 6;
const float kMarkerArea = 14;
const float kFacePadY = 3;

} // namespace

// The menu bar inside the field: one item, as wide as the bar, which is not
// the window's key menu bar.
class YMenuField::FieldBar : public YMenuBar
{
public:
	explicit FieldBar(YRect frame)
	    : YMenuBar(frame, "_mc_mb_", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, false)
	{
		SetItemMargins(0, 0, 0, 0);
	}

	void AttachedToWindow() override
	{
		YMenuBar::AttachedToWindow();
		// A field's menu is no menu bar of the window's: its shortcuts are
		// the window's real menu bar's.
		if (Window()->KeyMenuBar() == this)
			Window()->SetKeyMenuBar(nullptr);
	}

	// The field draws the whole face; the bar has no line of its own.
	void Draw(YRect update) override { YMenu::Draw(update); }

	void FrameResized(float width, float height) override
	{
		YMenuBar::FrameResized(width, height);
		InvalidateLayout();
		Invalidate();
	}

	void Relayout() { InvalidateLayout(); }

	// Opens the menu as a click that lets go at once would: it stays open
	// until the user chooses or clicks elsewhere.
	void OpenFromKeyboard()
	{
		YMenuItem* item = ItemAt(0);
		YWindow* window = Window();
		if (item == nullptr || window == nullptr || !item->IsEnabled())
			return;
		window->MenusBeginning();
		MenuSession::Options options;
		options.clickToOpen = ConvertToScreen(item->Frame());
		YPoint where = ConvertToScreen(item->Frame().LeftBottom());
		auto session = MenuSession::Start(this, window, false, options, where, 0);
		session->OpenRootItem(item);
	}
};

// The item that opens the menu, drawn as the field's face.
class YMenuField::FieldItem : public YMenuItem
{
public:
	FieldItem(YMenuField* field, YMenu* menu) : YMenuItem(menu), fField(field) {}

protected:
	void GetContentSize(float* width, float* height) override
	{
		YMenu* bar = Menu();
		YFont font;
		bar->GetFont(&font);
		if (width != nullptr)
			*width = std::max(bar->Bounds().Width() + 1 - 2 * kMenuBarItemPad, 0.0f);
		if (height != nullptr)
			*height = LineHeight(font);
	}

	void Draw() override
	{
		YMenu* bar = Menu();
		YRect face = Frame();
		bool enabled = IsEnabled() && fField->fEnabled;
		DrawFace(bar, face, 3, IsSelected(), enabled);
		YFont font;
		bar->GetFont(&font);
		float right = face.right - (fField->fMarkerShown ? kMarkerArea : kFaceTextLeft);
		YString label(Label() != nullptr ? Label() : "");
		font.TruncateString(&label, Y_TRUNCATE_END, right - face.left - kFaceTextLeft);
		float x = face.left + kFaceTextLeft;
		float baseline = CenteredBaseline(font, face.top, face.bottom);
		bar->SetHighColor(LabelColor(enabled));
		bar->DrawString(label.String(), YPoint(x, baseline));
		if (fField->_ShowsFocus() && label.Length() > 0)
			DrawFocusLine(bar, x, x + font.StringWidth(label.String()) - 1,
			              std::min(baseline + 2, face.bottom - 2));
		if (fField->fMarkerShown) {
			// A small triangle pointing down.
			float middle = std::floor((face.top + face.bottom) / 2);
			float left = face.right - kMarkerArea + 3;
			bar->SetHighColor(LabelColor(enabled));
			bar->FillTriangle(YPoint(left, middle - 2), YPoint(left + 6, middle - 2),
			                  YPoint(left + 3, middle + 1));
		}
	}

private:
	YMenuField* fField;
};

YMenuField::YMenuField(YRect frame, const char* name, const char* label, YMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS),
      fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr), fDivider(0),
      fAlignment(Y_ALIGN_LEFT), fEnabled(true), fMarkerShown(true), fBar(nullptr)
{
	SetPanelColors(this);
	if (!fLabel.empty()) {
		YFont font;
		GetFont(&font);
		fDivider = std::ceil(font.StringWidth(fLabel.c_str())) + kLabelGap;
	}
	fBar = new FieldBar(YRect(fDivider, 0, std::max(frame.Width(), fDivider), frame.Height()));
	if (menu != nullptr)
		fBar->AddItem(new FieldItem(this, menu));
	AddChild(fBar);
	_LayoutBar();
}

YMenuField::~YMenuField() = default;

YMenu* YMenuField::Menu() const
{
	YMenuItem* item = MenuItem();
	return item != nullptr ? item->Submenu() : nullptr;
}

YMenuBar* YMenuField::MenuBar() const
{
	return fBar;
}

YMenuItem* YMenuField::MenuItem() const
{
	return fBar->ItemAt(0);
}

void YMenuField::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = fHasLabel ? label : "";
	Invalidate();
}

const char* YMenuField::Label() const
{
	return fHasLabel ? fLabel.c_str() : nullptr;
}

void YMenuField::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (YMenu* menu = Menu())
		menu->SetEnabled(enabled);
	if (!enabled && IsFocus())
		MakeFocus(false);
	Invalidate();
	fBar->Invalidate();
}

bool YMenuField::IsEnabled() const
{
	return fEnabled;
}

void YMenuField::SetAlignment(alignment label)
{
	fAlignment = label;
	Invalidate();
}

alignment YMenuField::Alignment() const
{
	return fAlignment;
}

void YMenuField::SetDivider(float position)
{
	fDivider = std::max(std::floor(position), 0.0f);
	_LayoutBar();
	Invalidate();
}

float YMenuField::Divider() const
{
	return fDivider;
}

void YMenuField::ShowPopUpMarker()
{
	fMarkerShown = true;
	fBar->Invalidate();
}

void YMenuField::HidePopUpMarker()
{
	fMarkerShown = false;
	fBar->Invalidate();
}

bool YMenuField::IsPopUpMarkerShown() const
{
	return fMarkerShown;
}

void YMenuField::_LayoutBar()
{
	YRect bounds = Bounds();
	float left = std::min(fDivider, bounds.right);
	fBar->MoveTo(left, bounds.top);
	fBar->ResizeTo(std::max(bounds.right - left, 0.0f), bounds.Height());
	fBar->Relayout();
}

bool YMenuField::_ShowsFocus() const
{
	YWindow* window = Window();
	return fEnabled && IsFocus() && window != nullptr && window->IsActive();
}

void YMenuField::AttachedToWindow()
{
	AdoptParentColors(this);
	_LayoutBar();
}

void YMenuField::Draw(YRect)
{
	FillTransparentBackground(this, Bounds());
	if (fLabel.empty() || fDivider <= 0)
		return;
	YRect bounds = Bounds();
	YFont font;
	GetFont(&font);
	YString label(fLabel.c_str());
	float room = fDivider - kLabelGap;
	font.TruncateString(&label, Y_TRUNCATE_END, room);
	float width = font.StringWidth(label.String());
	float x = bounds.left;
	if (fAlignment == Y_ALIGN_RIGHT)
		x += std::floor(room - width);
	else if (fAlignment == Y_ALIGN_CENTER)
		x += std::floor((room - width) / 2);
	rgb_color text = HighColor();
	if (!fEnabled)
		SetHighColor(LabelColor(false));
	DrawString(label.String(),
	           YPoint(std::max(x, bounds.left), CenteredBaseline(font, bounds.top, bounds.bottom)));
	SetHighColor(text);
}

void YMenuField::FrameResized(float, float)
{
	_LayoutBar();
	Invalidate();
}

void YMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	if (fEnabled && numBytes == 1 &&
	    (bytes[0] == Y_SPACE || bytes[0] == Y_DOWN_ARROW || bytes[0] == Y_ENTER)) {
		fBar->OpenFromKeyboard();
		return;
	}
	YView::KeyDown(bytes, numBytes);
}

void YMenuField::MakeFocus(bool focus)
{
	YView::MakeFocus(focus);
	fBar->Invalidate();
}

void YMenuField::WindowActivated(bool active)
{
	YView::WindowActivated(active);
	if (IsFocus())
		fBar->Invalidate();
}

void YMenuField::GetPreferredSize(float* width, float* height)
{
	YFont font;
	fBar->GetFont(&font);
	if (width != nullptr) {
		YMenuItem* item = MenuItem();
		float widest =
		    item != nullptr && item->Label() != nullptr ? font.StringWidth(item->Label()) : 0;
		YMenu* menu = Menu();
		for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++) {
			if (const char* label = menu->ItemAt(i)->Label())
				widest = std::max(widest, font.StringWidth(label));
		}
		*width = std::ceil(fDivider + kFaceTextLeft + widest + kMarkerArea);
	}
	if (height != nullptr)
		*height = LineHeight(font) + 2 * kFacePadY + 2;
}
