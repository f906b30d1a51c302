// What the layer's other kits may do with a looper beyond its public face: a
// window's tracking loop takes the pointer's queued reports out of the
// window's queue itself.
#pragma once

#include <memory>

class YLooper;
class YMessage;

namespace YAppPrivate {

class LooperAccess
{
public:
	// Takes out of the looper's queue the first message that `match` accepts,
	// or null when none does; the caller owns it. `match` sees the waiting
	// messages in their order, up to the first it accepts, while the queue is
	// locked against posting: it must not post to the looper itself.
	static std::unique_ptr<YMessage>
	TakeFirst(YLooper* looper, bool (*match)(const YMessage* message, void* data), void* data);
};

} // namespace YAppPrivate
