// Pictures: keeping a recording and playing it back.
#include "interface/Picture.h"

#include "interface/View.h"

YPicture::YPicture() {}

YPicture::YPicture(const YPicture& other) : YArchivable(), fSteps(other.fSteps) {}

YPicture::~YPicture() {}

void YPicture::Play(YView* view, YPoint where) const
{
	if (view == nullptr)
		return;
	view->PushState();
	YPoint origin = view->Origin() + where;
	view->SetOrigin(origin);
	for (const Step& step : fSteps)
		step(view, origin);
	view->PopState();
}

bool YPicture::IsEmpty() const
{
	return fSteps.empty();
}
