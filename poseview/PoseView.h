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
#include "interface/View.h"
#include "kernel/OS.h"
#include "support/String.h"

#include <atomic>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class YVolume;

namespace YPrivate {

class AttributeStreamNode;
class Model;
class PoseViewHost;
class YPose;
class YTitleView;

// Messages the view sends itself.
enum {
	// The in-place editor that was just closed can go: its key filter has
	// returned. No fields.
	kRetireEditor = 'Tred',
	// The node-monitor and query notices queued since the last batch are
	// applied. No fields.
	kApplyNotices = 'Tapn',
};

// Open with ('Tosl', Option-Enter) and clearing the file clipboard ('_CNC',
// Escape), the view's two key shortcuts.
constexpr uint32 kOpenSelectionWith = 'Tosl';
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
	virtual void AddTrashPoses();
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
	void MessageReceived(YMessage* message) override;

	// ---- Initialisation ----

	void InitCommon();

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
	YPose* FindPose(YPoint where, int32* index = nullptr) const;
	YPose* FindPose(const Model* model, int32* index = nullptr) const
	{
		return fPoseList->FindPose(model, index);
	}
	YTitleView* TitleView() const { return fTitleView; }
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

	// ---- Selection ----

	void ClearSelection();
	void AddPoseToSelection(YPose* pose, int32 index);
	// Whether pose texts and icons are drawn selected in an inactive window.
	bool ShowSelectionWhenInactive() const { return fShowSelectionWhenInactive; }
	bool SelectionRectInProgress() const { return fIsDrawingSelectionRect; }

	// ---- Layout ----

	float ListElemHeight() const { return fListElemHeight; }
	float IconPoseHeight() const { return fIconPoseHeight; }
	YPoint Grid() const { return fGrid; }
	YPoint Offset() const { return fOffset; }
	void GetLayoutInfo(uint32 mode, YPoint* grid, YPoint* offset) const;
	void SetIconPoseHeight();
	YPoint PinToGrid(YPoint point, YPoint grid, YPoint offset) const;
	void ResetPosePlacementHint();
	// Puts the pose in the next grid slot from the placement hint.
	void PlacePose(YPose* pose, YRect viewBounds);
	// A coordinate that is not a number or lies beyond +-40000 becomes 0.
	static void PinPointToValidRange(YPoint& point);
	YRect Extent() const;
	// The frame of the pose's row in list mode.
	YRect CalcPoseRect(const YPose* pose, int32 index, bool minimal = false) const;
	// Moves a list pose to its sorted row after its text changed.
	void CheckPoseSortOrder(YPose* pose, int32 oldIndex);
	// The sign of a against b by the sort columns (reversed when asked).
	int Compare(YPose* a, YPose* b);

	// ---- Drawing ----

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
	friend class YTitleView;

	// Measures the shared font once per process.
	static void _MeasureFont();
	// The application's setting notices the view follows.
	static const uint32 kNoticeCodes[7];
	void _StartWatchingNotices(bool start);
	void _ShowTitleView();
	void _ReadFolder(Model* folder);
	// 0 the press became a drag, 1 it was held too long, 2 it was released.
	int32 _WaitForMouseUpOrDrag(YPoint start);
	bool _WasDoubleClick(const YPose* pose, YPoint where);
	void _InvalidatePose(YPose* pose, int32 index);
	// The list sorted by top edge that icon-mode hit tests and drawing use.
	void _AddToVSList(YPose* pose);
	void _RemoveFromVSList(YPose* pose);
	// Where the pose goes in the sorted list: after every pose it does not
	// sort before.
	int32 _SortedIndex(YPose* pose);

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
	YHandler* fSelectionHandler;
	YPoint fLastClickPoint;
	bigtime_t fLastClickTime;
	const YPose* fLastClickedPose;
	YPoint fLastLeftTop;
	YRect fLastExtent;
	// Owned: a child of the view's parent (or window) in list mode only.
	YTitleView* fTitleView;
	YPoint fGrid;
	YPoint fOffset;
	YPoint fHintLocation;
	float fAutoScrollInc;
	int32 fAutoScrollState;
	std::set<thread_id> fAddPosesThreads;
	bool fEraseWidgetTextBackground;
	YPose* fSelectionPivotPose;
	YPose* fRealPivotPose;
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
	std::unordered_map<node_ref, YPose*, NodeRefHash> fNodeIndex;
	bool fNodeIndexed = false;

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

} // namespace YPrivate
