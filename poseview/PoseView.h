// YPoseView: the view that shows one folder (or a query, the volumes, or a
// host's own list) as poses, in icons, mini icons or list rows with
// attribute columns. Every folder window, the desktop, query windows, file
// panels and the open-with window host one; their subclasses change it only
// through the virtual hooks below and its feature and behaviour flags.
//
// The view runs on its window's thread: every operation assumes the window
// is locked, except where a thread of its own is named.
#pragma once

#include "poseview/PendingNodeMonitorCache.h"
#include "poseview/PoseList.h"
#include "poseview/ViewState.h"

#include "services/ObjectList.h"
#include "services/Utilities.h"

#include "app/Messenger.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/View.h"
#include "kernel/OS.h"
#include "support/String.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class YEntryList;
class YMessageRunner;
class YScrollBar;
class YVolume;

namespace YPrivate {

class AttributeStreamNode;
class Model;
class PoseViewHost;
class YCountView;
class YPose;
class YTitleView;
struct PosesRequest;

// Messages the view sends itself.
enum {
	// The in-place editor that was just closed can go: its key filter has
	// returned. No fields.
	kRetireEditor = 'Tred',
	// A chunk of entries from an add-poses thread: pointer "currentPoses"
	// (an AddPosesResult the view's own thread made), ref "ref" (the folder
	// read).
	kAddNewPoses = 'Tanp',
	// The node-monitor and query notices queued since the last batch are
	// applied. No fields.
	kApplyNotices = 'Tapn',
};

// Open with ('Tosl', Option-Enter) and clearing the file clipboard ('_CNC',
// Escape), the view's two key shortcuts.
constexpr uint32 kOpenSelectionWith = 'Tosl';
// Selecting by name (fields: SelectMatchingEntries) and the type-ahead
// timer's tick that ends the typing after a pause.
constexpr uint32 kSelectMatchingEntries = 'Tsme';
constexpr uint32 kCheckTypeahead = 'Tcty';
constexpr uint32 kCancelClipboard = '_CNC';

// The requests that opening the selection sends (PoseViewOpen.cpp): to the
// view's own window, "refs" the folder it shows next (single-window
// browsing); and to the running program, "refs" the entries for info
// windows, the default printer and queries to edit, and int32 "device_id"
// the volume to unmount.
constexpr uint32 kSwitchDirectory = 'Tswd';
constexpr uint32 kGetInfo = 'Tinf';
constexpr uint32 kMakeActivePrinter = 'Tmap';
constexpr uint32 kEditQuery = 'Qedt';
constexpr uint32 kUnmountVolume = 'Tunm';

// Thrown by an add-poses thread that can no longer lock the view's window or
// is no longer wanted; it never leaves that thread.
class failToLock
{
};

class YPoseView : public YView
{
public:
	// Takes the Model. Creates no child views and reads nothing: the hosting
	// window calls one of the Init hooks next.
	YPoseView(Model* model, YRect frame, uint32 viewMode, uint32 resizeMask = Y_FOLLOW_ALL);
	~YPoseView() override;

	// ---- Hooks ----

	// Restores the state from the folder's attributes or a message, then
	// InitCommon.
	virtual void Init(AttributeStreamNode* node);
	virtual void Init(const YMessage& message);
	virtual bool Represents(const node_ref* node) const;
	virtual bool Represents(const entry_ref* ref) const;
	virtual bool IsFilePanel() const { return false; }
	virtual bool IsDesktopView() const { return false; }

	virtual void SaveState(AttributeStreamNode* node);
	virtual void RestoreState(AttributeStreamNode* node);
	virtual void RestoreColumnState(AttributeStreamNode* node);
	virtual void SaveColumnState(AttributeStreamNode* node);
	virtual void SavePoseLocations(YRect* desktopFrame = nullptr);
	virtual void SaveState(YMessage& message) const;
	virtual void RestoreState(const YMessage& message);
	virtual void RestoreColumnState(const YMessage& message);
	virtual void SaveColumnState(YMessage& message) const;

	virtual void SetViewMode(uint32 mode);
	virtual void Refresh();
	virtual void UpdateScrollRange();
	virtual void SetScrollBarsTo(YPoint point);
	virtual void AddScrollBars();
	virtual void SortPoses();
	virtual void OpenSelection(YPose* clicked = nullptr, int32* index = nullptr);
	virtual void SetUpDefaultColumnsIfNeeded();

	virtual void CreatePoses(Model** models, PoseInfo* infos, int32 count, YPose** results,
	                         bool insertionSort = true, int32* lastIndex = nullptr,
	                         YRect* bounds = nullptr, bool forceDraw = false);
	virtual bool ShouldShowPose(const Model* model, const PoseInfo* info);
	virtual bool AddPosesThreadValid(const entry_ref* ref) const;
	virtual void AddPoses(Model* model = nullptr);
	// Called on an add-poses thread with the window locked: the entries to
	// read for the ref (the thread owns the list), or null.
	virtual YEntryList* InitDirentIterator(const entry_ref* ref);
	virtual void AddTrashPoses();
	virtual void AddRootPoses(bool watchIndividually, bool mountShared);
	// Empties the view of another folder (links traversed) and reads that
	// one; a ref that is no folder or cannot be read leaves the view as it
	// was.
	virtual void SwitchDir(const entry_ref* ref, AttributeStreamNode* stateNode = nullptr);
	virtual void StartWatching();
	virtual void StopWatching();
	// The node-monitor flags each shown entry is watched with.
	virtual uint32 WatchNewNodeMask() { return 6; }
	virtual void AddCountView();
	virtual void AddPosesCompleted();

