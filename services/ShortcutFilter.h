// A keyboard shortcut for one view: a key-down filter that, for the key with
// exactly the given modifiers (the lock keys aside), posts a message to a
// target and swallows the key.
#pragma once

#include "app/MessageFilter.h"

namespace YPrivate {

class ShortcutFilter : public YMessageFilter
{
public:
	// `shortcutKey` is the key's own character ("raw_char"); `target` is
	// borrowed and must outlive the filter.
	ShortcutFilter(uint32 shortcutKey, uint32 shortcutModifier, uint32 shortcutWhat,
	               YHandler* target);

	filter_result Filter(YMessage* message, YHandler** target) override;

private:
	uint32 fShortcutKey;
	uint32 fShortcutModifier;
	uint32 fShortcutWhat;
	YHandler* fTarget;
};

} // namespace YPrivate
