#include "shell/NavMenu.h"

#include "shell/ContainerWindow.h"
#include "shell/IconMenuItem.h"
#include "shell/NodeRefData.h"
#include "shell/Orchard.h"

#include "fileops/FSContext.h"
#include "services/ContainerWindowMark.h"
#include "services/EntryIterator.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"

#include "app/AppDefs.h"
#include "interface/Font.h"
#include "interface/MenuItem.h"
#include "interface/Screen.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace YPrivate {

namespace {

// Calls `visit` with a Model of each persistent volume's root that opens.
template <class Visit> void EachPersistentVolumeRoot(Visit visit)
{
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (!volume.IsPersistent())
			continue;
		YDirectory root;
		YEntry entry;
		if (volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&entry) != Y_OK)
			continue;
		Model model(&entry);
		if (model.InitCheck() == Y_OK)
			visit(model);
	}
}

// The open request: the one command whose menus may choose any entry.
constexpr uint32 kOpenRequest = Y_REFS_RECEIVED;

// The kinds a navigation menu lists the contents of.
bool IsListableKind(const Model& model)
{
	switch (model.Kind()) {
	case kKindDirectory:
	case kKindQuery:
	case kKindVolume:
	case kKindDisksRoot:
		return true;
	default:
		return false;
	}
}

// Enables or disables one entry item for a drag of entries of those types.
void SetItemStateForTypes(ModelMenuItem* item, const YObjectList<YString>* types)
{
	const Model* model = item->TargetModel();
	bool enabled = false;
	switch (model->Kind()) {
	case kKindDirectory:
	case kKindVolume:
	case kKindDisksRoot:
		enabled = true;
		break;
	case kKindPlainFile:
	case kKindExecutable:
	case kKindQuery:
	case kKindQueryTemplate:
		enabled = model->SupportsMimeType(nullptr, types, false) != kDoesNotSupportType;
		break;
	case kKindSymLink: {
		Model target(model->EntryRef(), true);
		if (target.InitCheck() != Y_OK)
			enabled = false;
		else if (target.IsDirectory())
			enabled = true;
		else
			enabled = target.SupportsMimeType(nullptr, types, false) != kDoesNotSupportType;
		break;
	}
	default:
		enabled = false;
	}
	item->SetEnabled(enabled);
}

// The trash folder of every persistent volume that has one, read one after
// the other: the menu of any Trash lists them all.
EntryListBase* NewTrashEntryList()
{
	auto list = std::make_unique<EntryIteratorList>();
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (!volume.IsPersistent())
			continue;
		char path[Y_PATH_NAME_LENGTH];
		// Looked up, never made: listing a menu creates no folders.
		if (find_directory(Y_TRASH_DIRECTORY, volume.Device(), false, path, sizeof(path)) != Y_OK)
			continue;
		YDirectory trash(path);
		if (trash.InitCheck() == Y_OK)
			list->AddItem(new DirectoryEntryList(trash));
	}
	return list.release();
}

} // namespace

// ---- Making -----------------------------------------------------------------------

YNavMenu::YNavMenu(const char* title, uint32 message, const YHandler* target, YWindow* parentWindow,
                   const YObjectList<YString>* types)
    : YSlowMenu(title), fMessage(message), fMessenger(target), fParentWindow(parentWindow),
      fFlags(0), fIteratingDesktop(false), fTypesList(types), fFirstEntryIndex(0), fListed(0),
      fSortFolderNamesFirst(false)
{
	_Init(parentWindow);
}

YNavMenu::YNavMenu(const char* title, uint32 message, const YMessenger& target,
                   YWindow* parentWindow, const YObjectList<YString>* types)
    : YSlowMenu(title), fMessage(message), fMessenger(target), fParentWindow(parentWindow),
      fFlags(0), fIteratingDesktop(false), fTypesList(types), fFirstEntryIndex(0), fListed(0),
      fSortFolderNamesFirst(false)
{
	_Init(parentWindow);
}

void YNavMenu::_Init(YWindow* parentWindow)
{
	fNavDir.device = -1;
	SetFont(oz_plain_font);
	SetTriggersEnabled(false);
	InitIconPreloader();
	// Inside a folder window, choosing an entry with Option held closes the
	// window (ModelMenuItem::Invoke keeps the field only then).
	if (auto* window = dynamic_cast<YContainerWindow*>(parentWindow)) {
		if (Model* shown = window->TargetModel())
			AddNodeRefData(&fMessage, "nodeRefsToClose", *shown->NodeRef());
	}
}

