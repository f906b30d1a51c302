// Saving and restoring a pose view: its columns and view state in the
// folder's attributes (or a message), and every entry's icon position in an
// attribute of the entry. What is read comes from folders of any disk and
// any program: a record of the wrong size, key, version or values is
// ignored, and the defaults or the state the view had stay.
#include "poseview/PoseView.h"

#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"
#include "poseview/WidgetAttributeText.h"

#include "fileops/FSContext.h"
#include "services/AttributeStream.h"
#include "services/Attributes.h"
#include "services/ByteOrderTwins.h"
#include "services/Model.h"

#include "interface/Window.h"
#include "kernel/OS.h"
#include "storage/Directory.h"
#include "storage/Node.h"
#include "storage/Volume.h"
#include "support/DataIO.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <functional>
#include <vector>

namespace YPrivate {

namespace {

// Folder records of 0 bytes or more than this are damage.
constexpr off_t kMaxStateRecordSize = 9999;
// A stored icon position further out than this is not trusted.
constexpr float kMaxStoredLocation = 50000;
// Reads of a just-created entry's position, and the pause between them: the
// file operation that made it writes the position a little after.
constexpr int32 kPoseInfoReads = 11;
constexpr bigtime_t kPoseInfoRetryPause = 20000;

// The twin names of a folder record, by whether the view shows the Disks.
struct TwinNames
{
	const char* native;
	const char* foreign;
};

TwinNames ColumnNames(const Model* model)
{
	if (model != nullptr && model->IsRoot())
		return {kAttrDisksColumns, kAttrDisksColumnsForeign};
	return {kAttrColumns, kAttrColumnsForeign};
}

TwinNames ViewStateNames(const Model* model)
{
	if (model != nullptr && model->IsRoot())
		return {kAttrDisksViewState, kAttrDisksViewStateForeign};
	return {kAttrViewState, kAttrViewStateForeign};
}

// Reads a folder record of variable size into the stream, from the native
// twin or else the foreign one (then *swap is set); false when neither holds
// a record of 1 to kMaxStateRecordSize bytes that reads whole.
bool ReadStateRecord(AttributeStreamNode* node, TwinNames names, YMallocIO* into, bool* swap)
{
	if (node == nullptr)
		return false;
	const char* name = names.native;
	*swap = false;
	off_t size = node->Contains(name, Y_RAW_TYPE);
	if (size <= 0) {
		name = names.foreign;
		*swap = true;
		size = node->Contains(name, Y_RAW_TYPE);
	}
	if (size <= 0 || size > kMaxStateRecordSize)
		return false;
	std::vector<char> buffer(static_cast<size_t>(size));
	if (node->Read(name, nullptr, Y_RAW_TYPE, size, buffer.data()) != size)
		return false;
	into->Write(buffer.data(), buffer.size());
	into->Seek(0, SEEK_SET);
	return true;
}

void WriteStateRecord(AttributeStreamNode* node, TwinNames names, const YMallocIO& record)
{
	if (node == nullptr || record.BufferLength() == 0)
		return;
	// One write of the whole record: a failed write leaves the old one.
	node->Write(names.native, names.foreign, Y_RAW_TYPE, static_cast<off_t>(record.BufferLength()),
	            record.Buffer());
}

bool LocationTrusted(YPoint location)
{
	return location.x >= -kMaxStoredLocation && location.x <= kMaxStoredLocation &&
	       location.y >= -kMaxStoredLocation && location.y <= kMaxStoredLocation;
}

void NoLocation(PoseInfo* info)
{
	info->fInvisible = 0;
	memset(info->fPadding, 0, sizeof(info->fPadding));
	info->fInitedDirectory = -1;
	info->fLocation = YPoint(0, 0);
}

// Whether the entry was made just now: its modification time is its
// creation time.
bool JustCreated(const Model* model)
{
	const y_stat* stat = model->StatBuf();
	return stat->st_mtime == stat->st_crtime;
}

} // namespace

// ---- Columns ----

void YPoseView::AddColumnList(YObjectList<YColumn>* list)
{
	list->SortItems([](const YColumn* a, const YColumn* b) {
		return a->Offset() < b->Offset() ? -1 : a->Offset() > b->Offset() ? 1 : 0;
	});
	float next = 0;
	while (!list->IsEmpty()) {
		YColumn* column = list->RemoveItemAt(0);
		if (next > column->Offset())
			column->SetOffset(next);
		fColumnList.AddItem(column);
		// FIXME: a 'TIME' column makes the view follow the date format
		// notices once it handles them.
		next = column->Offset() + column->Width() + 15;
	}
	delete list;
}

void YPoseView::SetUpDefaultColumnsIfNeeded()
{
	if (!fColumnList.IsEmpty())
		return;
	fColumnList.AddItem(
	    new YColumn("Name", 40, 145, Y_ALIGN_LEFT, kAttrStatName, Y_STRING_TYPE, true, true));
	fColumnList.AddItem(
	    new YColumn("Size", 200, 80, Y_ALIGN_RIGHT, kAttrStatSize, Y_OFF_T_TYPE, true, false));
	fColumnList.AddItem(new YColumn("Modified", 295, 150, Y_ALIGN_LEFT, kAttrStatModified,
	                                Y_TIME_TYPE, true, false));
}

void YPoseView::_MatchSortToColumns()
{
	YViewState* state = fViewState.get();
	if (YColumn* first = FirstColumn();
	    first != nullptr && ColumnFor(state->PrimarySort()) == nullptr) {
		state->SetPrimarySort(first->AttrHash());
		state->SetPrimarySortType(first->AttrType());
	}
	if (state->SecondarySort() == state->PrimarySort())
		state->SetSecondarySort(0);
}

void YPoseView::_RestoreColumns(const std::function<YColumn*()>& next)
{
	fColumnList.MakeEmpty();
	auto* list = new YObjectList<YColumn>(4, true);
	// Up to the first record refused, or the end.
	while (YColumn* column = next())
		list->AddItem(column);
	AddColumnList(list);
	SetUpDefaultColumnsIfNeeded();
	_MatchSortToColumns();
}

void YPoseView::RestoreColumnState(AttributeStreamNode* node)
{
	YMallocIO stream;
	bool swap = false;
	off_t size = 0;
	if (ReadStateRecord(node, ColumnNames(fModel.get()), &stream, &swap))
		stream.GetSize(&size);
	_RestoreColumns([&]() -> YColumn* {
		return stream.Position() < size ? YColumn::InstantiateFromStream(&stream, swap) : nullptr;
	});
}

void YPoseView::RestoreColumnState(const YMessage& message)
{
	int32 index = 0;
	_RestoreColumns([&] { return YColumn::InstantiateFromMessage(message, index++); });
}

void YPoseView::SaveColumnState(AttributeStreamNode* node)
{
	YMallocIO stream;
	for (int32 i = 0; i < fColumnList.CountItems(); i++)
		fColumnList.ItemAt(i)->ArchiveToStream(&stream);
	WriteStateRecord(node, ColumnNames(fModel.get()), stream);
}

void YPoseView::SaveColumnState(YMessage& message) const
{
	for (int32 i = 0; i < fColumnList.CountItems(); i++)
		fColumnList.ItemAt(i)->ArchiveToMessage(message);
}

// ---- View state ----

void YPoseView::_KeepDesktopOutOfList()
{
	if (fIsDesktopWindow && ViewMode() == kListMode)
		fViewState->SetViewMode(kIconMode);
}

void YPoseView::RestoreState(AttributeStreamNode* node)
{
	RestoreColumnState(node);
	YMallocIO stream;
	bool swap = false;
	if (ReadStateRecord(node, ViewStateNames(fModel.get()), &stream, &swap)) {
		if (YViewState* state = YViewState::InstantiateFromStream(&stream, swap)) {
			fViewState.reset(state);
			_MatchSortToColumns();
		}
	}
	_KeepDesktopOutOfList();
}

void YPoseView::RestoreState(const YMessage& message)
{
	RestoreColumnState(message);
	if (YViewState* state = YViewState::InstantiateFromMessage(message)) {
		fViewState.reset(state);
		_MatchSortToColumns();
	}
	_KeepDesktopOutOfList();
}

void YPoseView::_TakeScrollPosition(YViewState* state) const
{
	if (ViewMode() == kListMode)
		state->SetListOrigin(LeftTop());
	else
		state->SetIconOrigin(LeftTop());
}

void YPoseView::SaveState(AttributeStreamNode* node)
{
	SaveColumnState(node);
	_TakeScrollPosition(fViewState.get());
	YMallocIO stream;
	fViewState->ArchiveToStream(&stream);
	WriteStateRecord(node, ViewStateNames(fModel.get()), stream);
	fStateNeedsSaving = false;
	fViewState->MarkSaved();
}

void YPoseView::SaveState(YMessage& message) const
{
	SaveColumnState(message);
	YViewState state(*fViewState);
	_TakeScrollPosition(&state);
	state.ArchiveToMessage(message);
}

bool YPoseView::StateNeedsSaving() const
{
	return fStateNeedsSaving || fViewState->StateNeedsSaving();
}

bool YPoseView::ClearViewOriginOne(const char*, uint32 type, off_t size, void* data, void*)
{
	if (type != Y_RAW_TYPE || data == nullptr || size <= 0 || size > kMaxStateRecordSize)
		return false;
	YMallocIO stream;
	stream.Write(data, static_cast<size_t>(size));
	stream.Seek(0, SEEK_SET);
	std::unique_ptr<YViewState> state(YViewState::InstantiateFromStream(&stream, false));
	if (state == nullptr)
		return false;
	state->SetListOrigin(YPoint(0, 0));
	state->SetIconOrigin(YPoint(0, 0));
	YMallocIO cleared;
	state->ArchiveToStream(&cleared);
	// The record is rewritten in its own length only.
	if (cleared.BufferLength() > static_cast<size_t>(size))
		return false;
	memcpy(data, cleared.Buffer(), cleared.BufferLength());
	return true;
}

// ---- Icon positions ----

void YPoseView::ReadPoseInfo(Model* model, PoseInfo* info)
{
	NoLocation(info);
	ModelNodeLazyOpener opener(model);
	if (opener.OpenNode() != Y_OK)
		return;

	PoseInfo read;
	bool found = false;
	if (model->IsRoot()) {
		YDirectory desktop;
		if (fs::FSContext::GetBootDesktopDir(desktop) == Y_OK)
			found = ReadAttrTwin(desktop, kAttrDisksPoseInfo, kAttrDisksPoseInfoForeign, Y_RAW_TYPE,
			                     0, &read, sizeof(read), PoseInfo::EndianSwap) != kReadAttrFailed;
	} else {
		// A file operation that just made the entry writes its position a
		// little after; a caller that does not hold the window waits for it,
		// but not one that does, which would freeze the window meanwhile.
		YWindow* window = Window();
		bool mayWait = ViewMode() != kListMode && JustCreated(model) &&
		               (window == nullptr || window->LockingThread() != find_thread(nullptr));
		for (int32 attempt = 0; attempt < kPoseInfoReads; attempt++) {
			if (model->Node() == nullptr)
				break;
			found = ReadAttrTwin(*model->Node(), kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0,
			                     &read, sizeof(read), PoseInfo::EndianSwap) != kReadAttrFailed;
			if (found || !mayWait)
				break;
			snooze(kPoseInfoRetryPause);
		}
		// FIXME: an entry created while its folder is shown, whose position
		// is written only after it appeared, is placed automatically; a
		// second look through the window's delayed task loop would take it.
	}
	if (!found)
		return;

	info->fInvisible = read.fInvisible;
	// Only a position set in this folder, and not too far out, is kept: an
	// entry copied or moved here with its attributes is placed anew.
	int64 parent = model->EntryRef()->directory;
	int64 ownFolder = fModel->NodeRef()->node;
	if ((read.fInitedDirectory == parent || read.fInitedDirectory == ownFolder) &&
	    LocationTrusted(read.fLocation)) {
		info->fInitedDirectory = read.fInitedDirectory;
		info->fLocation = read.fLocation;
	}
}

std::unique_ptr<char[]> YPoseView::ReadExtendedPoseInfo(Model* model)
{
	if (model == nullptr)
		return nullptr;
	ModelNodeLazyOpener opener(model);
	const YNode* node = model->Node();
	TwinNames names{kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign};
	YDirectory desktop;
	if (model->IsRoot()) {
		if (fs::FSContext::GetBootDesktopDir(desktop) != Y_OK)
			return nullptr;
		node = &desktop;
		names = {kAttrExtendedDisksPoseInfo, kAttrExtendedDisksPoseInfoForeign};
	}
	if (node == nullptr)
		return nullptr;

	const char* name = names.native;
	bool foreign = false;
	attr_info attr;
	if (node->GetAttrInfo(name, &attr) != Y_OK) {
		name = names.foreign;
		foreign = true;
		if (node->GetAttrInfo(name, &attr) != Y_OK)
			return nullptr;
	}
	// Too short for the header, or larger than any screen list: damage.
	if (attr.size < static_cast<off_t>(sizeof(ExtendedPoseInfo)) || attr.size > kMaxStateRecordSize)
		return nullptr;
	size_t stored = static_cast<size_t>(attr.size);
	size_t room = ExtendedPoseInfo::SizeWithHeadroom(stored);
	std::unique_ptr<char[]> block(new char[room]());
	if (node->ReadAttr(name, Y_RAW_TYPE, 0, block.get(), stored) != static_cast<ssize_t>(stored))
		return nullptr;
	auto* info = reinterpret_cast<ExtendedPoseInfo*>(block.get());
	if (foreign ? !ExtendedPoseInfo::EndianSwap(info, stored) : !info->IsValid(stored))
		return nullptr;
	if (info->SizeWithHeadroom() > room)
		return nullptr;
	return block;
}

void YPoseView::SavePoseLocations(YRect* desktopFrame)
{
	if (!fSavePoseLocations)
		return;
	YVolume volume(fModel->NodeRef()->device);
	if (volume.InitCheck() != Y_OK)
		return;
	if (!fModel->IsRoot() && (volume.IsReadOnly() || !volume.KnowsAttr()))
		return;
	bool desktop = fIsDesktopWindow && desktopFrame != nullptr;

	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		if (!pose->HasLocation() || !pose->NeedsSaveLocation())
			continue;
		Model* model = pose->TargetModel();
		PoseInfo info;
		NoLocation(&info);
		info.fInitedDirectory =
		    model->IsRoot() ? fModel->NodeRef()->node : model->EntryRef()->directory;
		info.fLocation = pose->Location();

		// Opened for writing here only for the desktop's record; the plain
		// record's write opens the node itself.
		ModelNodeLazyOpener opener(model, true, true);
		std::unique_ptr<char[]> extended;
		if (desktop) {
			opener.OpenNode(true);
			extended = ReadExtendedPoseInfo(model);
			if (extended == nullptr) {
				extended.reset(new char[ExtendedPoseInfo::SizeWithHeadroom(0)]());
				auto* fresh = reinterpret_cast<ExtendedPoseInfo*>(extended.get());
				fresh->fWorkspaces = 0xFFFFFFFF;
			}
			reinterpret_cast<ExtendedPoseInfo*>(extended.get())
			    ->SetLocationForFrame(info.fLocation, *desktopFrame);
		}
		if (model->InitCheck() != Y_OK)
			continue;
		auto* extendedInfo = reinterpret_cast<ExtendedPoseInfo*>(extended.get());

		if (model->IsRoot()) {
			YDirectory folder;
			if (fs::FSContext::GetBootDesktopDir(folder) != Y_OK)
				continue;
			if (folder.WriteAttr(kAttrDisksPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info)) ==
			    static_cast<ssize_t>(sizeof(info)))
				folder.RemoveAttr(kAttrDisksPoseInfoForeign);
			if (extendedInfo != nullptr) {
				ssize_t size = static_cast<ssize_t>(extendedInfo->Size());
				if (folder.WriteAttr(kAttrExtendedDisksPoseInfo, Y_RAW_TYPE, 0, extendedInfo,
				                     size) == size)
					folder.RemoveAttr(kAttrExtendedDisksPoseInfoForeign);
			}
		} else {
			model->WriteAttrKillForegin(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &info,
			                            sizeof(info));
			if (extendedInfo != nullptr)
				model->WriteAttrKillForegin(kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign,
				                            Y_RAW_TYPE, 0, extendedInfo, extendedInfo->Size());
		}
	}
}

} // namespace YPrivate
