// Small questions about a view's place among its parent's children, which the
// dialog and the progress window ask of their views.
#pragma once

#include "interface/View.h"

namespace YPrivate {

// Whether the view itself is hidden, whatever its window is (a view of a
// window not shown yet counts as hidden to YView::IsHidden).
inline bool hidden_here(const YView* view)
{
	return view->IsHidden(view->Parent());
}

// The place of a child among its parent's children, or -1.
inline int32 index_of_child(const YView* parent, const YView* child)
{
	for (int32 i = 0; i < parent->CountChildren(); i++) {
		if (parent->ChildAt(i) == child)
			return i;
	}
	return -1;
}

} // namespace YPrivate