	// ---- Live updates (PoseViewUpdates.cpp) ----

	// Applies one node-monitor or query notice; false only when the pose it
	// is about does not exist yet (the caller then parks the notice).
	virtual bool FSNotification(const YMessage* message);
	// Makes the pose of an entry that appeared; null when there is one
	// already, or the entry is not shown or cannot be read.
	YPose* EntryCreated(const node_ref* dir, const node_ref* node, const char* name,
	                    int32* index = nullptr);
	virtual bool EntryMoved(const YMessage* message);
	// Stat and attribute notices.
	virtual bool AttributeChanged(const YMessage* message);
	// Removes the pose of the node (looked up when none is given) or its
	// zombie; false when there is neither.
	virtual bool DeletePose(const node_ref* node, YPose* pose = nullptr, int32 index = 0);
	// The target of a link pose went away: the link is shown broken.
	virtual void DeleteSymLinkPoseTarget(const node_ref* node, YPose* pose, int32 index);
	// The pose of a Model of the zombie list that can now be read, or null.
	YPose* ConvertZombieToPose(Model* zombie, int32 index);
	// Links without a target try again.
	void TryUpdatingBrokenLinks();
	// The pose of a mounted volume, from its root folder.
	YPose* CreateVolumePose(YVolume* volume, bool watchIndividually);
	void UpdateVolumeIcon(device_t device, bool force = false);
	void UpdateVolumeIcons();
	// Callbacks of EachPoseAndModel.
	static void PoseHandleDeviceUnmounted(YPose* pose, Model* model, int32 index, YPoseView* view,
	                                      device_t device);
	static void RemoveNonBootDesktopModels(YPose* pose, Model* model, int32 index, YPoseView* view,
	                                       int32);
	// MIME database notices: the icon redraws of one type are gathered for
	// a while and done once.
	virtual bool NoticeMetaMimeChanged(const YMessage* message);
	virtual void MetaMimeChanged(const char* type, const char* signature);
	// The desktop and the file panel follow the desktop settings.
	virtual void AdaptToVolumeChange(YMessage*) {}
	virtual void AdaptToDesktopIntegrationChange(YMessage*) {}
	PendingNodeMonitorCache& PendingNotices() { return fPendingNodeMonitorCache; }

	// ---- The platform's hooks ----

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Pulse() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* drag) override;
	void KeyDown(const char* bytes, int32 count) override;
	void WindowActivated(bool active) override;
	void MessageReceived(YMessage* message) override;

	// ---- Scripting (PoseViewScripting.cpp, PoseViewScripting.h) ----

	// The view takes a request for one of its properties at the current
	// specifier; anything else goes to the platform view.
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;
	// The view's suite and property table, then the platform view's.
	status_t GetSupportedSuites(YMessage* data) override;
	// Carries out and answers a scripting request for the view's properties;
	// false, with nothing changed or answered, for one the view does not take
	// (MessageReceived then goes on).
	virtual bool HandleScriptingMessage(YMessage* message);
	// The request a scripting message makes, read and checked; acts on
	// nothing.
	PosesRequest ReadScriptingRequest(YMessage* message) const;

	// ---- Initialisation ----

	void InitCommon();

	// ---- Reading ----

	// CreatePoses for one Model; the pose, or null.
	YPose* CreatePose(Model* model, PoseInfo* info, bool insertionSort = true,
	                  int32* index = nullptr, YRect* bounds = nullptr, bool forceDraw = true);
	// Deletes every pose, zombie and selection; the readings still running
	// go on.
	void ClearPoses();
	void ResetOrigin();
	// Whether an add-poses thread of the view is still reading.
	bool IsReading() const { return !fAddPosesThreads.empty(); }
	// The add-poses thread's body; 0 when it read to the end.
	static int32 AddPosesTask(void* argument);
	// How often a reading hands over what it has read at the latest, in
	// microseconds (300,000 unless set: tests set it to take the timing out
	// of the chunks).
	static void SetAddPosesChunkInterval(bigtime_t interval);

	// ---- Opening the selection (PoseViewOpen.cpp) ----
	//
	// None opens anything itself: each turns the selection into a request
	// for the selection handler, the view's window or the running program,
	// which decide how to open each entry. Modifier keys are read at the
	// call.

	// The open request '_RRC' for the selection: "refs" in selection order,
	// "nodeRefsToClose" (this folder, once per ref) when Option closes the
	// window, "launchUsingSelector" with openWith, "OrchardViewToken". Then
	// the clicked pose's open animation.
	void OpenSelectionCommon(YPose* clicked, int32* index, bool openWith);
	// The open-with window for the selection.
	void OpenSelectionUsing(YPose* clicked = nullptr, int32* index = nullptr);
	// An outline zooming out from the rectangle's centre, about 70 ms.
	void DrawOpenAnimation(YRect rect);
	// The window of the folder above, selecting this one.
	virtual void OpenParent();
	// The selection's refs (with onlyQueries, its queries and query
	// templates only) in a message of that code to the running program.
	void SendSelectionAsRefs(uint32 what, bool onlyQueries = false);
	void OpenInfoWindows();
	void SetDefaultPrinter();
	virtual void EditQueries();
	// Has the types of the selected entries identified again (with their
	// contents), every type anew when Option is held.
	void IdentifySelection();
	// Asks the application to unmount each selected volume but the boot one.
	void UnmountSelectedVolumes();

