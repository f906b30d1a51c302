// A folder window's commands: what reaches it from its menus, shortcuts and
// the application (forwarded to its pose view or the focused view), browsing
// in place to another folder ('Tswd'), the setting notices it follows, the
// spring-loaded drop that ends a drag in a folder's drag menu, and the
// scripting entry to its poses.
#include "shell/ContainerWindow.h"

#include "fileops/FSContext.h"
#include "fileops/Launcher.h"
#include "fileops/TFSContext.h"
#include "poseview/PoseView.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/Utilities.h"
#include "shell/WindowStateNodeOpener.h"

#include "app/Application.h"
#include "app/Message.h"
#include "app/Roster.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "storage/Directory.h"
#include "storage/Entry.h"

#include <cstring>
#include <iterator>

namespace YPrivate {

namespace {

// The notices a folder window follows: the full path in the title, single
// window browsing, the navigator's settings, and deleting for trashing.
constexpr uint32 kWindowNoticeCodes[] = {'Wsfp', 'Osmw', 'Snvc', 'STdm'};
// How deep menus are searched for the items of a command.
constexpr int32 kMaxMenuDepth = 8;

// Relabels every item below the menu whose message has that code.
void RelabelItems(YMenu* menu, uint32 what, const char* label, int32 depth = 0)
{
	if (menu == nullptr || depth > kMaxMenuDepth)
		return;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		YMenuItem* item = menu->ItemAt(i);
		if (item->Message() != nullptr && item->Message()->what == what)
			item->SetLabel(label);
		RelabelItems(item->Submenu(), what, label, depth + 1);
	}
}

} // namespace

// ---- Notices ----

void YContainerWindow::_StartWatchingNotices(bool start)
{
	if (start != fWatchingNotices &&
	    WatchApplicationNotices(this, kWindowNoticeCodes, std::size(kWindowNoticeCodes), start))
		fWatchingNotices = start;
}

void YContainerWindow::_SettingChanged(const YMessage* message)
{
	int32 what = 0;
	if (message->FindInt32("oz:observe_change_what", &what) != Y_OK)
		return;
	OrchardSettings settings;
	switch (static_cast<uint32>(what)) {
	case 'Wsfp':
		UpdateTitle();
		// FIXME: the ancestors' names are watched for the title with the
		// navigator's path watching.
		break;
	case 'Osmw':
		// FIXME: a hidden navigator is added for single-window browsing with
		// the navigator.
		SetSingleWindowBrowseShortcuts(settings.SingleWindowBrowse());
		break;
	case 'Snvc':
		// FIXME: the navigator's buttons follow their settings with the
		// navigator.
		break;
	case 'STdm': {
		const char* label = settings.DontMoveFilesToTrash() ? "Delete" : "Move to Trash";
		RelabelItems(KeyMenuBar(), 'Ttrs', label);
		RelabelItems(FileContextMenu(), 'Ttrs', label);
		UpdateIfNeeded();
		break;
	}
	default:
		break;
	}
}

void YContainerWindow::SetSingleWindowBrowseShortcuts(bool enabled)
{
	if (fPoseView == nullptr || fPoseView->IsDesktopView())
		return;
	// Command is part of every one of these shortcuts; the window adds it
	// to character keys only, not to the arrows.
	if (enabled) {
		// FIXME: with a navigator the arrows go back, forward and up through
		// it; the navigator comes with it. Without one nothing changes.
		return;
	}
	for (uint32 key : {Y_LEFT_ARROW, Y_RIGHT_ARROW, Y_UP_ARROW}) {
		RemoveShortcut(key, Y_COMMAND_KEY);
		RemoveShortcut(key, Y_COMMAND_KEY | Y_OPTION_KEY);
	}
	AddShortcut(Y_DOWN_ARROW, Y_COMMAND_KEY | Y_OPTION_KEY, new YMessage(kOpenSelectionWith),
	            fPoseView);
	for (uint32 modifiers :
	     {0u, uint32(Y_OPTION_KEY), uint32(Y_OPTION_KEY | Y_CONTROL_KEY), uint32(Y_CONTROL_KEY)})
		AddShortcut(Y_UP_ARROW, Y_COMMAND_KEY | modifiers, new YMessage('Topt'), fPoseView);
}