YNavMenu::~YNavMenu()
{
	ClearMenuBuildingState();
}

void YNavMenu::AttachedToWindow()
{
	YSlowMenu::AttachedToWindow();
	SpringLoadedFolderSetMenuStates(this, fTypesList);
	ResetTargets();
}

void YNavMenu::DetachedFromWindow()
{
	// The types belong to a drag that may end while the menu is closed.
	fTypesList = nullptr;
	YSlowMenu::DetachedFromWindow();
}

void YNavMenu::SetNavDir(const entry_ref* ref)
{
	ForceRebuild();
	fNavDir = *ref;
}

void YNavMenu::ForceRebuild()
{
	ClearMenuBuildingState();
	fMenuBuilt = false;
}

void YNavMenu::SetShowParent(bool show)
{
	fFlags = show ? (fFlags | kShowParent) : (fFlags & ~kShowParent);
}

void YNavMenu::ResetTargets()
{
	SetTargetForItems(Target());
}

// ---- Tracking hooks ---------------------------------------------------------------

void YNavMenu::InitTrackingHook(menu_tracking_hook hook, const YMessenger* target,
                                const YMessage* dragMessage)
{
	fTrackingHook.fTrackingHook = hook;
	if (target != nullptr)
		fTrackingHook.fTarget = *target;
	fTrackingHook.fDragMessage = dragMessage;
	SetTrackingHookDeep(this, hook, &fTrackingHook);
}

void YNavMenu::SetTrackingHookDeep(YMenu* menu, menu_tracking_hook hook, void* state)
{
	menu->SetTrackingHook(hook, state);
	for (int32 index = 0; YMenuItem* item = menu->ItemAt(index); index++) {
		if (YMenu* submenu = item->Submenu())
			SetTrackingHookDeep(submenu, hook, state);
	}
}

// ---- The build --------------------------------------------------------------------

bool YNavMenu::AddDynamicItem(add_state state)
{
	bool more = YSlowMenu::AddDynamicItem(state);
	// What was read shows before the next call. Every item added lays the
	// whole menu out again, so the batches grow with the menu: the first
	// entries show at once, and a folder of thousands is laid out a few
	// dozen times, not once per slice.
	if (more && fItemList != nullptr &&
	    fItemList->CountItems() >= std::max(kSlowMenuItemsPerCall, fListed / 4))
		_ShowPendingItems();
	return more;
}

bool YNavMenu::StartBuildingItemList()
{
	YEntry entry;
	if (fNavDir.device < 0 || entry.SetTo(&fNavDir) != Y_OK || !entry.Exists())
		return false;

	// The entries go after what the owner put into the menu already.
	fFirstEntryIndex = CountItems();
	fIteratingDesktop = false;
	fListed = 0;
	fSortFolderNamesFirst = OrchardSettings().SortFolderNamesFirst();
	fItemList = std::make_unique<YObjectList<YMenuItem>>(50, false);

	// Only the root of all volumes has no parent: it lists the volumes.
	YEntry parent;
	if (entry.GetParent(&parent) == Y_ENTRY_NOT_FOUND) {
		fFlags |= kVolumesOnly;
		return true;
	}
	fFlags &= ~kVolumesOnly;

	Model startModel(&entry, true);
	if (startModel.InitCheck() != Y_OK || !IsListableKind(startModel))
		return false;

	if (startModel.IsQuery()) {
		// FIXME: a query's menu lists its results once query entry lists
		// exist; until then it stays empty.
		return false;
	}
	if (fs::FSContext::IsDesktopDir(entry)) {
		fIteratingDesktop = true;
		// FIXME: the desktop's menu is to list the merged desktops of the
		// volumes, through the desktop's own entry list, and leave out other
		// volumes' Trash; it lists the boot desktop's folder for now.
		if (YDirectory* folder = dynamic_cast<YDirectory*>(startModel.Node()))
			fContainer = std::make_unique<DirectoryEntryList>(*folder);
		AddRootItemsIfNeeded();
	} else if (fs::FSContext::IsTrashDir(entry)) {
		fContainer.reset(NewTrashEntryList());
	} else if (YDirectory* folder = dynamic_cast<YDirectory*>(startModel.Node())) {
		fContainer = std::make_unique<DirectoryEntryList>(*folder);
	}

	if (fContainer == nullptr || fContainer->InitCheck() != Y_OK)
		return false;
	fContainer->Rewind();
	return true;
}

