// PoseList: the list in which a pose view keeps its poses (the view's own list
// owns them; its vertically sorted and selection lists do not), with the
// look-ups that the node-monitor handling and the reading of a folder need.
// AddPosesResult: one chunk of new entries that the add-poses thread hands to
// the view.
#pragma once

#include "services/ObjectList.h"
#include "services/Utilities.h"

#include "app/Refs.h"
#include "support/SupportDefs.h"

#include <vector>

namespace YPrivate {

class Model;
class YPose;

class PoseList : public YObjectList<YPose>
{
public:
	// Made and deleted where a pose is a whole type, so that an owning list
	// deletes its poses properly.
	PoseList(int32 itemsPerBlock, bool owning);
	~PoseList() override;

	// Each look-up walks the list in order; the first match wins and its
	// index goes to `index` when given. Null when none matches.

	// The pose of the same node as the Model (its entry may have another
	// ref, after a rename).
	YPose* FindPose(const Model* model, int32* index = nullptr) const;
	YPose* FindPose(const entry_ref* ref, int32* index = nullptr) const;
	YPose* FindPose(const node_ref* node, int32* index = nullptr) const;
	// The pose of the node, or of a link whose target is the node.
	YPose* DeepFindPose(const node_ref* node, int32* index = nullptr) const;
	// The pose of the volume of that device.
	YPose* FindVolumePose(device_t device, int32* index = nullptr) const;
};

// Models with their stored positions, at the same indexes: ten at first,
// more in the later chunks of a large folder. The receiver takes the Models
// it uses and then calls ReleaseModels; whatever is left among the first
// fCount slots is deleted with the chunk, so that a chunk dropped
// unprocessed frees its Models.
class AddPosesResult
{
public:
	static constexpr int32 kCapacity = 10;

	explicit AddPosesResult(int32 capacity = kCapacity);
	~AddPosesResult();
	AddPosesResult(const AddPosesResult&) = delete;
	AddPosesResult& operator=(const AddPosesResult&) = delete;

	int32 Capacity() const { return int32(fModels.size()); }
	void ReleaseModels();

	std::vector<Model*> fModels;
	std::vector<PoseInfo> fPoseInfos;
	int32 fCount;
};

} // namespace YPrivate
