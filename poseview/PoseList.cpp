/*
 * Look-ups over a list of poses, and the ownership of Models in a chunk. The searches share one
 * linear walk that tests a pose's own Model, so their cost grows with the list.
 */
#include "poseview/PoseList.h"

#include "poseview/Pose.h"

#include "services/Model.h"

#include <algorithm>

namespace YPrivate {

namespace {

template <typename Match> YPose* FindIn(const PoseList& list, int32* index, Match match)
{
	int32 count = list.CountItems();
	for (int32 i = 0; i < count; i++) {
		YPose* pose = list.ItemAt(i);
		if (match(pose->TargetModel())) {
			// Without a match `index` keeps its old value, so test the returned pose first.
			if (index != nullptr)
				*index = i;
			return pose;
		}
	}
	return nullptr;
}

} // namespace

PoseList::PoseList(int32 itemsPerBlock, bool owning) : YObjectList<YPose>(itemsPerBlock, owning) {}

PoseList::~PoseList() = default;

YPose* PoseList::FindPose(const Model* model, int32* index) const
{
	if (model == nullptr)
		return nullptr;
	return FindPose(model->NodeRef(), index);
}

YPose* PoseList::FindPose(const entry_ref* ref, int32* index) const
{
	if (ref == nullptr)
		return nullptr;
	return FindIn(*this, index, [ref](const Model* model) { return *model->EntryRef() == *ref; });
}

YPose* PoseList::FindPose(const node_ref* node, int32* index) const
{
	if (node == nullptr)
		return nullptr;
	return FindIn(*this, index, [node](const Model* model) { return *model->NodeRef() == *node; });
}

YPose* PoseList::DeepFindPose(const node_ref* node, int32* index) const
{
	if (node == nullptr)
		return nullptr;
	// List order decides: a link at 2 to the node at 5 yields 2.
	return FindIn(*this, index, [node](const Model* model) {
		if (*model->NodeRef() == *node)
			return true;
		return model->IsSymLink() && model->LinkTo() != nullptr &&
		       *model->LinkTo()->NodeRef() == *node;
	});
}

YPose* PoseList::FindVolumePose(device_t device, int32* index) const
{
	return FindIn(*this, index, [device](const Model* model) {
		// Files on the volume share its device number, hence the IsVolume test.
		return model->IsVolume() && model->NodeRef()->device == device;
	});
}

// Clamped before the cast: -1 gives one slot, not a huge size.
AddPosesResult::AddPosesResult(int32 capacity)
    : fModels(size_t(std::max(capacity, int32(1))), nullptr),
      fPoseInfos(size_t(std::max(capacity, int32(1))), PoseInfo{}), fCount(0)
{
}

AddPosesResult::~AddPosesResult()
{
	// With fCount 12 and ten slots, only 0 to 9 are deleted.
	for (int32 i = 0; i < fCount && i < Capacity(); i++)
		delete fModels[i];
}

void AddPosesResult::ReleaseModels()
{
	// Deletes nothing and leaves fCount alone; the destructor then meets only nulls.
	for (Model*& model : fModels)
		model = nullptr;
}

} // namespace YPrivate