// ---- Commands ----

bool YContainerWindow::HandleCommand(YMessage* message)
{
	switch (message->what) {
	case 'Tinf':
	case 'Tnwf':
		if (fPoseView != nullptr)
			PostMessage(message, fPoseView);
		return true;

	case 'CCUT':
	case 'COPY':
	case 'PSTE':
	case 'Tcpm':
	case 'Tmvm':
	case 'Tplc':
	case 'Tcpc':
		// To whatever has the keyboard: a name being edited, the location
		// field, or the pose view. Nothing has it: dropped; and a view that
		// passes it back up to the window ends it there.
		if (YView* focus = CurrentFocus(); focus != nullptr && !fForwardingToFocus) {
			fForwardingToFocus = true;
			focus->MessageReceived(message);
			fForwardingToFocus = false;
		}
		return true;

	case 'Tqit':
		oz_app_messenger.SendMessage(kCloseWindowAndChildren);
		return true;

	case 'Tswd':
		_Browse(message);
		return true;

	case 'Trtf':
		ResizeToFit();
		return true;

	case Y_NODE_MONITOR:
		// An ancestor was renamed.
		UpdateTitle();
		return true;

	case 'NTCH':
		_SettingChanged(message);
		return true;

	case '_dnd':
		if (fSpringLoadPending && fCachedDrag != nullptr && fPoseView != nullptr)
			PostMessage(message, fPoseView);
		else
			fSpringLoadPending = false;
		return true;

	case Y_REFS_RECEIVED:
		if (fCachedDrag == nullptr)
			return true;
		_SpringLoadedDrop(message);
		return true;

	case 'Tmsl':
	case 'Tcsl':
	case 'Tlnk':
	case 'Trln':
		_SelectionInto(message);
		return true;

	case 'Tfnd':
		// FIXME: the find window comes with the panels.
	case 'Tbgr':
		// FIXME: the background image comes with background images.
	case 'Tlda':
		// FIXME: add-ons come with add-ons.
	case 'Tsme':
	case 'Tssw':
		// FIXME: selecting by pattern and the selection window come with
		// the selection window.
	case 'ndir':
		// FIXME: the folder tree comes with the navigator and its tree.
		return true;

	default:
		return false;
	}
}

// ---- Moving, copying and linking the selection ----

void YContainerWindow::_SelectionInto(const YMessage* message)
{
	if (fPoseView == nullptr)
		return;
	bool link = message->what == 'Tlnk' || message->what == 'Trln';
	entry_ref ref;
	if (message->FindRef("refs", &ref) != Y_OK) {
		// A link without a folder goes beside its original, but in a query.
		if (!link || TargetModel() == nullptr || TargetModel()->IsQuery())
			return;
		ref = *TargetModel()->EntryRef();
	} else if (message->what != 'Tmsl' && oz_roster != nullptr) {
		oz_roster->AddToRecentFolders(&ref);
	}
	Model destination(&ref);
	if (destination.InitCheck() != Y_OK)
		return;
	if (message->what == 'Tcsl' && TargetModel() != nullptr &&
	    *destination.NodeRef() == *TargetModel()->NodeRef()) {
		fPoseView->DuplicateSelection();
		return;
	}
	fPoseView->MoveSelectionInto(&destination, fPoseView, message->what == 'Tcsl', link,
	                             message->what == 'Trln');
}

// ---- Browsing in place ----

