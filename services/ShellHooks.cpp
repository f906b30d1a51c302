/*
 * Supplies the answers that hold without the shell, and swaps in others through one atomic pointer
 * that Current reads on each call.
 */
#include "services/ShellHooks.h"

#include "storage/NodeMonitor.h"

#include <atomic>

namespace YPrivate {

namespace {

class WithoutShell : public ShellHooks
{
public:
	constexpr WithoutShell() = default;
};

// Initialised at compile time, so Current works even while other static objects are being built.
constinit const WithoutShell sWithoutShell;
std::atomic<const ShellHooks*> sInstalled{nullptr};

} // namespace

bool ShellHooks::IsShellRunning() const
{
	return false;
}

status_t ShellHooks::WatchNode(const node_ref* node, uint32 mask, YMessenger target) const
{
	return watch_node(node, mask, target);
}

bool ShellHooks::CloseParent(const node_ref&) const
{
	return false;
}

void ShellHooks::SelectPoseAtLocationSoon(const node_ref&, YPoint) const {}

const ShellHooks& ShellHooks::Current()
{
	const ShellHooks* hooks = sInstalled.load(std::memory_order_acquire);
	return hooks != nullptr ? *hooks : sWithoutShell;
}

// The release pairs with Current's acquire: a thread that sees the pointer sees the finished
// object.
void ShellHooks::Install(const ShellHooks* hooks)
{
	sInstalled.store(hooks, std::memory_order_release);
}

} // namespace YPrivate
