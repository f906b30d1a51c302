// A picture: drawing recorded from a view and played back later, into any
// view, at any place, as often as wanted (the faces of picture buttons, say).
// What it records are the view's drawing calls and the state changes among
// them, so the picture draws in the modes and colours it was drawn with; the
// view it plays in keeps its own state. Views record with BeginPicture and
// EndPicture and play with DrawPicture; the recording side is
// PictureRecording.h.
#pragma once

#include <functional>
#include <vector>

#include "app/Archivable.h"
#include "interface/Point.h"

class YView;

namespace interface_private {
struct PictureAccess;
}

class YPicture : public YArchivable
{
public:
	YPicture();
	YPicture(const YPicture& other);
	virtual ~YPicture();
	YPicture& operator=(const YPicture& other) = delete;

	// Draws the recording into the view with the view's origin moved to
	// `where`; the view's drawing state is the same afterwards. A view that
	// records takes the picture into its own, as one step.
	void Play(YView* view, YPoint where) const;
	bool IsEmpty() const;

private:
	friend struct interface_private::PictureAccess;

	// One recorded call: it draws, or changes the drawing state, in the view
	// it is played in, relative to the picture's origin there.
	typedef std::function<void(YView* view, YPoint origin)> Step;
	std::vector<Step> fSteps;
};
