// OpenWithPoseView: the pose view of the open-with window, whose poses are
// the applications that can open a set of documents. It tells the relation
// column how well each application fits the documents. One application is
// chosen at a time; poses are neither dragged nor placed for good.
//
// FIXME: only the relations exist yet; finding the candidate applications,
// its columns and opening with the chosen one come with the open-with
// window.
#pragma once

#include "poseview/OpenWithRelations.h"
#include "poseview/PoseView.h"

#include "app/Message.h"

namespace YPrivate {

class OpenWithPoseView : public YPoseView, public OpenWithRelations
{
public:
	// `documents` is the open request ("refs": the documents); `preferredApp`,
	// when given, the application their type prefers.
	OpenWithPoseView(Model* model, YRect frame, const YMessage& documents,
	                 const entry_ref* preferredApp = nullptr, uint32 resizeMask = Y_FOLLOW_ALL);

	int32 OpenWithRelation(const Model* application) const override;
	void OpenWithRelationDescription(const Model* application, YString* description) const override;

private:
	YMessage fDocuments;
	entry_ref fPreferredApp;
	bool fHasPreferredApp;
};

} // namespace YPrivate
