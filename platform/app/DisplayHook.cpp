// The display hook, set once by the display kit before the application runs.
#include "app/DisplayHook.h"

#include <atomic>

namespace {

std::atomic<const YDisplayHook*> sHook{nullptr};

} // namespace

void set_display_hook(const YDisplayHook* hook)
{
	sHook.store(hook);
}

const YDisplayHook* display_hook()
{
	return sHook.load();
}
