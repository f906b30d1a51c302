/*
 * Measures and draws menu items with an icon left of the label, and sends the messages of entry
 * items. Measuring widens the label by a fixed icon column; drawing moves the pen past that
 * column, lets the base class write the label there and puts the icon at the left. Entry items
 * also store a height difference while measuring, which drawing uses for centring, so a measure
 * has to come before a draw. They ask the shared icon cache for their picture at each draw, while
 * plain icon items get one bitmap in the constructor and keep it.
 */
#include "shell/IconMenuItem.h"

#include "services/IconCache.h"
#include "services/InterfaceUtils.h"

#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/View.h"
#include "kernel/OS.h"
#include "storage/MimeType.h"
#include "storage/NodeInfo.h"

#include <cmath>

namespace YPrivate {

namespace {

// The icon's column: the label starts this far right of the content's left.
constexpr float kIconColumn = 20;
// The margin reserved before the icon with extra padding, and the icon's
// offset inside it.
constexpr float kExtraPadding = 18;
constexpr float kExtraIconOffset = 6;
constexpr float kIconSide = 16;

// A square bitmap of the icon data, or null when the data is not valid.
YBitmap* BitmapOfIcon(const YIconData& icon, icon_size which)
{
	if (icon.InitCheck() != Y_OK)
		return nullptr;
	// Rectangle edges are inclusive, so a 16-pixel icon needs 0 to 15. The unique_ptr frees the
	// bitmap on the failure return below.
	std::unique_ptr<YBitmap> bitmap(
	    new YBitmap(YRect(0, 0, float(which) - 1, float(which) - 1), Y_CMAP8));
	if (bitmap->InitCheck() != Y_OK || !CopyIconToBitmap(icon, bitmap.get()))
		return nullptr;
	// Ownership passes to the caller; here that is always fIcon.
	return bitmap.release();
}

} // namespace

// ---- ModelMenuItem ----------------------------------------------------------------

ModelMenuItem::ModelMenuItem(const Model* model, const char* label, YMessage* message,
                             char shortcut, uint32 modifiers, bool drawText, bool extraPadding)
    : YMenuItem(label, message, shortcut, modifiers), fModel(*model), fHeightDelta(0),
      fDrawText(drawText), fExtraPadding(extraPadding)
{
	ThrowOnInitCheckError(&fModel);
	if (fModel.IsRoot())
		SetLabel(fModel.Name());
	SetTimeout(kMenuItemSendTimeout);
}

ModelMenuItem::ModelMenuItem(const Model* model, YMenu* menu, bool drawText, bool extraPadding)
    : YMenuItem(menu), fModel(*model), fHeightDelta(0), fDrawText(drawText),
      fExtraPadding(extraPadding)
{
	ThrowOnInitCheckError(&fModel);
	SetTimeout(kMenuItemSendTimeout);
}

ModelMenuItem::~ModelMenuItem() = default;

// Changes the Model alone: the label stays as it was, and a failure comes back as a status instead
// of being thrown as in the constructors.
status_t ModelMenuItem::SetEntry(const YEntry* entry)
{
	return fModel.SetTo(entry);
}

status_t ModelMenuItem::Invoke(YMessage* message)
{
	if (Menu() == nullptr || !IsEnabled())
		return Y_ERROR;
	YMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return Y_BAD_VALUE;
	// The removal below must not touch the original: the item's own message serves later choices
	// too, and one made with Option held still needs the field.
	YMessage copy(*model);
	if ((modifiers() & Y_OPTION_KEY) == 0)
		copy.RemoveName("nodeRefsToClose");
	// The base adds "index", "when" and "source" and sends the copy.
	return YMenuItem::Invoke(&copy);
}

void ModelMenuItem::GetContentSize(float* width, float* height)
{
	float w = 0, h = 0;
	YMenuItem::GetContentSize(&w, &h);
	// Kept with its sign for drawing: a label 13 high gives 3 and the label is lowered, one 19
	// high gives -3 and the icon is lowered. It has to be taken before h is raised to the icon's
	// side.
	fHeightDelta = kIconSide - h;
	h = std::max(h, kIconSide);
	// With extra padding a label 60 wide measures 60 + 20 + 18 = 98. Drawing starts it at 20 + 6 =
	// 26, so 12 of the 18 stay free on its right.
	w += kIconColumn;
	if (fExtraPadding)
		w += kExtraPadding;
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}

void ModelMenuItem::DrawContent()
{
	YMenu* menu = Menu();
	if (menu == nullptr)
		return;
	if (fDrawText) {
		YPoint pen = ContentLocation();
		pen.x += fExtraPadding ? kIconColumn + kExtraIconOffset : kIconColumn;
		// A label shorter than the icon is centred beside it.
		if (fHeightDelta > 0)
			pen.y += std::ceil(fHeightDelta / 2);
		menu->MovePenTo(pen);
		YMenuItem::DrawContent();
	}
	// Drawn even when fDrawText is false, which leaves an item with its icon alone.
	DrawIcon();
}

void ModelMenuItem::DrawIcon()
{
	YMenu* menu = Menu();
	if (menu == nullptr || IconCache::sIconCache == nullptr)
		return;
	// The drawing mode and low colour set below belong to the whole menu; without the push and pop
	// they would carry over to whatever it draws next.
	menu->PushState();
	YPoint where = ContentLocation();
	// Beside a label taller than the icon, the icon is centred.
	if (fHeightDelta < 0)
		where.y += std::ceil(-fHeightDelta / 2);
	if (fExtraPadding)
		where.x += kExtraIconOffset;
	menu->SetDrawingMode(Y_OP_OVER);
	menu->SetLowColor(Y_TRANSPARENT_COLOR);
	Model* shown = fModel.ResolveIfLink();
	if (IsEnabled()) {
		IconCache::sIconCache->Draw(shown, menu, where, kNormalIcon, Y_MINI_ICON, false);
	} else {
		IconCache::sIconCache->SyncDraw(shown, menu, where, kNormalIcon, Y_MINI_ICON,
		                                DimmedIconBlitter);
	}
	menu->PopState();
}

// ---- SpecialModelMenuItem ---------------------------------------------------------

SpecialModelMenuItem::SpecialModelMenuItem(const Model* model, YMenu* menu)
    : ModelMenuItem(model, menu, true, false)
{
}

// The italic face is set on the menu, since the base class draws the label with the menu's font;
// the saved state brings the old font back for the other items.
void SpecialModelMenuItem::DrawContent()
{
	YMenu* menu = Menu();
	if (menu == nullptr)
		return;
	menu->PushState();
	YFont font;
	menu->GetFont(&font);
	font.SetFace(Y_ITALIC_FACE);
	menu->SetFont(&font, Y_FONT_ALL);
	ModelMenuItem::DrawContent();
	menu->PopState();
}

// ---- IconMenuItem -----------------------------------------------------------------

IconMenuItem::IconMenuItem(const char* label, YMessage* message, const YNodeInfo* nodeInfo,
                           icon_size which)
    : PositionPassingMenuItem(label, message)
{
	// The icon is fetched at the size of the bitmap it fills.
	if (nodeInfo != nullptr) {
		// A failed lookup is no error: fIcon stays null and the item shows its label only.
		YIconData icon;
		if (nodeInfo->GetOrchardIcon(&icon, which) == Y_OK)
			fIcon.reset(BitmapOfIcon(icon, which));
	}
	SetTimeout(kMenuItemSendTimeout);
}

IconMenuItem::IconMenuItem(const char* label, YMessage* message, const char* iconType,
                           icon_size which)
    : PositionPassingMenuItem(label, message)
{
	_SetIconFromType(iconType, which);
	SetTimeout(kMenuItemSendTimeout);
}

IconMenuItem::IconMenuItem(YMenu* menu, YMessage* message, const char* iconType, icon_size which)
    : PositionPassingMenuItem(menu, message)
{
	_SetIconFromType(iconType, which);
	SetTimeout(kMenuItemSendTimeout);
}

IconMenuItem::IconMenuItem(const char* label, YMessage* message, YBitmap* icon)
    : PositionPassingMenuItem(label, message), fIcon(icon)
{
	SetTimeout(kMenuItemSendTimeout);
}

IconMenuItem::~IconMenuItem() = default;

// Called from constructors only, so fIcon is still null here and stays so when the type is null,
// invalid or has no icon.
void IconMenuItem::_SetIconFromType(const char* iconType, icon_size which)
{
	if (iconType == nullptr)
		return;
	YMimeType type(iconType);
	YIconData icon;
	if (type.InitCheck() == Y_OK && type.GetIcon(&icon, which) == Y_OK)
		fIcon.reset(BitmapOfIcon(icon, which));
}

// The column is added whether or not there is an icon, which keeps labels aligned across a menu. A
// label 13 high gives an item 16 high.
void IconMenuItem::GetContentSize(float* width, float* height)
{
	float w = 0, h = 0;
	YMenuItem::GetContentSize(&w, &h);
	if (width != nullptr)
		*width = w + kIconColumn;
	if (height != nullptr)
		*height = h + 3;
}

void IconMenuItem::DrawContent()
{
	YMenu* menu = Menu();
	if (menu == nullptr)
		return;
	YPoint where = ContentLocation();
	menu->MovePenTo(where.x + kIconColumn, where.y);
	YMenuItem::DrawContent();
	if (fIcon == nullptr)
		return;
	menu->PushState();
	menu->SetDrawingMode(IsEnabled() ? Y_OP_OVER : Y_OP_BLEND);
	// The icon starts at the top of the item's frame, not at the content's top as the label does,
	// and so uses the added height.
	menu->DrawBitmapAsync(fIcon.get(), YPoint(where.x, Frame().top));
	menu->PopState();
}

// ---- Dimmed icons -----------------------------------------------------------------

void DimmedIconBlitter(YView* view, YPoint where, YBitmap* bitmap, void*)
{
	// Leaves the view in the over mode, the one DrawIcon had set before handing this function to
	// the cache.
	view->SetDrawingMode(Y_OP_BLEND);
	view->DrawBitmap(bitmap, where);
	view->SetDrawingMode(Y_OP_OVER);
}

} // namespace YPrivate