	// ---- What the view shows ----

	Model* TargetModel() const { return fModel.get(); }
	PoseList* CurrentPoseList() const { return fPoseList.get(); }
	PoseList* SelectionList() const { return fSelectionList.get(); }
	int32 IndexOfPose(const YPose* pose) const { return fPoseList->IndexOf(pose); }
	YPose* PoseAtIndex(int32 index) const { return fPoseList->ItemAt(index); }
	// The pose under the point; in list mode `index` receives the row under
	// it even when no pose lies there.
	YPose* FindPose(YPoint where, int32* index = nullptr) const;
	YPose* FindPose(const Model* model, int32* index = nullptr) const
	{
		return fPoseList->FindPose(model, index);
	}
	YTitleView* TitleView() const { return fTitleView; }
	// The count below the view, when the window has one (a child of the
	// view's parent or window).
	YCountView* CountView() const { return fCountView; }
	const YViewState* ViewState() const { return fViewState.get(); }
	uint32 ViewMode() const { return fViewState->ViewMode(); }
	// The folder window the view lies in, or null in any other window.
	PoseViewHost* ContainerWindow() const;

	// ---- Columns ----

	int32 CountColumns() const { return fColumnList.CountItems(); }
	YColumn* ColumnAt(int32 index) const { return fColumnList.ItemAt(index); }
	YColumn* FirstColumn() const { return fColumnList.FirstItem(); }
	YColumn* LastColumn() const { return fColumnList.LastItem(); }
	int32 IndexOfColumn(const YColumn* column) const { return fColumnList.IndexOf(column); }
	YColumn* ColumnFor(uint32 attrHash) const;
	// Installs columns so that none overlaps the one before; takes them.
	void AddColumnList(YObjectList<YColumn>* list);

	// ---- Saving and restoring (PoseViewSaveState.cpp) ----

	// Whether the columns or the view state changed since they were saved.
	bool StateNeedsSaving() const;
	// The entry's stored icon position; a record from elsewhere (another
	// folder, too far out) reads as no location (folder inode -1).
	void ReadPoseInfo(Model* model, PoseInfo* info);
	// The entry's stored positions per screen frame, in a block with room
	// for one more frame, or null when there is none or it is damaged.
	std::unique_ptr<char[]> ReadExtendedPoseInfo(Model* model);
	// An attribute transformer: a native view-state record gets both scroll
	// origins set to (0, 0); false for anything else, left alone.
	static bool ClearViewOriginOne(const char* name, uint32 type, off_t size, void* data,
	                               void* params);

	// ---- Commands (PoseViewCommands.cpp) ----

	// Carries out a command of the window's menus, its shortcuts or the
	// application's setting notices; false for a code that is none.
	bool HandleCommand(YMessage* message);
	// Adds the column after the given one (none: after the last), moving
	// the following ones right; takes it. True.
	bool AddColumn(YColumn* column, const YColumn* after = nullptr);
	// Removes and deletes the column unless it is the only one, which with
	// `alert` the user is told; whether it was removed.
	bool RemoveColumn(YColumn* column, bool alert);
	// The attribute menu's toggle of a column ('Tatr').
	bool HandleAttrMenuItemSelected(YMessage* message);
	void ShowSelectionWindow();
	// The scroll bars stop and start following the view, around bulk
	// changes.
	void DisableScrollBars();
	void EnableScrollBars();
	// Whether an entry with that stored record is shown: not so only for a
	// file panel's "Desktop" marked invisible when the desktop is its root.
	static bool PoseVisible(const Model* model, const PoseInfo* info, bool inFilePanel);

	// ---- In-place editing ----

	YPose* ActivePose() const { return fActivePose; }
	// Commits an edit of another pose first.
	void SetActivePose(YPose* pose);
	void CommitActivePose(bool saveChanges = true);
	// Keeps the closed editor (already out of the view) until its key filter
	// has returned, then deletes it.
	void RetireEditor(YView* editor);

	// ---- Links and entries that could not be read ----

	// Resolves a link Model's target; whether the link may be shown.
	bool CreateSymlinkPoseTarget(Model* link);
	Model* FindZombie(const node_ref* node, int32* index = nullptr) const;

	// ---- Selection and the keyboard (PoseViewSelection.cpp) ----
	//
	// A pose is selected exactly when its flag is set and it is in the
	// selection list (in the order selected, the last the most recent);
	// every operation keeps the two in step. "index" is the pose's row,
	// used in list mode only. The window is told of a change (the
	// selection-changed hook) where said.

