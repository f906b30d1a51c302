// Qt's input in the display's own terms: buttons, modifier keys and keys.
// Internal to the display; only its Qt sources include it.
#pragma once

#include <QKeyEvent>

#include "display/DisplayTypes.h"

namespace display {

uint32 HostButtons(Qt::MouseButtons buttons);
uint32 HostModifiers(Qt::KeyboardModifiers modifiers);
// Fills key, scanCode, text, plainText, repeat and modifiers from Qt's event.
void TranslateKey(const QKeyEvent* event, InputEvent* input);

} // namespace display