bool YNavMenu::AddNextItem()
{
	if (fFlags & kVolumesOnly) {
		BuildVolumeMenu();
		return false;
	}
	if (fContainer == nullptr || fItemList == nullptr)
		return false;
	// A huge folder shows its first entries and no more.
	if (fListed + fItemList->CountItems() > kNavMenuMaxItems)
		return false;

	YEntry entry;
	if (fContainer->GetNextEntry(&entry, false) != Y_OK)
		return false;
	Model model(&entry);
	// An entry gone or unreadable meanwhile is left out.
	if (model.InitCheck() != Y_OK)
		return true;
	AddOneItem(&model);
	return true;
}

void YNavMenu::AddOneItem(Model* model)
{
	YWindow* parent = IsContainerWindow(fParentWindow) ? fParentWindow : nullptr;
	ModelMenuItem* item =
	    NewModelItem(model, &fMessage, fMessenger, false, parent, fTypesList, &fTrackingHook);
	if (item != nullptr && fItemList != nullptr)
		fItemList->AddItem(item);
	else
		delete item;
}

void YNavMenu::AddRootItemsIfNeeded()
{
	EachPersistentVolumeRoot([this](Model& model) { AddOneItem(&model); });
}

void YNavMenu::BuildVolumeMenu()
{
	EachPersistentVolumeRoot([this](Model& model) {
		YNavMenu* menu =
		    new YNavMenu(model.Name(), fMessage.what, fMessenger, fParentWindow, fTypesList);
		menu->SetNavDir(model.EntryRef());
		ModelMenuItem* item = nullptr;
		try {
			item = new ModelMenuItem(&model, menu, true, false);
		} catch (int32) {
			// The item took the menu down with it.
			return;
		}
		YMessage* message = new YMessage(fMessage);
		message->AddRef("refs", model.EntryRef());
		item->SetMessage(message);
		fItemList->AddItem(item);
	});
}

void YNavMenu::_ShowPendingItems()
{
	if (fItemList == nullptr || fItemList->IsEmpty())
		return;
	auto compare = fSortFolderNamesFirst ? CompareFolderNamesFirstOne : CompareOne;
	fItemList->SortItems(compare);
	// Past the owner's items, the menu holds the entries listed so far,
	// sorted.
	int32 low = std::min(fFirstEntryIndex, CountItems());
	for (int32 i = 0; i < fItemList->CountItems(); i++) {
		YMenuItem* item = fItemList->ItemAt(i);
		// After the place of the item before it, and after its equals.
		int32 high = CountItems();
		while (low < high) {
			int32 middle = (low + high) / 2;
			if (compare(ItemAt(middle), item) <= 0)
				low = middle + 1;
			else
				high = middle;
		}
		item->SetTarget(fMessenger);
		if (fTypesList != nullptr) {
			if (ModelMenuItem* modelItem = dynamic_cast<ModelMenuItem*>(item))
				SetItemStateForTypes(modelItem, fTypesList);
		}
		if (!AddItem(item, low)) {
			delete item;
			continue;
		}
		low++;
		fListed++;
	}
	fItemList->MakeEmpty();
}

void YNavMenu::DoneBuildingItemList()
{
	_ShowPendingItems();
	bool empty = fListed == 0;
	int32 first = std::min(fFirstEntryIndex, CountItems());

	if (fFlags & kShowParent) {
		YEntry entry(&fNavDir);
		Model shown(&entry);
		YEntry parent;
		if (shown.InitCheck() == Y_OK && !shown.IsVolume() && !shown.IsRoot() &&
		    entry.GetParent(&parent) == Y_OK) {
			Model parentModel(&parent);
			if (parentModel.InitCheck() == Y_OK) {
				if (ModelMenuItem* item =
				        _NewParentItem(kParentFolderLabel, &parentModel, fMessage.what, fMessenger))
					AddItem(item, first);
			}
		}
	}
	if (empty) {
		YMenuItem* item = new YMenuItem(kEmptyFolderLabel, nullptr);
		item->SetEnabled(false);
		AddItem(item);
	}
	SetTargetForItems(fMessenger);
}