	// Ends an edit with saving, resets the pivots, takes the flag off every
	// selected pose and redraws those shown; the window is not told.
	void ClearSelection();
	// Nothing for no pose or a selected one; else selects it, shows it
	// (scrolled to when asked, else drawn where it is) and tells the window.
	void AddPoseToSelection(YPose* pose, int32 index, bool scrollIntoView = false);
	// Makes the pose the whole selection.
	void SelectPose(YPose* pose, int32 index, bool scrollIntoView = true);
	void SelectPoseAtLocation(YPoint where);
	// Unselects the pose, redraws it and tells the window.
	void RemovePoseFromSelection(YPose* pose);
	// Selects or unselects the pose and redraws it; the window is not told.
	void AddRemovePoseFromSelection(YPose* pose, int32 index, bool select);
	// Makes the rows from start up to (not including) end the selection,
	// the first the pivot; Y_BAD_INDEX when end lies before start.
	status_t SelectPoses(int32 start, int32 end);
	void SelectAll();
	void InvertSelection();
	// 'Tsme': selects the poses whose names match the message's
	// "Expression" of int32 "ExpressionType" (OrchardString's types), or
	// with "InvertSelection" those that do not, "IgnoreCase" as asked; the
	// number selected. A bad regular expression shows an alert and
	// selects nothing.
	int32 SelectMatchingEntries(const YMessage* message);
	// Shows or hides the highlight (the window's activation); the selection
	// list and the pivot come back whole.
	void ShowSelection(bool show);
	// Scrolls the view (not the desktop's) to the pose unless drawOnly, then
	// draws it when it is in sight.
	void ScrollIntoView(YPose* pose, int32 index, bool drawOnly);
	// The pose an arrow key moves to from the most recent selected one, the
	// next name by Tab, the best match of the type-ahead text; null for
	// none. The index is set in list mode.
	YPose* FindNearbyPose(char arrowKey, int32* index);
	YPose* FindNextMatch(int32* index, bool reverse);
	YPose* FindBestMatch(int32* index);
	// Whether the click on the pose at the point (window coordinates of the
	// view) ends a double click; a third click starts anew.
	bool WasDoubleClick(const YPose* pose, YPoint where);
	// The text typed ahead, shared by every pose view of the process.
	static YString TypeAheadText();
	// The clock the type-ahead pause is measured by (system_time unless
	// set; tests set their own); null restores it.
	static void SetTypeAheadClock(bigtime_t (*clock)());
	// Whether pose texts and icons are drawn selected in an inactive window.
	bool ShowSelectionWhenInactive() const { return fShowSelectionWhenInactive; }
	bool SelectionRectInProgress() const { return fIsDrawingSelectionRect; }
	YPose* SelectionPivot() const { return fSelectionPivotPose; }
	// Selects the pose under the point alone when it is not selected (none:
	// clears the selection), then has the window pop up the menu of that
	// pose's entry, or of the window.
	void ShowContextMenu(YPoint where);

	// ---- The mouse (PoseViewMouse.cpp) ----
	//
	// The loops below run while a button is held, on the window's thread with
	// the window locked, reading the mouse between short pauses. Modifier
	// keys are read when needed.

	// A double click on a list row's path column opens that folder ('_RRC'
	// to the application); whether it did.
	bool WasClickInPath(const YPose* pose, int32 index, YPoint where) const;
	// The selection change of a click on the pose: plain, Shift (extend)
	// toggles it, Command the range from the pivot.
	void AddRemoveSelectionRange(YPoint where, bool extend, YPose* pose);
	// The rubber band from `start` until the button is released; with
	// extend the poses under it change their state (Shift takes away).
	virtual void DragSelectionRect(YPoint start, bool extend);
	// One step of the band: the poses under rect flipped, those of
	// `touched` no longer under it flipped back; `touched` becomes those
	// under it.
	void SelectPosesListMode(YRect rect, std::vector<YPose*>& touched);
	void SelectPosesIconMode(YRect rect, std::vector<YPose*>& touched);
	// The band while it is dragged, (0, 0, -1, -1) else.
	YRect SelectionRect() const { return fSelectionRect; }
	// Drags the selection (the pose clicked at `where` among it) with the
	// message 'DATA': pointer "src_window", point "click_pt", messenger
	// "OrchardViewToken", "refs" from the last selected to the first, a
	// single clipping file's content, int32 "buttons".
	virtual void DragSelectedPoses(const YPose* pose, YPoint where);
	void AddPoseRefToMessage(YPose* pose, Model* model, YMessage* message);
	// The outline of the shown selected poses and the clicked one; the
	// picture of those within 128 pixels of the click (faded where the
	// selection goes on), null when none lies there. The caller owns it.
	YRect GetDragRect(int32 index);
	YBitmap* MakeDragBitmap(YRect dragRect, YPoint click, int32 index, YPoint& offset);
	// The pose under a drag that takes it becomes the drop target, drawn
	// selected; whether the target changed.
	bool UpdateDropTarget(YPoint where, const YMessage* drag, bool menuShown);
	void HiliteDropTarget(bool on);
	YPose* DropTarget() const { return fDropTarget; }
	// The frame of a shown pose (screen coordinates when asked); false when
	// it is not in sight.
	bool FrameForPose(YPose* pose, bool toScreen, YRect* frame);
	// The screen frame of the folder a hover sprang open, zeroed by
	// DragStop.
	YRect SpringLoadFrame() const { return fSpringLoadFrame; }
	// The tracking hook of a folder's menu sprung open by a drag: true (the
	// tracking ends) once the mouse is well away from the menu and its
	// shown submenus.
	static bool MenuTrackingHook(YMenu* menu, void* data);
	// Whether the point lies in a zone beyond an edge that content lies
	// past (in the rubber band: anywhere beyond such an edge), scrolling a
	// step towards each such edge when asked.
	bool CheckAutoScroll(YPoint where, bool scroll, bool selectionRect);
	// The pulse's step while a drag lasts: scrolls after the pointer has
	// rested in a zone, once it had left every zone.
	void HandleAutoScroll();
	// 0 no drag of this view's; 1 a drag began; 2 armed, once the pointer
	// was out of every zone; 3 scrolling.
	int32 AutoScrollState() const { return fAutoScrollState; }
	// Ends the drag's bookkeeping, here and in the window.
	void DragStop();

