// Pictures: keeping a recording and playing it back.
#include "interface/Picture.h"

#include "interface/PictureRecording.h"
#include "interface/ViewPrivate.h"

YPicture::YPicture() {}

YPicture::YPicture(const YPicture& other) : YArchivable(), fSteps(other.fSteps) {}

YPicture::~YPicture() {}

void YPicture::Play(YView* view, YPoint where) const
{
	if (view == nullptr)
		return;
	if (!view->fRecordings.empty()) {
		interface_private::PictureAccess::Append(view->fRecordings.back()->picture, *this, where);
		return;
	}
	// States the picture pushed and left pushed are not the view's to keep.
	size_t depth = view->fStates.size();
	view->PushState();
	YPoint origin = view->Origin() + where;
	view->SetOrigin(origin);
	for (const Step& step : fSteps)
		step(view, origin);
	while (view->fStates.size() > depth)
		view->PopState();
}

bool YPicture::IsEmpty() const
{
	return fSteps.empty();
}