void YContainerWindow::_Browse(const YMessage* message)
{
	entry_ref ref;
	if (fPoseView == nullptr || message->FindRef("refs", &ref) != Y_OK)
		return;
	YEntry entry(&ref, false);
	if (entry.InitCheck() != Y_OK)
		return;
	// Only a folder, a volume or the Disks can be shown here: any other
	// entry, from the location field say, is refused before anything is
	// saved.
	Model target(&ref, true);
	if (target.InitCheck() != Y_OK || !target.IsContainer() || target.IsQuery())
		return;
	if (fPoseView->Represents(&ref))
		return;

	// The old folder keeps its frame and view.
	if (StateNeedsSaving())
		SaveState(false);
	bool wasTrash = fIsTrash || fInTrash;
	bool wasRoot = TargetModel() != nullptr && TargetModel()->IsRoot();
	bool wasDevDir = fIsDevDir;

	UpdateIfTrash(&target);
	{
		// The state of the folder a link names is that folder's own.
		YEntry folder(&ref, true);
		WindowStateNodeOpener opener(this, false);
		opener.SetTo(&folder, false);
		fPoseView->SwitchDir(&ref, opener.StreamNode());
	}
	bool isRoot = TargetModel() != nullptr && TargetModel()->IsRoot();
	if (wasTrash != (fIsTrash || fInTrash) || wasRoot != isRoot || wasDevDir != fIsDevDir) {
		// FIXME: the menus are rebuilt for the new kind of folder once the
		// window has them.
	}
	// FIXME: the navigator records the move by "action", and the ancestors
	// are watched for the title, with the navigator.
	UpdateTitle();
}

// ---- Spring-loaded folders ----

status_t YContainerWindow::DragStart(const YMessage* drag)
{
	if (drag == nullptr)
		return -1;
	// FIXME: a drag that is cached already is kept, and the MIME types of
	// its entries are kept for the drag menus, through the navigation
	// menus' comparing and caching of drags.
	fCachedDrag.reset(new YMessage(*drag));
	fSpringLoadPending = true;
	return Y_OK;
}

void YContainerWindow::DragStop()
{
	fCachedDrag.reset();
	fSpringLoadPending = false;
}

void YContainerWindow::_SpringLoadedDrop(const YMessage* message)
{
	entry_ref ref;
	if (message->FindRef("refs", &ref) != Y_OK) {
		DragStop();
		return;
	}
	fSpringLoadPending = false;
	YEntry target(&ref, true);
	if (target.InitCheck() == Y_OK && !fs::FSContext::IsPrintersDir(target) &&
	    target.IsDirectory()) {
		// Dropped on the folder that holds the dragged entries: nothing to
		// move.
		int32 count = CountRefs(fCachedDrag.get());
		entry_ref last;
		YEntry parent;
		bool sameFolder = count > 0 && fCachedDrag->FindRef("refs", count - 1, &last) == Y_OK &&
		                  YEntry(&last).GetParent(&parent) == Y_OK && parent == target;
		YDirectory folder(&target);
		if (!sameFolder && folder.InitCheck() == Y_OK) {
			// The operation runs on its own thread and ends itself; the
			// pose views learn what moved from the node monitor.
			(new TFSContext(*fCachedDrag))->MoveTo(folder, true);
		}
	} else if (!fs::FSContext::IsPrintersDir(target)) {
		// Anything else is launched with the dragged entries as documents:
		// an application receives them to open.
		YMessage open(*fCachedDrag);
		open.what = Y_REFS_RECEIVED;
		const YMessage& documents = open;
		FSLaunchItem(&ref, &documents, true, true);
	}
	DragStop();
}

// ---- Scripting ----

YHandler* YContainerWindow::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
                                             int32 form, const char* property)
{
	if (property != nullptr && strcmp(property, "Poses") == 0 && fPoseView != nullptr) {
		message->PopSpecifier();
		return fPoseView;
	}
	return YWindow::ResolveSpecifier(message, index, specifier, form, property);
}

} // namespace YPrivate
