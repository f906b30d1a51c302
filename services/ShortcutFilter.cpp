#include "services/ShortcutFilter.h"

#include "app/AppDefs.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"

namespace YPrivate {

namespace {

// The modifier bits a shortcut names: Shift, Command, Control, Option and
// Menu. Caps Lock, Scroll Lock and Num Lock do not count.
constexpr uint32 kShortcutModifierMask = 0xC7;

} // namespace

ShortcutFilter::ShortcutFilter(uint32 shortcutKey, uint32 shortcutModifier, uint32 shortcutWhat,
                               YHandler* target)
    : YMessageFilter(Y_KEY_DOWN), fShortcutKey(shortcutKey), fShortcutModifier(shortcutModifier),
      fShortcutWhat(shortcutWhat), fTarget(target)
{
}

filter_result ShortcutFilter::Filter(YMessage* message, YHandler**)
{
	int32 modifiers = 0, rawChar = 0, key = 0;
	int8 byte = 0;
	if (message->FindInt32("modifiers", &modifiers) != Y_OK ||
	    message->FindInt32("raw_char", &rawChar) != Y_OK ||
	    message->FindInt8("byte", &byte) != Y_OK || message->FindInt32("key", &key) != Y_OK)
		return Y_DISPATCH_MESSAGE;
	if ((uint32(modifiers) & kShortcutModifierMask) != fShortcutModifier ||
	    uint32(rawChar) != fShortcutKey)
		return Y_DISPATCH_MESSAGE;
	YLooper* looper = fTarget != nullptr ? fTarget->Looper() : nullptr;
	if (looper == nullptr)
		return Y_DISPATCH_MESSAGE;
	looper->PostMessage(fShortcutWhat, fTarget);
	return Y_SKIP_MESSAGE;
}

} // namespace YPrivate
