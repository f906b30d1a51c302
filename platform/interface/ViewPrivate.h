// The parts of YView its sources share: the drawing state kept on the view's
// state stack, line arrays, the view bitmap and recording into pictures.
// Internal to the interface kit.
#pragma once

#include <memory>
#include <vector>

#include "interface/Bitmap.h"
#include "interface/PictureRecording.h"
#include "interface/View.h"
#include "interface/ViewHost.h"

struct YView::State
{
	rgb_color high = {0, 0, 0, 255};
	rgb_color low = {255, 255, 255, 255};
	drawing_mode mode = Y_OP_COPY;
	source_alpha sourceAlpha = Y_PIXEL_ALPHA;
	alpha_function alphaFunction = Y_ALPHA_OVERLAY;
	float penSize = 1;
	YPoint pen;
	cap_mode cap = Y_BUTT_CAP;
	join_mode join = Y_MITER_JOIN;
	float miterLimit = Y_DEFAULT_MITER_LIMIT;
	YFont font;
	YPoint origin;
	// A constraint on drawing, in view coordinates (the origin taken out).
	std::unique_ptr<YRegion> clip;

	State() = default;
	State(const State& other)
	    : high(other.high), low(other.low), mode(other.mode), sourceAlpha(other.sourceAlpha),
	      alphaFunction(other.alphaFunction), penSize(other.penSize), pen(other.pen),
	      cap(other.cap), join(other.join), miterLimit(other.miterLimit), font(other.font),
	      origin(other.origin)
	{
	}
};

// What drawing takes from the view's place in the tree: where its coordinates
// lie in the surface and the clip, kept while the tree's geometry, the update
// being drawn, the drawing over the children and the constraints stay as
// they were.
struct YView::DrawingCache
{
	bool valid = false;
	uint32 generation = 0;
	uint32 updates = 0;
	bool afterChildren = false;
	YPoint device;
	YRegion clip;

	bool IsCurrent(const interface_private::ViewHost& host) const
	{
		return valid && generation == host.Generation() && updates == host.Updates() &&
		       afterChildren == host.DrawingAfterChildren();
	}
	void Refresh(const YView& view);
};

// Only while the view is in a tree.
inline const YView::DrawingCache& YView::_Drawing() const
{
	DrawingCache& cache = *fDrawing;
	if (!cache.IsCurrent(*fHost))
		cache.Refresh(*this);
	return cache;
}

struct YView::LineArray
{
	struct Line
	{
		YPoint from;
		YPoint to;
		rgb_color color;
	};
	std::vector<Line> lines;
	int32 capacity = 0;
};

struct YView::ViewBitmap
{
	std::unique_ptr<YBitmap> bitmap;
	YRect source;
	YRect destination;
	uint32 options = 0;
};

struct YView::Recording
{
	YPicture* picture = nullptr;
	// The view's origin when the recording began: the picture's own origin.
	YPoint origin;
	// States pushed during the recording and not yet popped: the picture
	// pops only those, never a state of the view it is played in.
	int32 pushed = 0;
};

template <typename Call> bool YView::_RecordDrawing(Call call)
{
	if (fRecordings.empty())
		return false;
	interface_private::PictureAccess::Record(fRecordings.back()->picture, std::move(call));
	return true;
}

template <typename Call> void YView::_RecordState(const Call& call)
{
	for (const std::unique_ptr<Recording>& recording : fRecordings)
		interface_private::PictureAccess::Record(recording->picture, call);
}
