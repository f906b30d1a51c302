// How a view records into a picture: each drawing call, and each change of the
// drawing state, while the view records, becomes a step of the picture that
// repeats it in the view the picture is played in. Internal to the interface
// kit.
#pragma once

#include "interface/Picture.h"

namespace interface_private {

struct PictureAccess
{
	typedef YPicture::Step Step;

	static void Record(YPicture* picture, Step step) { picture->fSteps.push_back(std::move(step)); }
	// A picture drawn while recording becomes part of the recording, at
	// `where` from the origin of that moment.
	static void Append(YPicture* picture, const YPicture& other, YPoint where)
	{
		picture->fSteps.push_back(
		    [copy = YPicture(other), where](YView* view, YPoint) { copy.Play(view, where); });
	}
	static void Clear(YPicture* picture) { picture->fSteps.clear(); }
};

} // namespace interface_private
