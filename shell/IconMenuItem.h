// Menu items with icons. Every menu that lists entries shows each one with its
// 16-pixel icon beside its name: ModelMenuItem is the item of one entry, with
// its own copy of the entry's Model, drawing the entry's icon through the icon
// cache (dimmed while the item is disabled); SpecialModelMenuItem is the same
// with its label in italics (the parent-folder item of navigation menus).
// IconMenuItem is a plain item with an icon bitmap of its own, taken from a
// node, from a MIME type or given by the caller (templates, types,
// partitions, recent queries).
#pragma once

#include "services/Model.h"
#include "services/PositionPassingMenuItem.h"

#include "interface/MenuItem.h"
#include "storage/IconData.h"

#include <memory>

class YBitmap;
class YEntry;
class YNodeInfo;
class YView;

namespace YPrivate {

// How long an item's invoker waits for room in its target's queue.
inline constexpr bigtime_t kMenuItemSendTimeout = 5'000'000;

class ModelMenuItem : public YMenuItem
{
public:
	// A labelled item; the item of the root of all volumes takes the Model's
	// name whatever the label. The item copies the Model and throws the
	// copy's status (as an int32) when it is not valid; the message is then
	// deleted with the item.
	ModelMenuItem(const Model* model, const char* label, YMessage* message, char shortcut = 0,
	              uint32 modifiers = 0, bool drawText = true, bool extraPadding = false);
	// An item that opens the submenu (which it takes), labelled with the
	// submenu's title. Throws as the other form.
	ModelMenuItem(const Model* model, YMenu* menu, bool drawText = true, bool extraPadding = false);
	~ModelMenuItem() override;

	// Sends a copy of the message (the item's own when null) with "index",
	// "when" and "source"; the copy keeps "nodeRefsToClose" only while
	// Option is held, so that choosing an entry from a menu closes the
	// window it came from only then. -1 when the item is in no menu or is
	// disabled, Y_BAD_VALUE without a message.
	status_t Invoke(YMessage* message = nullptr) override;

	// Re-points the item at another entry (node closed).
	virtual status_t SetEntry(const YEntry* entry);

	const Model* TargetModel() const { return &fModel; }
	Model* TargetModel() { return &fModel; }

protected:
	void GetContentSize(float* width, float* height) override;
	void DrawContent() override;
	// The icon at the content's left top (lowered under a tall label).
	void DrawIcon();

private:
	Model fModel;
	// 16 minus the label's height, from the last measure.
	float fHeightDelta;
	bool fDrawText;
	bool fExtraPadding;
};

// The parent-folder item of navigation menus: a ModelMenuItem whose label is
// in italics.
class SpecialModelMenuItem : public ModelMenuItem
{
public:
	SpecialModelMenuItem(const Model* model, YMenu* menu);

protected:
	void DrawContent() override;
};

// An item with an icon bitmap of its own (owned), or none when none could be
// had; the label then still starts 20 pixels to the right.
class IconMenuItem : public PositionPassingMenuItem
{
public:
	// The node's icon (its own, else its type's) at that size.
	IconMenuItem(const char* label, YMessage* message, const YNodeInfo* nodeInfo, icon_size which);
	// The type's icon at that size.
	IconMenuItem(const char* label, YMessage* message, const char* iconType, icon_size which);
	IconMenuItem(YMenu* menu, YMessage* message, const char* iconType, icon_size which);
	// Takes the bitmap (null for none).
	IconMenuItem(const char* label, YMessage* message, YBitmap* icon);
	~IconMenuItem() override;

	const YBitmap* Icon() const { return fIcon.get(); }

protected:
	void GetContentSize(float* width, float* height) override;
	void DrawContent() override;

private:
	void _SetIconFromType(const char* iconType, icon_size which);

	std::unique_ptr<YBitmap> fIcon;
};

// Draws the bitmap in the blend mode and sets the view back to the over mode:
// how disabled entry items draw their icons through the icon cache.
void DimmedIconBlitter(YView* view, YPoint where, YBitmap* bitmap, void* parameter);

} // namespace YPrivate
