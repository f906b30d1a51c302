#include "shell/Orchard.h"

#include "fileops/WellKnowEntryList.h"

#include "storage/NodeMonitor.h"
#include "support/Errors.h"

namespace YPrivate {

TOrchard::TOrchard() : YApplication(kOrchardSignature)
{
	set_node_monitor_limit(kNodeMonitorLimit);
}

TOrchard::~TOrchard() = default;

void TOrchard::Quit()
{
	WellKnowEntryList::Quit();
	YApplication::Quit();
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
