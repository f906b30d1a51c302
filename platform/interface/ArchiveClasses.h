// Naming a class in an archive's "class" list so that instantiating finds the
// most specific class this process knows: a class's name goes before its base
// class's, so an archive of an unknown subclass comes back as the nearest
// known one. Internal to the interface kit.
#pragma once

class YMessage;

namespace interface_private {

// Puts `name` into the list before `base` (or before "YView", or last) unless
// it is there already.
void AddArchiveClass(YMessage* into, const char* name, const char* base);

} // namespace interface_private