	// ---- Layout ----

	float ListElemHeight() const { return fListElemHeight; }
	float IconPoseHeight() const { return fIconPoseHeight; }
	YPoint Grid() const { return fGrid; }
	YPoint Offset() const { return fOffset; }

	// ---- View modes, placement and clean up (PoseViewModes.cpp) ----

	void GetLayoutInfo(uint32 mode, YPoint* grid, YPoint* offset) const;
	void SetIconPoseHeight();
	// The nearest grid point (halves away from zero); the point itself
	// without a grid.
	YPoint PinToGrid(YPoint point, YPoint grid, YPoint offset) const;
	void ResetPosePlacementHint();
	// Puts the pose in the first free grid slot from the placement hint,
	// row by row within the bounds; on the desktop clear of the task bar.
	void PlacePose(YPose* pose, YRect viewBounds);
	// One step of the search: the next slot of the row, or the first of the
	// next row.
	void NextSlot(YPose* pose, YRect& poseRect, YRect viewBounds);
	// Whether the pose rectangle (widened) meets a placed pose, or lies past
	// the bounds' right edge outside the first column.
	bool SlotOccupied(YRect poseRect, YRect viewBounds) const;
	// The list sorted by the top of the located poses: a pose leaves it
	// before its location changes or it goes, and joins again after. The
	// index the pose had, or -1.
	void AddToVSList(YPose* pose) { _AddToVSList(pose); }
	int32 RemoveFromVSList(const YPose* pose);
	// The first index of the vertically sorted list whose pose's location is
	// not above y; with constrainIndex never past the last index.
	int32 FirstIndexAtOrBelow(float y, bool constrainIndex) const;
	// Moves a located pose from the old icon grid to the current one,
	// keeping its column and row; nothing without an old grid.
	void MapToNewIconMode(YPose* pose, YPoint oldGrid, YPoint oldOffset);
	// After a reading, the poses placed automatically make way for those
	// with stored places.
	void CheckAutoPlacedPoses();
	// Icon modes of a folder window only: all, every pose placed anew in
	// sort order from the origin ('Tcla'); else each pose off the grid
	// snapped to it, or to a free slot when that is taken ('Tcln').
	void Cleanup(bool all);
	// A coordinate that is not a number or lies beyond +-40000 becomes 0.
	static void PinPointToValidRange(YPoint& point);
	YRect Extent() const;
	// The frame of the pose's row in list mode.
	YRect CalcPoseRect(const YPose* pose, int32 index, bool minimal = false) const;
	// Moves a list pose to its sorted row after its text changed.
	void CheckPoseSortOrder(YPose* pose, int32 oldIndex);
	// The sign of a against b by the sort columns (reversed when asked).
	int Compare(YPose* a, YPose* b);
	// Where the pose goes in the sorted list: true, after `index`; false,
	// first (`index` 0, or untouched when the list is empty). A pose equal
	// to others goes before them.
	bool BSearchList(YPose* pose, int32* index);
	// The sort keys: each setter raises the state's needs-saving flag when it
	// changes a value; the caller sorts afterwards. A primary key without a
	// column is ignored; a secondary one clears the key.
	void SetPrimarySort(uint32 attrHash);
	void SetSecondarySort(uint32 attrHash);
	void SetReverseSort(bool reverse);
	void RecalcExtent();
	// Recomputes the extent unless the rect lay strictly inside it.
	void RemoveFromExtent(YRect rect);
	// Moves the rows below a row taken out up one row; the strip left at
	// the bottom goes to gapRect, for the caller to invalidate.
	void CloseGapInList(YRect* gapRect);
	// Makes room for the pose's row at `index` (incremented first for
	// orientation 1) by moving the rows from there down one row; `invalid`
	// receives the freed row's band.
	void InsertPoseAfter(YPose* pose, int32* index, int32 orientation, YRect* invalid);
	// Draws the uncovered band of rows that a deferred insertion moved down.
	void FinishPendingScroll(float& scrollBy, YRect bounds);

	// ---- Resizing and moving columns ----

	// Resizes one column, moves those right of it and redraws what changed;
	// the bottom right of the bounds on entry. The line functions, when
	// given, draw and remove the resize line at a horizontal position.
	YPoint ResizeColumn(YColumn* column, float newWidth, float* lastLineDrawPos = nullptr,
	                    void (*drawLineFunc)(YPoseView*, YPoint, YPoint) = nullptr,
	                    void (*undrawLineFunc)(YPoseView*, YPoint, YPoint) = nullptr);
	// Fits the column to its widest text among the poses that have one.
	bool ResizeColumnToWidest(YColumn* column);
	void MoveColumnTo(YColumn* column, YColumn* target);

	// ---- Drawing ----

	// Draws the poses the update touches.
	void DrawViewCommon(YRect updateRect, bool recalculateText = false);
	// Erases the rect with the low colour and draws its poses now.
	void SynchronousUpdate(YRect rect, bool clipToRect = false);
	void DrawPose(YPose* pose, int32 index, bool fullDraw = true);
	// Redraws the list rows in the rect, each through an offscreen bitmap.
	void ColumnRedraw(YRect updateRect);
	// The count view's busy animation.
	void ShowBarberPole();
	void HideBarberPole();
	// The notice 'Date' is followed while the view has a time column: its
	// time columns are then drawn again in the new format.
	void StartWatchDateFormatChange();
	void StopWatchDateFormatChange();
	void UpdateDateColumns(YMessage* notice);
	bool HasTimeColumn() const;

