// Layout values that the pose view's parts share.
#pragma once

#include "poseview/TitleView.h"

#include "interface/Rect.h"

namespace YPrivate {

// The extent of a view without poses: inverted, so that any union replaces
// it.
constexpr YRect kEmptyExtent(2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f);
// How far the list moves down for its column titles.
constexpr float kTitleViewOffset = kTitleViewHeight + 1;

} // namespace YPrivate
