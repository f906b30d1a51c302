#include "shell/Orchard.h"

#include "fileops/WellKnowEntryList.h"
#include "services/IconCache.h"
#include "services/ShellHooks.h"

#include "app/Message.h"
#include "storage/NodeMonitor.h"
#include "support/Errors.h"

#include <mutex>

namespace YPrivate {

namespace {

// Held by the caller that makes the icon cache, so that every other caller
// waits until it exists. A lock rather than a once-only flag: the cache goes
// when the application object does, and an application object made later in
// the same process needs a new one.
std::mutex sIconCacheLock;

// What the services below ask of the shell.
class OrchardShellHooks : public ShellHooks
{
public:
	constexpr OrchardShellHooks() = default;
	bool IsShellRunning() const override { return TOrchard::IsRunning(); }
	status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target) const override
	{
		return TOrchard::WatchNode(node, mask, target);
	}
};

constinit const OrchardShellHooks sShellHooks;

} // namespace

void InitIconPreloader()
{
	// The icons of well-known folders need the list, in any process.
	WellKnowEntryList::Install();
	std::lock_guard<std::mutex> lock(sIconCacheLock);
	if (IconCache::sIconCache != nullptr)
		return;
	// FIXME: install the node preloader here, in a TOrchard or "application/x-vnd.Oz-LNTL".
	IconCache::sIconCache = new IconCache;
}

TOrchard::TOrchard() : YApplication(kOrchardSignature)
{
	// The services and file operations below reach the shell only through
	// what it installs here.
	ShellHooks::Install(&sShellHooks);
	WellKnowEntryList::Install();
	set_node_monitor_limit(kNodeMonitorLimit);
	InitIconPreloader();
	WatchNode(nullptr, Y_WATCH_MOUNT, YMessenger(this));
}

TOrchard::~TOrchard()
{
	// Run has quit every window by now, so no thread draws with the cache any
	// more; Models that go later find no cache and skip it.
	// FIXME: delete the node preloader (YPrivate::gPreloader) first, once it exists.
	WatchNode(nullptr, Y_STOP_WATCHING, YMessenger(this));
	std::lock_guard<std::mutex> lock(sIconCacheLock);
	IconCache* cache = IconCache::sIconCache;
	IconCache::sIconCache = nullptr;
	delete cache;
}

void TOrchard::Quit()
{
	WellKnowEntryList::Quit();
	YApplication::Quit();
}

void TOrchard::MessageReceived(YMessage* message)
{
	int32 opcode;
	int32 device;
	if (message->what == Y_NODE_MONITOR && message->FindInt32("opcode", &opcode) == Y_OK &&
	    opcode == Y_DEVICE_UNMOUNTED && message->FindInt32("device", &device) == Y_OK) {
		std::lock_guard<std::mutex> lock(sIconCacheLock);
		if (IconCache::sIconCache != nullptr)
			IconCache::sIconCache->VolumeUnmounted(device);
		return;
	}
	YApplication::MessageReceived(message);
}

status_t TOrchard::WatchNode(const node_ref* node, uint32 mask, YMessenger target)
{
	status_t result = watch_node(node, mask, target);
	if (result != Y_NO_MEMORY || !IsRunning())
		return result;
	// Out of watches: a folder window with many entries, say. Allow more.
	if (set_node_monitor_limit(node_monitor_limit() + kNodeMonitorLimitIncrement) == Y_OK)
		result = watch_node(node, mask, target);
	return result;
}

bool TOrchard::IsRunning()
{
	return dynamic_cast<TOrchard*>(oz_app) != nullptr;
}

} // namespace YPrivate