	bool EraseWidgetTextBackground() const { return fEraseWidgetTextBackground; }
	void SetEraseWidgetTextBackground(bool erase) { fEraseWidgetTextBackground = erase; }
	// The colours of pose texts on the desktop, after the view's colours.
	rgb_color DeskTextColor() const;
	rgb_color DeskTextBackColor() const;
	bool IsDesktopWindow() const { return fIsDesktopWindow; }

	// ---- Flags set by the hosting window ----

	bool MultipleSelection() const { return fMultipleSelection; }
	void SetMultipleSelection(bool on) { fMultipleSelection = on; }
	bool DragEnabled() const { return fDragEnabled; }
	void SetDragEnabled(bool on) { fDragEnabled = on; }
	bool DropEnabled() const { return fDropEnabled; }
	void SetDropEnabled(bool on) { fDropEnabled = on; }
	void SetAlwaysAutoPlace(bool on) { fAlwaysAutoPlace = on; }
	bool SelectionRectEnabled() const { return fSelectionRectEnabled; }
	void SetSelectionRectEnabled(bool on) { fSelectionRectEnabled = on; }
	bool AllowsClickToRename() const { return fAllowPoseEditing; }
	void SetPoseEditing(bool on) { fAllowPoseEditing = on; }
	void SetSelectionChangedHook(bool on) { fSelectionChangedHook = on; }
	void SetSavePoseLocations(bool on) { fSavePoseLocations = on; }
	void SetShowHideSelection(bool on) { fShowHideSelection = on; }
	void SetIconMapping(bool on) { fIconMapping = on; }
	void SetAutoScroll(bool on) { fShouldAutoScroll = on; }
	void SetPoseVisibilityCheck(bool on) { fKeepPosesVisible = on; }
	bool HasPosesInClipboard() const { return fHasPosesInClipboard; }
	void SetHasPosesInClipboard(bool on) { fHasPosesInClipboard = on; }
	// Where open requests go: the application object unless set.
	YHandler* SelectionHandler() const { return fSelectionHandler; }
	void SetSelectionHandler(YHandler* handler) { fSelectionHandler = handler; }

	// ---- The file clipboard (PoseViewClipboard.cpp) ----

	// Every pose whose mark differs takes the mode and is redrawn; 0 clears
	// the cut and copied marks.
	void SetPosesClipboardMode(uint32 mode);
	// Each pose takes its mode from the clipboard; the view's flag then says
	// whether any pose is on it.
	void UpdatePosesClipboardModeFromClipboard();
	// The clipboard watcher's notice (kClipboardPosesChanged).
	void ClipboardChanged(const YMessage* message);
	// Cuts ('Tmsl') or copies ('Tcsl') the selection to the file clipboard,
	// replacing what is there with clear; how many entries went on it.
	int32 ClipSelection(uint32 mode, bool clear);

	// ---- File commands (PoseViewFileCommands.cpp) ----
	//
	// Each turns the selection (or one entry) into an operation of the file
	// engine, run away from the window thread; the poses follow the
	// node-monitor notices. With selectNext in list mode, the entry that moves
	// up into the first selected row is selected once the operation is done.
	//
	// FIXME: the trash that deletes, after asking, what has no Trash on its
	// volume (MoveSelectionOrEntryToTrash) is missing; no command uses it.

	virtual void MoveSelectionToTrash(bool selectNext = true);
	virtual void MoveEntryToTrash(const entry_ref* ref, bool selectNext = true);
	virtual void DeleteSelection(bool selectNext = true, bool askUser = true);
	void Delete(const entry_ref& ref, bool selectNext, bool askUser);
	void RestoreSelectionFromTrash(bool selectNext = true);
	// Copies of the selected entries beside them, but of the Trash and
	// volumes. FIXME: the drag's points (copies placed shifted by the drag)
	// need the application's file-operation context.
	void DuplicateSelection(YPoint* dropStart = nullptr, YPoint* dropEnd = nullptr);
	// 'Tnwf': a "New Folder" (made unique), its pose made, selected and
	// being renamed. The message places it (PlaceFolder); null is allowed.
	void NewFolder(const YMessage* message);
	// 'Tnwe': "New " + "name" from the template "refs_template": an empty
	// folder for a folder template, else a copy with fresh times, opened.
	void NewFileFromTemplate(const YMessage* message);
	// Records where the new entry's icon appears: the message's
	// "oz:invoke_origin" (screen), else in icon modes the mouse inside the
	// window.
	void PlaceFolder(const entry_ref* ref, const YMessage* message);
	// Where, in list mode, the entry that moves up into the first selected
	// row lies after that row's entry went away.
	YPoint SelectNextPoint() const;

	// ---- Watching ----

	void WatchNewNode(const node_ref* node);
	// May run without the window locked (the add-poses thread does).
	static status_t WatchNewNode(const node_ref* node, uint32 mask, YMessenger target);
	bool IsValidAddPosesThread(thread_id thread) const;
	static bool ShouldIntegrateVolume(const YVolume* volume);
	bool IsWatchingDateFormatChange() const { return fIsWatchingDateFormatChange; }

	// ---- MIME types of the shown entries ----

	void AddMimeType(const char* type);
	int32 CountMimeTypes();
	const char* MimeTypeAt(int32 index);
	void RefreshMimeTypeList();

