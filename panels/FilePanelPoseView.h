// YFilePanelPoseView: the pose view of the open and save panel that other
// programs show. It neither drags nor takes drops, saves no icon places,
// does not rename on a click, and tells its window of every change of the
// selection.
//
// FIXME: only what the pose view's own code relies on exists yet; the
// panel's filter of entries, its reading of the desktop and the volumes,
// and its saved state come with the file panel.
#pragma once

#include "poseview/PoseView.h"

namespace YPrivate {

class YFilePanelPoseView : public YPoseView
{
public:
	// Takes the Model of the folder shown.
	YFilePanelPoseView(Model* model, YRect frame, uint32 viewMode = kListMode,
	                   uint32 resizeMask = Y_FOLLOW_ALL);

	bool IsFilePanel() const override { return true; }
	// Whether the panel shows the desktop (its volumes beside the desktop's
	// entries).
	bool IsDesktopView() const override { return fIsDesktop; }
	void SetIsDesktop(bool on) { fIsDesktop = on; }

private:
	bool fIsDesktop;
};

} // namespace YPrivate
