// An etched line between groups of controls in a panel: a dark line with a
// white one beside it, across or down.
#pragma once

#include "interface/View.h"

namespace YPrivate {

class SeparatorLine : public YView
{
public:
	// A line of that length from the origin, across or down; it follows its
	// parent's left and top.
	SeparatorLine(YPoint origin, float length, bool vertical, const char* name = "");
	~SeparatorLine() override;

	void Draw(YRect update) override;
};

} // namespace YPrivate