	// ---- What all pose views share ----

	// The height of a line of the pose views' font (ascent + descent +
	// leading), -1 until the first view is attached; its parts; the font.
	static float FontHeight() { return sFontHeight.load(std::memory_order_acquire); }
	static const font_height& FontInfo() { return sFontInfo; }
	static const YFont& CurrentFont();
	static float StringWidth(const char* text);
	static float StringWidth(const char* text, int32 length);

private:
	friend class YCountView;
	friend class YTitleView;

	// Saving and restoring: the sort keys name shown columns; the desktop
	// shows no list; the scroll position goes into a state.
	void _MatchSortToColumns();
	// Installs the columns `next` gives until it gives none, else the
	// default ones.
	void _RestoreColumns(const std::function<YColumn*()>& next);
	void _KeepDesktopOutOfList();
	void _TakeScrollPosition(YViewState* state) const;

	// The application's setting notices ('NTCH').
	void _SettingChanged(YMessage* message);
	// Answers a request for the view's suites; false for any other message.
	bool _AnswerSuites(YMessage* message);
	// The scripting commands on a request read and checked; whether handled.
	bool _CountProperty(const PosesRequest& request, YMessage* reply);
	bool _GetProperty(const PosesRequest& request, YMessage* reply);
	bool _SetProperty(const PosesRequest& request, YMessage* reply);
	bool _CreateProperty(const PosesRequest& request, YMessage* reply);
	bool _DeleteProperty(const PosesRequest& request, YMessage* reply);
	bool _ExecuteProperty(const PosesRequest& request, YMessage* reply);
	// Made by AddScrollBars; they belong to the view's parent.
	YScrollBar* fHScrollBar = nullptr;
	YScrollBar* fVScrollBar = nullptr;

	// Measures the shared font once per process.
	static void _MeasureFont();
	// The application's setting notices the view follows.
	static const uint32 kNoticeCodes[7];
	void _StartWatchingNotices(bool start);
	void _ShowTitleView();
	// 0 the press became a drag, 1 it was held too long (the context menu
	// was shown), 2 it was released.
	int32 _WaitForMouseUpOrDrag(YPoint start);
	// The rubber band's outline, stroked inverted; the band between two
	// rectangles of a translucent band, invalidated.
	void _StrokeSelectionOutline();
	void _InvalidateSelectionBand(YRect oldRect, YRect newRect, YPoint start);
	bool _WasSelectedBeforeBand(const YPose* pose) const;
	void _FlipInBand(YPose* pose, int32 index, YRect frame);
	void _RestoreOutsideBand(const std::vector<YPose*>& before, const std::vector<YPose*>& now);
	// Whether the pose is among the poses of this view that the drag drags.
	bool _DragSelectionContains(const YPose* pose, const YMessage* drag) const;
	bool _TargetAcceptsDrag(const Model* target, const YMessage* drag) const;
	// Each pose shown between the bounds' top and bottom, in row or vertical
	// order, with its index (PoseViewEachVisible.h).
	template <typename F> void _EachVisiblePose(F&& each);
	void _ChangeSelectionTo(YPose* pose, int32 index);
	void _TypeAhead(const char* bytes, bool backspace);
	void _CheckTypeAhead();
	void _SelectionChanged();
	YRect _PoseRect(const YPose* pose, int32 index) const;
	void _InvalidatePose(YPose* pose, int32 index);
	// The list sorted by top edge that icon-mode hit tests and drawing use.
	void _AddToVSList(YPose* pose);
	void _RemoveFromVSList(YPose* pose);
	// Where the pose goes in the sorted list (BSearchList's place).
	int32 _SortedIndex(YPose* pose);
	// Takes a chunk of an add-poses thread (kAddNewPoses).
	void _AddPosesChunk(YMessage* message);
	// List mode: merges the new poses, sorted among themselves, into the
	// sorted list; the first row that changed.
	int32 _MergeIntoList(YPose** poses, int32 count, bool insertionSort);
	// Whether a pose of the node is shown, by the node index of the list.
	bool _HasPoseOf(const node_ref* node);
	// Invalidates the list rows from fUndrawnRow down that lie in the bounds.
	void _DrawUndrawnRows(YRect viewBounds);
	// Merges the keys into the sorted node index, and empties them.
	void _AddToNodeIndex(std::vector<uint64>& keys);
	void _RelayColumns();
	// File commands.
	void _TrashOrDeleteSelectionOrEntry(const entry_ref* ref, bool selectNext, bool deleteIt,
	                                    bool askUser);
	// Takes the pose out of the selection (flag, list, pivots) and redraws it.
	void _DeselectPose(YPose* pose);
	// Makes, selects and starts renaming the pose of a folder just created.
	void _ShowNewFolder(const node_ref& node, const char* name);

	// Live updates: notices are queued as they come and applied in batches,
	// at most one per kNoticeInterval, so that a burst of changes is drawn
	// once per batch rather than once per entry.
	void _QueueNotice(const YMessage* message);
	void _ApplyNotices();
	bool _IsViewFolder(const node_ref* node) const;
	// Re-sorts now, or at the end of the batch being applied.
	void _CheckSortOrderSoon(YPose* pose, int32 index);
	// Stops saving positions and closes the window: its folder went away.
	void _QuitForLostFolder();
	bool _IsTrashWindow() const;
	// The pose of the node (deep: or of a link to it), through the index of
	// a large batch when there is one.
	YPose* _FindPoseOfNode(const node_ref* node, int32* index, bool deep) const;
	void _IndexPose(YPose* pose);
	void _UnindexPose(YPose* pose);

