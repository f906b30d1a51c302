// The pose view's core: its making and initialisation, attaching, pulse,
// watching and destruction; its layout in rows and on the icon grid.
// Reading a folder lies in PoseViewAddPoses.cpp, drawing, sorting and
// scrolling in PoseViewDrawing.cpp, saved state in PoseViewSaveState.cpp,
// the commands in PoseViewCommands.cpp and the mouse in PoseViewMouse.cpp.
#include "poseview/PoseView.h"

#include "poseview/CountView.h"
#include "poseview/HScrollBar.h"
#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"
#include "poseview/PoseViewLayout.h"
#include "poseview/TextWidget.h"
#include "poseview/TitleView.h"
#include "poseview/WidgetAttributeText.h"

#include "fileops/FSClipboard.h"

#include "services/IconCache.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"
#include "services/ShortcutFilter.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/MessageRunner.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/MimeType.h"
#include "storage/NodeMonitor.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

namespace YPrivate {

namespace {

// The most a stored coordinate may be from the origin.
constexpr float kMaxCoordinate = 40000;

} // namespace

std::atomic<float> YPoseView::sFontHeight{-1};
font_height YPoseView::sFontInfo{};

const YFont& YPoseView::CurrentFont()
{
	// Made on first use: the platform's fonts are statics of their own.
	static const YFont font = [] {
		YFont plain(*oz_plain_font);
		plain.SetSpacing(Y_BITMAP_SPACING);
		return plain;
	}();
	return font;
}

// Selection when inactive, transparent selection and its colour, folders
// first, and the volume space bars (shown, colours, one volume's value).
const uint32 YPoseView::kNoticeCodes[7] = {'Sswi', 'Trse', 'Tscc', 'Sfnf', 'ShSB', 'SBcc', 'UpSB'};

YPoseView::YPoseView(Model* model, YRect frame, uint32 viewMode, uint32 resizeMask)
    : YView(frame, "PoseView", resizeMask, Y_WILL_DRAW | Y_PULSE_NEEDED),
      fShowSelectionWhenInactive(OrchardSettings().ShowSelectionWhenInactive()),
      fTransparentSelection(OrchardSettings().TransparentSelection()),
      fTransparentSelectionColor(OrchardSettings().TransparentSelectionColor()),
      fIsDrawingSelectionRect(false), fModel(model), fActivePose(nullptr), fExtent(kEmptyExtent),
      fPoseList(new PoseList(40, true)), fVSPoseList(new PoseList(20, false)),
      fSelectionList(new PoseList(20, false)), fDragMimeTypes(20, true), fZombieList(10, true),
      fColumnList(4, true), fMimeTypeList(10, true), fMimeTypeListIsDirty(false),
      fViewState(new YViewState), fStateNeedsSaving(false), fListElemHeight(20), fIconPoseHeight(0),
      fDropTarget(nullptr), fDropTargetWasSelected(false), fSelectionHandler(oz_app),
      fLastClickPoint(2147483648.0f, 2147483648.0f), fLastClickTime(0), fLastClickedPose(nullptr),
      fLastExtent(kEmptyExtent), fTitleView(nullptr), fAutoScrollInc(20), fAutoScrollState(0),
      fIndexedCount(0), fUndrawnRow(-1), fLastChunkDrawn(0), fDeferRowDrawing(false),
      fEraseWidgetTextBackground(true), fSelectionPivotPose(nullptr), fRealPivotPose(nullptr),
      fSelectionVisible(true), fMultipleSelection(true), fDragEnabled(true), fDropEnabled(true),
      fSelectionRectEnabled(true), fAlwaysAutoPlace(false), fAllowPoseEditing(true),
      fSelectionChangedHook(false), fSavePoseLocations(true), fShowHideSelection(true),
      fIconMapping(true), fKeepPosesVisible(false), fShouldAutoScroll(true),
      fIsDesktopWindow(false), fIsWatchingDateFormatChange(false), fHasPosesInClipboard(false),
      fWatchingNotices(false)
{
	fViewState->SetViewMode(viewMode);
}

YPoseView::~YPoseView()
{
	if (fCountView != nullptr)
		fCountView->Orphan();
	if (fTitleView != nullptr) {
		// Outside the window it is the view's; inside, the window deletes it.
		if (fTitleView->Parent() == nullptr && fTitleView->Window() == nullptr)
			delete fTitleView;
		else
			fTitleView->Orphan();
	}
	// The poses go with their Models, before the columns their texts show.
	fActivePose = nullptr;
	fSelectionList->MakeEmpty();
	fVSPoseList->MakeEmpty();
	fPoseList->MakeEmpty();
	if (IconCache::sIconCache != nullptr)
		IconCache::sIconCache->Deleting(static_cast<const YView*>(this));
	// A reading still running finds its id gone and ends; the chunks it
	// posted are never read.
	fAddPosesThreads.clear();
	for (AddPosesResult* chunk : fPendingChunks)
		delete chunk;
	fPendingChunks.clear();
}

// ---- Initialisation ----

void YPoseView::Init(AttributeStreamNode* node)
{
	RestoreState(node);
	InitCommon();
}

void YPoseView::Init(const YMessage& message)
{
	RestoreState(message);
	InitCommon();
}

void YPoseView::InitCommon()
{
	PoseViewHost* host = ContainerWindow();

	YRect frame = Frame();
	fTitleView = new YTitleView(
	    YRect(frame.left, frame.top, frame.right, frame.top + kTitleViewHeight), this);
	if (ViewMode() == kListMode)
		_ShowTitleView();
	// The horizontal scroll bar scrolls the titles with the list.
	if (auto* horizontal = dynamic_cast<YHScrollBar*>(fHScrollBar))
		horizontal->SetTitleView(fTitleView);

	YPoint origin = ViewMode() == kListMode ? fViewState->ListOrigin() : fViewState->IconOrigin();
	PinPointToValidRange(origin);

	float fontHeight = FontHeight();
	fListElemHeight = fontHeight < 20 ? std::ceil(20.0f) : std::ceil(fontHeight + 6);

	SetIconPoseHeight();
	GetLayoutInfo(ViewMode(), &fGrid, &fOffset);
	ResetPosePlacementHint();

	ScrollTo(origin);
	UpdateScrollRange();
	SetScrollBarsTo(origin);

	StartWatching();

	if (host != nullptr && host->ShouldAddCountView())
		AddCountView();
	if (host != nullptr && host->IsTrash())
		AddTrashPoses();
	else
		AddPoses(fModel.get());
	UpdateScrollRange();
}

void YPoseView::_ShowTitleView()
{
	MoveBy(0, kTitleViewOffset);
	ResizeBy(0, -kTitleViewOffset);
	if (YView* parent = Parent())
		parent->AddChild(fTitleView);
	else if (YWindow* window = Window())
		window->AddChild(fTitleView);
}

PoseViewHost* YPoseView::ContainerWindow() const
{
	return dynamic_cast<PoseViewHost*>(Window());
}

// ---- Attaching ----

void YPoseView::_MeasureFont()
{
	static std::once_flag measured;
	std::call_once(measured, [] {
		CurrentFont().GetHeight(&sFontInfo);
		sFontHeight.store(sFontInfo.ascent + sFontInfo.descent + sFontInfo.leading,
		                  std::memory_order_release);
	});
}

void YPoseView::AttachedToWindow()
{
	PoseViewHost* host = ContainerWindow();
	fIsDesktopWindow = host != nullptr && host->IsDesktopWindow();
	// FIXME: the desktop's filter of dropped colours and clicks comes with
	// the drawing of the desktop.

	AddFilter(new ShortcutFilter(Y_ENTER, Y_OPTION_KEY, kOpenSelectionWith, this));
	AddFilter(new ShortcutFilter(Y_ESCAPE, 0, kCancelClipboard, this));

	fLastLeftTop = LeftTop();

	_MeasureFont();
	SetFont(&CurrentFont());

	_StartWatchingNotices(true);
	FSClipboardStartWatch(YMessenger(this));
	if (HasTimeColumn())
		StartWatchDateFormatChange();
}

void YPoseView::DetachedFromWindow()
{
	if (fTitleView != nullptr && fTitleView->Window() == nullptr) {
		delete fTitleView;
		fTitleView = nullptr;
	}
	_StartWatchingNotices(false);
	FSClipboardStopWatch(YMessenger(this));
	StopWatchDateFormatChange();
	StopWatching();
	CommitActivePose(true);
	SavePoseLocations(nullptr);
}

void YPoseView::_StartWatchingNotices(bool start)
{
	if (start != fWatchingNotices &&
	    WatchApplicationNotices(this, kNoticeCodes, std::size(kNoticeCodes), start))
		fWatchingNotices = start;
}

void YPoseView::Pulse()
{
	if (PoseViewHost* host = ContainerWindow()) {
		host->PulseTaskLoop();
		if (fCountView != nullptr)
			fCountView->CheckCount();
	}
	if (fAutoScrollState != 0)
		HandleAutoScroll();

	YRect extent = Extent();
	if (extent != fLastExtent || LeftTop() != fLastLeftTop) {
		// Not while a button is held: a drag or a rubber band is going on,
		// and the range follows on the first pulse after the release. The
		// queue is left alone, so that no view loses its mouse-up.
		YPoint where;
		uint32 buttons = 0;
		GetMouse(&where, &buttons, false);
		if (buttons == 0) {
			UpdateScrollRange();
			fLastExtent = extent;
			fLastLeftTop = LeftTop();
		}
	}
}

// ---- Watching ----

void YPoseView::StartWatching()
{
	ShellHooks::Current().WatchNode(nullptr, Y_WATCH_MOUNT, YMessenger(this));
	YMimeType::StartWatching(YMessenger(this));
}

void YPoseView::StopWatching()
{
	stop_watching(YMessenger(this));
	YMimeType::StopWatching(YMessenger(this));
}

void YPoseView::WatchNewNode(const node_ref* node)
{
	WatchNewNode(node, WatchNewNodeMask(), YMessenger(this));
}

status_t YPoseView::WatchNewNode(const node_ref* node, uint32 mask, YMessenger target)
{
	return ShellHooks::Current().WatchNode(node, mask, target);
}

bool YPoseView::IsValidAddPosesThread(thread_id thread) const
{
	return fAddPosesThreads.count(thread) != 0;
}

bool YPoseView::AddPosesThreadValid(const entry_ref* ref) const
{
	if (ref != nullptr && *ref == *fModel->EntryRef())
		return true;
	PoseViewHost* host = ContainerWindow();
	return host != nullptr && host->IsTrash();
}

bool YPoseView::ShouldIntegrateVolume(const YVolume* volume)
{
	if (!volume->IsPersistent())
		return false;
	OrchardSettings settings;
	if (settings.IntegrateAllNonBootDesktops())
		return true;
	return settings.IntegrateNonBootOpalDesktops() && volume->KnowsQuery() && volume->KnowsAttr() &&
	       volume->KnowsMime();
}

bool YPoseView::Represents(const node_ref* node) const
{
	return node != nullptr && *node == *fModel->NodeRef();
}

bool YPoseView::Represents(const entry_ref* ref) const
{
	return ref != nullptr && *ref == *fModel->EntryRef();
}

// ---- Messages ----

void YPoseView::MessageReceived(YMessage* message)
{
	if (HandleScriptingMessage(message))
		return;
	switch (message->what) {
	case kRetireEditor:
		fRetiredEditors.clear();
		return;
	case kAddNewPoses:
		_AddPosesChunk(message);
		return;
	case kCancelClipboard:
		if (FSClipboardHasRefs())
			FSClipboardClear();
		return;
	case kClipboardPosesChanged:
		ClipboardChanged(message);
		return;
	case kOpenSelectionWith:
		OpenSelectionUsing(nullptr, nullptr);
		return;
	case Y_NODE_MONITOR:
	case Y_QUERY_UPDATE:
		_QueueNotice(message);
		return;
	case kApplyNotices:
		_ApplyNotices();
		return;
	case Y_MIME_TYPE_CHANGED:
		NoticeMetaMimeChanged(message);
		return;
	default:
		if (!HandleCommand(message))
			YView::MessageReceived(message);
		return;
	}
}

// ---- Columns ----

YColumn* YPoseView::ColumnFor(uint32 attrHash) const
{
	for (int32 i = 0; i < fColumnList.CountItems(); i++) {
		if (fColumnList.ItemAt(i)->AttrHash() == attrHash)
			return fColumnList.ItemAt(i);
	}
	return nullptr;
}

// ---- Reading a folder ----

bool YPoseView::CreateSymlinkPoseTarget(Model* link)
{
	YMessenger self(this);
	if (Model* target = link->LinkTo()) {
		PoseInfo info{};
		info.fInitedDirectory = -1;
		return ShouldShowPose(target, &info);
	}
	Model* target = new Model(link->EntryRef(), true);
	if (target->InitCheck() != Y_OK) {
		// A broken link is shown.
		delete target;
		return true;
	}
	WatchNewNode(target->NodeRef(), WatchNewNodeMask(), self);
	PoseInfo info{};
	info.fInitedDirectory = -1;
	if (!ShouldShowPose(target, &info)) {
		WatchNewNode(target->NodeRef(), Y_STOP_WATCHING, self);
		delete target;
		return false;
	}
	link->SetLinkTo(target);
	return true;
}

Model* YPoseView::FindZombie(const node_ref* node, int32* index) const
{
	for (int32 i = 0; i < fZombieList.CountItems(); i++) {
		Model* zombie = fZombieList.ItemAt(i);
		if (*zombie->NodeRef() == *node) {
			if (index != nullptr)
				*index = i;
			return zombie;
		}
	}
	return nullptr;
}

void YPoseView::AddCountView()
{
	YWindow* window = Window();
	if (fCountView != nullptr || window == nullptr || !window->Lock())
		return;
	YRect frame = Frame();
	fCountView = new YCountView(
	    YRect(frame.left, frame.bottom + 1, frame.left + 62, frame.bottom + 14), this);
	if (YView* parent = Parent())
		parent->AddChild(fCountView);
	else
		window->AddChild(fCountView);
	// FIXME: the horizontal scroll bar moves 63 pixels right and narrows by
	// as much, once the view has its own scroll bars.
	window->Unlock();
}

// ---- MIME types ----

void YPoseView::RefreshMimeTypeList()
{
	fMimeTypeList.MakeEmpty();
	fMimeTypeListIsDirty = false;
	for (int32 i = 0; i < fPoseList->CountItems(); i++)
		AddMimeType(fPoseList->ItemAt(i)->TargetModel()->MimeType());
}

// ---- In-place editing ----

void YPoseView::RetireEditor(YView* editor)
{
	fRetiredEditors.emplace_back(editor);
	if (YLooper* looper = Looper())
		looper->PostMessage(kRetireEditor, this);
}

// ---- Layout ----

void YPoseView::PinPointToValidRange(YPoint& point)
{
	auto pin = [](float c) { return std::isnan(c) || std::fabs(c) > kMaxCoordinate ? 0.0f : c; };
	point.Set(pin(point.x), pin(point.y));
}

} // namespace YPrivate
