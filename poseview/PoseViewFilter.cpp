// The desktop's filter of dropped archives.
#include "poseview/PoseViewFilter.h"

#include "poseview/PoseView.h"

#include "app/AppDefs.h"
#include "app/Message.h"

namespace YPrivate {

// The base class screens out nothing by delivery or source, so Filter checks the message itself.
TPoseViewFilter::TPoseViewFilter(YPoseView* view)
    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fPoseView(view)
{
}

filter_result TPoseViewFilter::Filter(YMessage* message, YHandler** target)
{
	(void)target;
	// The view's handler is called last, only for a dropped archive; when it returns true,
	// skipping keeps the target from handling the drop again.
	if (message->what == Y_ARCHIVED_OBJECT && message->WasDropped() &&
	    fPoseView->HandleMessageDropped(message))
		return Y_SKIP_MESSAGE;
	return Y_DISPATCH_MESSAGE;
}

} // namespace YPrivate
