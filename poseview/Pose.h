// YPose: one entry as a pose view shows it: the entry's Model, its place in
// icon modes, its selection and clipboard state, the free space of a volume,
// and one text widget per column of the view. A pose measures, hit-tests,
// draws and updates itself in each view mode; where it goes, what is
// selected and when it is drawn is decided by its view.
//
// `loc` below is where the caller draws the pose: its location (plus any
// offset) in icon modes, the top left of its row in list mode.
#pragma once

#include "poseview/TextWidget.h"

#include "services/ObjectList.h"

#include "interface/Point.h"
#include "interface/Rect.h"
#include "storage/IconData.h"
#include "storage/StorageDefs.h"
#include "support/SupportDefs.h"

#include <memory>

class YRegion;
class YView;

namespace YPrivate {

class Model;
class ModelNodeLazyOpener;
class YColumn;
class YPoseView;

// A volume's free space as the pose stores it: -1 no space bar, 0..100 the
// free percentage, below -1 a low-space warning for the percentage
// -(value) - 2.
constexpr int32 kNoFreeSpaceBar = -1;

class YPose
{
public:
	// Takes the Model.
	YPose(Model* model, YPoseView* view, bool selected = false);
	virtual ~YPose();
	YPose(const YPose&) = delete;
	YPose& operator=(const YPose&) = delete;

	Model* TargetModel() const { return fModel.get(); }
	// The Model a link points to, once resolved, else the pose's own.
	Model* ResolvedModel() const;

	// ---- Widgets, one per column ----

	void CreateWidgets(YPoseView* view);
	// Null when the Model does not initialise.
	YTextWidget* AddWidget(YPoseView* view, YColumn* column);
	YTextWidget* AddWidget(YPoseView* view, YColumn* column, ModelNodeLazyOpener& opener);
	void RemoveWidget(YPoseView* view, YColumn* column);
	YTextWidget* WidgetFor(uint32 attrHash, int32* index = nullptr) const;
	// Makes the column's widget when the pose has none yet (and the Model
	// initialises).
	YTextWidget* WidgetFor(YColumn* column, YPoseView* view, ModelNodeLazyOpener& opener,
	                       int32* index = nullptr);
	YTextWidget* ActiveWidget() const;
	int32 CountWidgets() const { return fWidgets.CountItems(); }

	// ---- In-place editing ----

	void EditFirstWidget(YPoint loc, YPoseView* view);
	void EditNextWidget(YPoseView* view);
	void EditPreviousWidget(YPoseView* view);
	void Commit(bool saveChanges, YPoint loc, YPoseView* view, int32 index);
	// A click that ended on the pose: the widget under `where` may start
	// editing. Whether one was under it.
	bool MouseUp(YPoint loc, YPoseView* view, YPoint where, int32 index);

	// ---- Updates ----

	void UpdateAllWidgets(int32 index, YPoint loc, YPoseView* view);
	// After a stat change (no attribute name) or an attribute change.
	void UpdateWidgetAndModel(Model* resolvedModel, const char* attrName, uint32 attrType,
	                          int32 index, YPoint loc, YPoseView* view);
	void UpdateIcon(YPoint loc, YPoseView* view);
	void UpdateBrokenSymLink(YPoint loc, YPoseView* view);
	void UpdateWasBrokenSymlink(YPoint loc, YPoseView* view);
	// Whether the space bar changed and must be drawn again.
	bool UpdateVolumeSpaceBar(bool show);

	// ---- Place ----

	YPoint Location() const { return fLocation; }
	void MoveTo(YPoint point, YPoseView* view, bool invalidate = true);
	// Sets the location as stored or placed, without moving anything on
	// screen.
	void SetLocation(YPoint point);
	bool HasLocation() const { return fHasLocation; }
	bool NeedsSaveLocation() const { return fNeedsSaveLocation; }
	void SetSaveLocation() { fNeedsSaveLocation = true; }
	bool WasAutoPlaced() const { return fWasAutoPlaced; }
	void SetAutoPlaced(bool autoPlaced) { fWasAutoPlaced = autoPlaced; }

	// ---- Frames and hit tests ----

	// The frame in icon modes.
	YRect CalcRect(const YPoseView* view) const;
	// The frame of a list row; minimal: up to the name's right edge.
	YRect CalcRect(YPoint loc, const YPoseView* view, bool minimal = false) const;
	bool PointInPose(const YPoseView* view, YPoint where) const;
	bool PointInPose(YPoint loc, const YPoseView* view, YPoint where,
	                 YTextWidget** widgetHit = nullptr) const;
	// `where` is relative to the location.
	bool TestLargeIconPixel(YPoint where) const;

	// ---- Drawing ----

	void Draw(YRect rect, YPoseView* view, YView* drawView, bool fullDraw, const YRegion* update,
	          YPoint offset, bool selected, bool recalculateText);
	void DrawIcon(YPoint where, YView* drawView, icon_size size, bool direct,
	              bool drawUnselected = false);
	void DrawBar(YPoint where, YView* drawView, icon_size size);
	// The volume space bar of an icon of that size at `where`, for a stored
	// free-space value (see kNoFreeSpaceBar).
	static void DrawBar(YPoint where, YView* drawView, icon_size size, int32 percent);
	void DeselectWithoutErasingBackground(YRect rect, YPoseView* view);
	void DrawToggleSwitch(YRect, YPoseView*) {}

	// ---- State ----

	bool IsSelected() const { return fIsSelected; }
	void Select(bool selected) { fIsSelected = selected; }
	uint32 ClipboardMode() const { return fClipboardMode; }
	void SetClipboardMode(uint32 mode) { fClipboardMode = mode; }
	bool DelayedEdit() const { return fDelayedEdit; }
	int32 FreeSpacePercent() const { return fPercent; }

	// The free space of the volume of that device: a percentage, a warning
	// code, or kNoFreeSpaceBar.
	static int32 CalcFreeSpace(device_t device);
	// The same from the numbers: kNoFreeSpaceBar for no capacity.
	static int32 FreeSpacePercent(off_t freeBytes, off_t capacity);

private:
	YTextWidget* _NewWidget(YPoseView* view, YColumn* column);
	YPoint _WidgetLoc(YPoint loc, const YPoseView* view) const;
	// The width the name widget gives the icon-mode frame, or -1 without one.
	float _NameWidth(const YPoseView* view) const;
	void _StartEditing(YTextWidget* widget, YColumn* column, YPoint loc, YPoseView* view);
	// Commits the edit and edits the next editable column that way.
	void _EditAdjacentWidget(YPoseView* view, bool forward);

	std::unique_ptr<Model> fModel;
	YObjectList<YTextWidget> fWidgets;
	YPoint fLocation;
	uint32 fClipboardMode;
	int32 fPercent;
	bool fIsSelected : 1;
	// Set for every pose: a click on the name starts editing only once the
	// click interval has passed.
	bool fDelayedEdit : 1;
	bool fHasLocation : 1;
	bool fNeedsSaveLocation : 1;
	bool fWasAutoPlaced : 1;
	// A cut entry is drawn whole: a partial draw asks for a full one first.
	bool fCutRedrawPending : 1;
};

} // namespace YPrivate
