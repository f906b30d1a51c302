// The rows of a list view. YListItem is the base a program derives its own
// rows from (DrawItem draws one); YStringItem is a row of text. An item knows
// its height and width (Update sets them from the list's font), whether it is
// selected and enabled, and, in an outline list view, its level and whether its
// subitems show.
#pragma once

#include <string>

#include "interface/Rect.h"
#include "support/SupportDefs.h"

class YFont;
class YView;
class YListView;
class YOutlineListView;

class YListItem
{
public:
	explicit YListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~YListItem();

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	void SetHeight(float height) { fHeight = height; }
	void SetWidth(float width) { fWidth = width; }

	bool IsSelected() const { return fSelected; }
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }

	virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }

	// Draws the item into the owner in `frame` (the owner's coordinates).
	// With `complete` the item paints its background too; otherwise the
	// owner's view colour is there already.
	virtual void DrawItem(YView* owner, YRect frame, bool complete = false) = 0;
	// Called when the item joins a list and when the list's font changes: the
	// base takes the width of the owner and a line of the font as its height.
	virtual void Update(YView* owner, const YFont* font);

	bool IsExpanded() const { return fExpanded; }
	void SetExpanded(bool expanded) { fExpanded = expanded; }
	uint32 OutlineLevel() const { return fLevel; }
	void SetOutlineLevel(uint32 level) { fLevel = level; }
	// Whether the item has subitems in its outline list view.
	bool HasSubitems() const { return fHasSubitems; }

private:
	friend class YOutlineListView;

	float fWidth;
	float fHeight;
	uint32 fLevel;
	bool fSelected;
	bool fEnabled;
	bool fExpanded;
	bool fHasSubitems;
};

// A row that shows a line of text, highlighted while selected.
class YStringItem : public YListItem
{
public:
	explicit YStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	virtual ~YStringItem();

	virtual void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }

	void DrawItem(YView* owner, YRect frame, bool complete = false) override;
	// A line of the font and a little room around it.
	void Update(YView* owner, const YFont* font) override;

private:
	std::string fText;
	float fBaselineOffset;
};