void YNavMenu::ClearMenuBuildingState()
{
	fContainer.reset();
	if (fItemList != nullptr) {
		for (int32 i = 0; i < fItemList->CountItems(); i++)
			delete fItemList->ItemAt(i);
		fItemList.reset();
	}
}

// ---- Items ------------------------------------------------------------------------

ModelMenuItem* YNavMenu::_NewParentItem(const char* name, const Model* model, uint32 what,
                                        const YMessenger& target) const
{
	YNavMenu* menu = new YNavMenu(name, what, target);
	menu->SetNavDir(model->EntryRef());
	menu->SetShowParent(true);
	if (fTrackingHook.fTrackingHook != nullptr)
		menu->InitTrackingHook(fTrackingHook.fTrackingHook, &fTrackingHook.fTarget,
		                       fTrackingHook.fDragMessage);
	ModelMenuItem* item = nullptr;
	try {
		item = new SpecialModelMenuItem(model, menu);
	} catch (int32) {
		return nullptr;
	}
	YMessage* message = new YMessage(what);
	message->AddRef("refs", model->EntryRef());
	item->SetMessage(message);
	return item;
}

void YNavMenu::AddNavDir(const Model* model, uint32 what, const YHandler* target,
                         bool populateSubmenu)
{
	YMessenger messenger(target);
	ModelMenuItem* item = nullptr;
	try {
		if (populateSubmenu) {
			YNavMenu* menu = new YNavMenu(model->Name(), what, messenger);
			menu->SetNavDir(model->EntryRef());
			if (fTrackingHook.fTrackingHook != nullptr)
				menu->InitTrackingHook(fTrackingHook.fTrackingHook, &fTrackingHook.fTarget,
				                       fTrackingHook.fDragMessage);
			item = new ModelMenuItem(model, menu);
		} else {
			item = new ModelMenuItem(model, model->Name(), nullptr);
		}
	} catch (int32) {
		return;
	}
	YMessage* message = new YMessage(what);
	message->AddRef("refs", model->EntryRef());
	item->SetMessage(message);
	AddItem(item);
}

void YNavMenu::AddNavParentDir(const char* name, const Model* model, uint32 what,
                               const YHandler* target)
{
	if (ModelMenuItem* item = _NewParentItem(name, model, what, YMessenger(target)))
		AddItem(item);
}

void YNavMenu::AddNavParentDir(const Model* model, uint32 what, const YHandler* target)
{
	AddNavParentDir(kParentFolderLabel, model, what, target);
}

ModelMenuItem* YNavMenu::NewModelItem(Model* model, const YMessage* invokeMessage,
                                      const YMessenger& target, bool suppressFolderHierarchy,
                                      YWindow* parentWindow, const YObjectList<YString>* types,
                                      const TrackingHookData* hook)
{
	if (model->InitCheck() != Y_OK)
		return nullptr;

	// A link stands for its target: a link to a folder opens the folder. A
	// link whose target is gone is a plain entry.
	entry_ref ref = *model->EntryRef();
	bool container = IsListableKind(*model);
	if (model->IsSymLink()) {
		Model* linked = model->LinkTo();
		if (linked == nullptr) {
			std::unique_ptr<Model> resolved(new Model(model->EntryRef(), true, true));
			if (resolved->InitCheck() == Y_OK) {
				// Items keep no files open, however many there are.
				resolved->CloseNode();
				linked = resolved.release();
			}
			model->SetLinkTo(linked);
		}
		if (linked != nullptr) {
			ref = *linked->EntryRef();
			container = IsListableKind(*linked);
		} else {
			container = false;
		}
	}

	// The message names the entry itself: the link, for a link.
	std::unique_ptr<YMessage> message(new YMessage(*invokeMessage));
	message->AddRef("refs", model->EntryRef());

	YString label;
	TruncString(oz_plain_font, model->Name(), label, GetMaxMenuWidth());

	ModelMenuItem* item = nullptr;
	try {
		if (!container || suppressFolderHierarchy) {
			item = new ModelMenuItem(model, label.String(), message.release(), 0, 0, true, false);
			// A menu that chooses a folder (move to, copy to) offers no files.
			if (invokeMessage->what != kOpenRequest)
				item->SetEnabled(false);
		} else {
			YNavMenu* menu =
			    new YNavMenu(label.String(), invokeMessage->what, target, parentWindow, types);
			menu->SetNavDir(&ref);
			if (hook != nullptr && hook->fTrackingHook != nullptr)
				menu->InitTrackingHook(hook->fTrackingHook, &hook->fTarget, hook->fDragMessage);
			item = new ModelMenuItem(model, menu, true, false);
			item->SetMessage(message.release());
		}
	} catch (int32) {
		return nullptr;
	}
	return item;
}

