// The pose view's commands: the codes of the window's menus, shortcuts and
// the application's setting notices that the view carries out, the adding
// and removing of list columns (the attribute menu), its scroll bars, and
// the small services it gives its window: the MIME types of the shown
// entries and the pose being edited.
#include "poseview/PoseView.h"

#include "poseview/HScrollBar.h"
#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"
#include "poseview/TextWidget.h"
#include "poseview/TitleView.h"
#include "poseview/WidgetAttributeText.h"

#include "fileops/TFSContext.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstring>

namespace YPrivate {

namespace {

// Limits beyond which a column asked for by a message is refused, those of
// a stored column.
constexpr float kMaxColumnCoordinate = 10000;
constexpr int32 kMaxColumnTextLength = 500;
// How deep menus are searched for the item a column came from.
constexpr int32 kMaxMenuDepth = 8;

// Whether the menu, or one below it, holds the item. Only addresses are
// compared: the item is not touched before it is found.
bool MenuHolds(const YMenu* menu, const void* item, int32 depth)
{
	if (menu == nullptr || depth > kMaxMenuDepth)
		return false;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		const YMenuItem* candidate = menu->ItemAt(i);
		if (candidate == item)
			return true;
		if (MenuHolds(candidate->Submenu(), item, depth + 1))
			return true;
	}
	return false;
}

} // namespace

bool YPoseView::PoseVisible(const Model* model, const PoseInfo* info, bool inFilePanel)
{
	return !(info != nullptr && info->fInvisible != 0 && inFilePanel &&
	         OrchardSettings().DesktopFilePanelRoot() && strcmp(model->Name(), "Desktop") == 0);
}

// ---- Commands ----

bool YPoseView::HandleCommand(YMessage* message)
{
	switch (message->what) {
	case kIconMode:
	case kMiniIconMode:
	case kListMode:
	case kNoIconsMode:
		SetViewMode(message->what);
		return true;

	case 'NTCH':
		_SettingChanged(message);
		return true;

	case 'SALL':
		if (fActivePose != nullptr && fActivePose->ActiveWidget() != nullptr) {
			fActivePose->ActiveWidget()->SelectAll(this);
			return true;
		}
		SelectAll();
		return true;

	case 'Tedt':
		if (fActivePose == nullptr && !fSelectionList->IsEmpty()) {
			YPose* pose = fSelectionList->FirstItem();
			int32 index = fPoseList->IndexOf(pose);
			pose->EditFirstWidget(YPoint(0, index * fListElemHeight), this);
		}
		return true;

	case 'Tssw':
		ShowSelectionWindow();
		return true;

	case 'Tosu':
		OpenSelectionUsing();
		return true;
	case 'Topt':
		OpenParent();
		return true;
	case 'Tinf':
		OpenInfoWindows();
		return true;
	case 'Tidt':
		IdentifySelection();
		return true;
	case 'Tmap':
		SetDefaultPrinter();
		return true;
	case 'Tunm':
		UnmountSelectedVolumes();
		return true;
	case 'Qedt':
		EditQueries();
		return true;

	case 'Tatr':
		HandleAttrMenuItemSelected(message);
		return true;

	case 'Tbgr':
		if (PoseViewHost* host = ContainerWindow())
			host->UpdateBackgroundImage();
		return true;

	case 'Tram':
	case 'Tadp':
		if (oz_app != nullptr)
			oz_app->PostMessage(message);
		return true;

	case 'Tcla':
	case 'Tcln':
		Cleanup(message->what == 'Tcla');
		return true;
	case 'Tisl':
		InvertSelection();
		return true;
	case kCheckTypeahead:
		_CheckTypeAhead();
		return true;
	case kSelectMatchingEntries:
		SelectMatchingEntries(message);
		return true;

	case 'Tetr':
		// The operation runs on its own thread and goes when done.
		(new TFSContext())->EmptyTrash(true);
		return true;

	case 'Tdsl':
		DuplicateSelection();
		return true;
	case 'Tnwf':
		NewFolder(message);
		return true;
	case 'Tnwe':
		NewFileFromTemplate(message);
		return true;
	case 'Ttrs': {
		PoseViewHost* host = ContainerWindow();
		OrchardSettings settings;
		if (host != nullptr && host->IsTrash())
			DeleteSelection(true, false);
		else if ((modifiers() & Y_SHIFT_KEY) != 0 || settings.DontMoveFilesToTrash())
			DeleteSelection(true, settings.AskBeforeDeleteFile());
		else
			MoveSelectionToTrash(true);
		return true;
	}
	case 'Tdel': {
		PoseViewHost* host = ContainerWindow();
		DeleteSelection(true, host == nullptr || !host->IsTrash());
		return true;
	}
	case 'Tres':
		RestoreSelectionFromTrash(true);
		return true;
	case '_dnd':
		// FIXME: the release in a spring-loaded folder menu is to complete
		// the window's cached drag with the point and drop it here
		// (HandleMessageDropped); that needs the window to hand over its
		// cached drag, and to settle which of that drop and the menu's own
		// refs drop carries out the work.
		return true;

	default:
		return false;
	}
}