	bool fShowSelectionWhenInactive;
	bool fTransparentSelection;
	rgb_color fTransparentSelectionColor;
	bool fIsDrawingSelectionRect;
	std::unique_ptr<Model> fModel;
	YPose* fActivePose;
	YRect fExtent;
	std::unique_ptr<PoseList> fPoseList;
	std::unique_ptr<PoseList> fVSPoseList;
	std::unique_ptr<PoseList> fSelectionList;
	YObjectList<YString> fDragMimeTypes;
	YObjectList<Model> fZombieList;
	YObjectList<YColumn> fColumnList;
	YObjectList<YString> fMimeTypeList;
	bool fMimeTypeListIsDirty;
	std::unique_ptr<YViewState> fViewState;
	bool fStateNeedsSaving;
	float fListElemHeight;
	float fIconPoseHeight;
	YPose* fDropTarget;
	bool fDropTargetWasSelected;
	YRect fSelectionRect{0, 0, -1, -1};
	// The selection as the rubber band found it: the list goes stale while
	// the band runs, and this answers whether a pose was in it.
	std::set<const YPose*> fSelectionBeforeBand;
	YRect fSpringLoadFrame{0, 0, 0, 0};
	YHandler* fSelectionHandler;
	YPoint fLastClickPoint;
	bigtime_t fLastClickTime;
	const YPose* fLastClickedPose;
	YPoint fLastLeftTop;
	YRect fLastExtent;
	// Owned: a child of the view's parent (or window) in list mode only.
	YTitleView* fTitleView;
	// The window's: a child of the view's parent (or window).
	YCountView* fCountView = nullptr;
	YPoint fGrid;
	YPoint fOffset;
	YPoint fHintLocation;
	float fAutoScrollInc;
	int32 fAutoScrollState;
	std::set<thread_id> fAddPosesThreads;
	// Chunks posted by the view's add-poses threads and not yet taken: only
	// a pointer found here is ever used, and the view deletes what is left.
	std::set<AddPosesResult*> fPendingChunks;
	// The nodes of the shown poses, by a hash, for the duplicate test of a
	// reading; valid while the list holds fIndexedCount poses (any other
	// count makes it rebuilt). A hit is confirmed in the list.
	std::vector<uint64> fNodeIndex; // sorted
	int32 fIndexedCount;
	// While a folder is read, list rows are drawn again at most every
	// kChunkDrawInterval: the first row a chunk changed that is not drawn
	// yet (-1 none), and when the rows were last drawn.
	int32 fUndrawnRow;
	bigtime_t fLastChunkDrawn;
	bool fDeferRowDrawing;
	bool fEraseWidgetTextBackground;
	YPose* fSelectionPivotPose;
	YPose* fRealPivotPose;
	// Ticks kCheckTypeahead from the first type-ahead key until the typing
	// ends.
	std::unique_ptr<YMessageRunner> fTypeAheadRunner;
	// Editors closed, until their key filter has returned.
	std::vector<std::unique_ptr<YView>> fRetiredEditors;
	PendingNodeMonitorCache fPendingNodeMonitorCache;
	// Notices not applied yet, each with the node of the folder the view
	// showed when it came.
	std::vector<std::pair<node_ref, std::unique_ptr<YMessage>>> fQueuedNotices;
	// Set while a batch is applied: re-sorting waits for its end.
	bool fApplyingNotices = false;
	std::vector<node_ref> fResortAfterBatch;
	bigtime_t fLastNoticeBatch = 0;
	// A batch is due: posted, or to be posted once the interval has passed.
	bool fNoticeBatchDue = false;
	// The window closes: the folder went away.
	bool fFolderLost = false;
	// While a large batch is applied: the pose of each node, and of each
	// link target, so that a notice costs no walk over the poses.
	struct NodeRefHash
	{
		size_t operator()(const node_ref& node) const noexcept
		{
			return std::hash<int64>()(node.node) * 31 + size_t(node.device);
		}
	};
	std::unordered_map<node_ref, YPose*, NodeRefHash> fBatchIndex;
	bool fBatchIndexed = false;

	// Feature flags.
	bool fSelectionVisible : 1;
	bool fMultipleSelection : 1;
	bool fDragEnabled : 1;
	bool fDropEnabled : 1;
	bool fSelectionRectEnabled : 1;
	bool fAlwaysAutoPlace : 1;
	bool fAllowPoseEditing : 1;
	bool fSelectionChangedHook : 1;
	// Behaviour flags.
	bool fSavePoseLocations : 1;
	bool fShowHideSelection : 1;
	bool fIconMapping : 1;
	bool fKeepPosesVisible : 1;
	bool fShouldAutoScroll : 1;
	bool fIsDesktopWindow : 1;
	bool fIsWatchingDateFormatChange : 1;
	bool fHasPosesInClipboard : 1;
	// Whether the notices and the clipboard are watched (the view was
	// attached).
	bool fWatchingNotices : 1;

	static std::atomic<float> sFontHeight;
	static font_height sFontInfo;
};

// Puts the poses' entries (of the folder) on the file clipboard and marks the
// poses that went on it (PoseViewClipboard.cpp); how many did.
int32 FSClipboardAddPoses(const node_ref* folder, PoseList* poses, uint32 mode, bool clear);

} // namespace YPrivate