float YNavMenu::GetMaxMenuWidth()
{
	float width = std::floor(YScreen().Frame().Width() / 4);
	return std::max(width, 150.0f);
}

int YNavMenu::CompareOne(const YMenuItem* first, const YMenuItem* second)
{
	return strcasecmp(first->Label(), second->Label());
}

int YNavMenu::CompareFolderNamesFirstOne(const YMenuItem* first, const YMenuItem* second)
{
	const ModelMenuItem* firstModel = dynamic_cast<const ModelMenuItem*>(first);
	const ModelMenuItem* secondModel = dynamic_cast<const ModelMenuItem*>(second);
	if (firstModel != nullptr && secondModel != nullptr)
		return firstModel->TargetModel()->CompareFolderNamesFirst(secondModel->TargetModel());
	return CompareOne(first, second);
}

// ---- Spring-loaded folders ---------------------------------------------------------

bool SpringLoadedFolderCompareMessages(const YMessage* incoming, const YMessage* dragMessage)
{
	if (incoming == nullptr || dragMessage == nullptr)
		return false;
	bool any = false;
	entry_ref ref;
	for (int32 i = 0; incoming->FindRef("refs", i, &ref) == Y_OK; i++) {
		any = true;
		bool found = false;
		entry_ref other;
		for (int32 j = 0; !found && dragMessage->FindRef("refs", j, &other) == Y_OK; j++)
			found = ref == other;
		if (!found)
			return false;
	}
	if (!any)
		return false;
	YPoint first, second;
	return incoming->FindPoint("click_pt", &first) == Y_OK &&
	       dragMessage->FindPoint("click_pt", &second) == Y_OK && first == second;
}

void SpringLoadedFolderCacheDragData(const YMessage* incoming, YMessage** message,
                                     YObjectList<YString>** typeslist)
{
	if (incoming == nullptr)
		return;
	delete *message;
	delete *typeslist;
	*message = new YMessage(*incoming);
	*typeslist = new YObjectList<YString>(10, true);
	entry_ref ref;
	for (int32 i = 0; incoming->FindRef("refs", i, &ref) == Y_OK; i++)
		SpringLoadedFolderAddUniqueTypeToList(&ref, *typeslist);
}

void SpringLoadedFolderAddUniqueTypeToList(const entry_ref* ref, YObjectList<YString>* typeslist)
{
	if (ref == nullptr || typeslist == nullptr)
		return;
	YNode node(ref);
	if (node.InitCheck() != Y_OK)
		return;
	YNodeInfo info(&node);
	char type[Y_MIME_TYPE_LENGTH];
	if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
		return;
	if (strcmp(type, kLinkMimeType) == 0) {
		// Followed to its end at once (the entry gives up on a loop), so the
		// target is never a link again.
		YEntry target(ref, true);
		entry_ref targetRef;
		if (target.InitCheck() == Y_OK && target.GetRef(&targetRef) == Y_OK && !target.IsSymLink())
			SpringLoadedFolderAddUniqueTypeToList(&targetRef, typeslist);
	}
	for (int32 i = 0; i < typeslist->CountItems(); i++) {
		if (strcmp(typeslist->ItemAt(i)->String(), type) == 0)
			return;
	}
	typeslist->AddItem(new YString(type));
}

void SpringLoadedFolderSetMenuStates(const YMenu* menu, const YObjectList<YString>* typeslist)
{
	if (menu == nullptr || typeslist == nullptr)
		return;
	for (int32 index = 0; YMenuItem* item = menu->ItemAt(index); index++) {
		if (ModelMenuItem* modelItem = dynamic_cast<ModelMenuItem*>(item))
			SetItemStateForTypes(modelItem, typeslist);
	}
}

} // namespace YPrivate
