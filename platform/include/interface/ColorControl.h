// A colour picker: the 256 colours of the system colour map as a grid of
// cells (clicked or moved through with the arrow keys), and fields for the
// red, green and blue of the exact colour. The value packs red, green and blue
// into its top three bytes (0xRRGGBB00); each choice the user makes invokes
// the control.
#pragma once

#include "interface/Control.h"

class YTextControl;

// Columns by rows of the grid.
enum color_control_layout {
	Y_CELLS_4x64 = 4,
	Y_CELLS_8x32 = 8,
	Y_CELLS_16x16 = 16,
	Y_CELLS_32x8 = 32,
	Y_CELLS_64x4 = 64,
};

class YColorControl : public YControl
{
public:
	// `cellSize` is the side of a cell; cells are never smaller than the
	// pointer can hit comfortably.
	YColorControl(YPoint leftTop, color_control_layout layout, float cellSize, const char* name,
	              YMessage* message = nullptr, bool useOffscreen = false);
	virtual ~YColorControl();

	void SetValue(int32 value) override;
	void SetValue(rgb_color color);
	// The value's colour, opaque.
	rgb_color ValueAsColor();

	void SetLayout(color_control_layout layout);
	color_control_layout Layout() const;
	void SetCellSize(float size);
	float CellSize() const;

	void SetEnabled(bool enabled) override;

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MessageReceived(YMessage* message) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	YRect _GridFrame() const;
	YRect _CellFrame(int32 index) const;
	int32 _CellAt(YPoint where) const;
	rgb_color _CellColor(int32 index) const;
	void _Layout();
	void _ShowValueInFields();
	void _Choose(rgb_color color);

	color_control_layout fLayout;
	float fCellSize;
	YTextControl* fRed;
	YTextControl* fGreen;
	YTextControl* fBlue;
	// The cell the arrow keys move from.
	int32 fFocusCell;
	bool fPicking;
	int32 fValueAtPress;
};