void YPoseView::_SettingChanged(YMessage* message)
{
	int32 what = 0;
	if (message->FindInt32("oz:observe_change_what", &what) != Y_OK)
		return;
	bool value = false;
	switch (static_cast<uint32>(what)) {
	case 'Sfnf':
		if (ViewMode() != kListMode || message->FindBool("SortFolderNamesFirst", &value) != Y_OK)
			return;
		OrchardSettings().SetSortFolderNamesFirst(value);
		NameAttributeText::SetSortFolderNamesFirst(value);
		SortPoses();
		Invalidate();
		return;
	case 'Sswi':
		if (message->FindBool("ShowSelectionWhenInactive", &value) != Y_OK)
			return;
		fShowSelectionWhenInactive = value;
		OrchardSettings().SetShowSelectionWhenInactive(value);
		Invalidate();
		return;
	case 'Trse':
		if (message->FindBool("TransparentSelection", &value) != Y_OK)
			return;
		fTransparentSelection = value;
		OrchardSettings().SetTransparentSelection(value);
		return;
	case 'Tscc':
		fTransparentSelectionColor = OrchardSettings().TransparentSelectionColor();
		return;
	case 'ShSB':
		if (message->FindBool("ShowVolumeSpaceBar", &value) != Y_OK)
			return;
		OrchardSettings().SetShowVolumeSpaceBar(value);
		UpdateVolumeIcons();
		return;
	case 'Date':
		UpdateDateColumns(message);
		return;
	case 'SBcc':
	case 'UpSB':
		// The space bars' colours or their figures changed.
		UpdateVolumeIcons();
		return;
	case 'Codc':
		AdaptToVolumeChange(message);
		return;
	case 'Dint':
		AdaptToDesktopIntegrationChange(message);
		return;
	default:
		return;
	}
}

void YPoseView::ShowSelectionWindow()
{
	if (YWindow* window = Window())
		window->PostMessage('Tssw', window);
}

// ---- Columns ----

bool YPoseView::AddColumn(YColumn* column, const YColumn* after)
{
	if (after == nullptr)
		after = LastColumn();
	float offset = 40;
	int32 index = 0;
	if (after != nullptr) {
		offset = after->Offset() + after->Width() + 15;
		index = IndexOfColumn(after) + 1;
	}
	fColumnList.AddItem(column, index);
	column->SetOffset(offset);
	for (int32 i = index + 1; i < fColumnList.CountItems(); i++) {
		YColumn* following = fColumnList.ItemAt(i);
		following->SetOffset(following->Offset() + column->Width() + 15);
	}
	if (fTitleView != nullptr)
		fTitleView->Reset();

	// Only the rows in sight get their text now; the others when drawn.
	YRect bounds = Bounds();
	if (ViewMode() == kListMode && fListElemHeight > 0) {
		for (int32 row = std::max(int32(0), int32(bounds.top / fListElemHeight));
		     row < fPoseList->CountItems() && row * fListElemHeight <= bounds.bottom; row++) {
			YPose* pose = fPoseList->ItemAt(row);
			if (pose->WidgetFor(column->AttrHash()) == nullptr)
				pose->AddWidget(this, column);
		}
	}
	Invalidate(YRect(offset, bounds.top, bounds.right, bounds.bottom));
	if (PoseViewHost* host = ContainerWindow())
		host->MarkAttributeMenu();
	if (column->AttrType() == Y_TIME_TYPE)
		StartWatchDateFormatChange();
	fStateNeedsSaving = true;
	return true;
}

