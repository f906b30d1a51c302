// A menu separator with a title: the separator's lines, broken in the middle
// for the title, drawn etched. It is never enabled and never chosen.
#pragma once

#include "interface/MenuItem.h"

namespace YPrivate {

class TitledSeparatorItem : public YMenuItem
{
public:
	explicit TitledSeparatorItem(const char* label);
	~TitledSeparatorItem() override;

	// Stays disabled.
	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;
};

} // namespace YPrivate
