/*
 * Builds a pose view with dragging, dropping, place saving and editing off; the desktop flag stays
 * false until SetIsDesktop changes it.
 */
#include "panels/FilePanelPoseView.h"

namespace YPrivate {

YFilePanelPoseView::YFilePanelPoseView(Model* model, YRect frame, uint32 viewMode,
                                       uint32 resizeMask)
    : YPoseView(model, frame, viewMode, resizeMask), fIsDesktop(false)
{
	SetDragEnabled(false);
	SetDropEnabled(false);
	SetSavePoseLocations(false);
	SetPoseEditing(false);
	SetSelectionChangedHook(true);
}

} // namespace YPrivate