bool YPoseView::RemoveColumn(YColumn* column, bool alert)
{
	int32 index = IndexOfColumn(column);
	if (index < 0)
		return false;
	if (CountColumns() <= 1) {
		if (alert) {
			YAlert* warning =
			    new YAlert("", "You must have at least one Attribute showing.", "Cancel", nullptr,
			               nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
			warning->SetShortcut(0, Y_ESCAPE);
			warning->Go();
		}
		return false;
	}
	// The text being edited may be in this column.
	CommitActivePose(true);

	for (int32 i = 0; i < fPoseList->CountItems(); i++)
		fPoseList->ItemAt(i)->RemoveWidget(this, column);
	float offset = column->Offset();
	float shift = column->Width() + 15;
	fColumnList.RemoveItemAt(index);
	delete column;
	for (int32 i = index; i < fColumnList.CountItems(); i++) {
		YColumn* following = fColumnList.ItemAt(i);
		following->SetOffset(following->Offset() - shift);
	}
	if (fTitleView != nullptr)
		fTitleView->Reset();

	YRect bounds = Bounds();
	Invalidate(YRect(offset, bounds.top, bounds.right, bounds.bottom));
	if (PoseViewHost* host = ContainerWindow())
		host->MarkAttributeMenu();
	if (!HasTimeColumn())
		StopWatchDateFormatChange();
	fStateNeedsSaving = true;
	return true;
}

bool YPoseView::HandleAttrMenuItemSelected(YMessage* message)
{
	int32 hash = 0;
	if (message->FindInt32("attr_hash", &hash) != Y_OK)
		return false;
	if (YColumn* shown = ColumnFor(static_cast<uint32>(hash)))
		return RemoveColumn(shown, true);

	const char* name = nullptr;
	int32 type = 0;
	float width = 0;
	int32 alignment = 0;
	bool editable = false;
	bool statField = false;
	if (message->FindString("attr_name", &name) != Y_OK ||
	    message->FindInt32("attr_type", &type) != Y_OK ||
	    message->FindFloat("attr_width", &width) != Y_OK ||
	    message->FindInt32("attr_align", &alignment) != Y_OK ||
	    message->FindBool("attr_editable", &editable) != Y_OK ||
	    message->FindBool("attr_statfield", &statField) != Y_OK)
		return false;
	// Any program may send this: a column is made only of what a stored
	// column could hold.
	if (!(width >= 0 && width <= kMaxColumnCoordinate) || alignment < 0 || alignment > 2 ||
	    strlen(name) > static_cast<size_t>(kMaxColumnTextLength))
		return false;

	// The title is the chosen item's label, when the item is one of this
	// window's menus; a pointer from anywhere else is never followed.
	const char* title = name;
	void* source = nullptr;
	YWindow* window = Window();
	if (!message->IsSourceRemote() && message->FindPointer("source", &source) == Y_OK &&
	    window != nullptr && MenuHolds(window->KeyMenuBar(), source, 0)) {
		const char* label = static_cast<YMenuItem*>(source)->Label();
		if (label != nullptr && strlen(label) <= static_cast<size_t>(kMaxColumnTextLength))
			title = label;
	}
	// FIXME: the title view's pop-up of attributes deletes itself after it
	// is tracked, and its items are found here once it has them.
	return AddColumn(new YColumn(title, 0, width, alignment, name, static_cast<uint32>(type),
	                             statField, editable),
	                 nullptr);
}

// ---- Scroll bars ----

void YPoseView::AddScrollBars()
{
	if (!LockLooper())
		return;
	YRect frame = Frame();
	auto* horizontal =
	    new YHScrollBar(YRect(frame.left, frame.bottom + 1, frame.right + 1, frame.bottom + 15),
	                    "HScrollBar", this);
	horizontal->SetTitleView(fTitleView);
	fHScrollBar = horizontal;
	fVScrollBar =
	    new YScrollBar(YRect(frame.right + 1, frame.top, frame.right + 15, frame.bottom + 1),
	                   "VScrollBar", this, 0, 100, Y_VERTICAL);
	for (YScrollBar* bar : {fHScrollBar, fVScrollBar}) {
		if (YView* parent = Parent())
			parent->AddChild(bar);
		else
			Window()->AddChild(bar);
	}
	UnlockLooper();
}

void YPoseView::DisableScrollBars()
{
	for (YScrollBar* bar : {fHScrollBar, fVScrollBar}) {
		if (bar != nullptr)
			bar->SetTarget(static_cast<YView*>(nullptr));
	}
}

void YPoseView::EnableScrollBars()
{
	for (YScrollBar* bar : {fHScrollBar, fVScrollBar}) {
		if (bar != nullptr)
			bar->SetTarget(this);
	}
}

// ---- MIME types of the shown entries ----

void YPoseView::AddMimeType(const char* type)
{
	if (type == nullptr)
		type = "";
	for (int32 i = 0; i < fMimeTypeList.CountItems(); i++) {
		if (*fMimeTypeList.ItemAt(i) == type)
			return;
	}
	fMimeTypeList.AddItem(new YString(type));
}

int32 YPoseView::CountMimeTypes()
{
	if (fMimeTypeListIsDirty)
		RefreshMimeTypeList();
	return fMimeTypeList.CountItems();
}

const char* YPoseView::MimeTypeAt(int32 index)
{
	if (fMimeTypeListIsDirty)
		RefreshMimeTypeList();
	YString* type = fMimeTypeList.ItemAt(index);
	return type != nullptr ? type->String() : "";
}

// ---- In-place editing ----

void YPoseView::SetActivePose(YPose* pose)
{
	if (pose == fActivePose)
		return;
	CommitActivePose(true);
	fActivePose = pose;
}

void YPoseView::CommitActivePose(bool saveChanges)
{
	YPose* pose = fActivePose;
	if (pose == nullptr)
		return;
	// Cleared first: the commit may show alerts, and nothing while they are
	// up may commit the same edit again.
	fActivePose = nullptr;
	int32 index = fPoseList->IndexOf(pose);
	YPoint loc = ViewMode() == kListMode ? YPoint(0, index * fListElemHeight) : pose->Location();
	pose->Commit(saveChanges, loc, this, index);
}

} // namespace YPrivate
