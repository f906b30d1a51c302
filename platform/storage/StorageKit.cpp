// The storage kit's start: every hook it installs, in one place.
#include "storage/StorageKit.h"

#include "storage/AttributeNotices.h"
#include "storage/FolderRegistry.h"
#include "storage/NodeMonitorInotify.h"
#include "storage/RosterHooks.h"
#include "storage/StorageKitStart.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace YPrivate {

namespace {

// Set as the last step of the start with release order, so a thread whose acquire load sees true
// also sees the hooks installed before it.
std::atomic<bool> sStarted{false};

} // namespace

void start_storage_kit()
{
	static std::once_flag sOnce;
	// Later calls install nothing, and a call that overlaps the first returns only once the hooks
	// are in place.
	std::call_once(sOnce, [] {
		install_folder_path_hooks();
		install_roster_hooks();
		set_attribute_notice_hook(NodeMonitor::NoticeAttributeWritten);
		sStarted.store(true, std::memory_order_release);
	});
}

void require_storage_kit(const char* what)
{
	if (sStarted.load(std::memory_order_acquire))
		return;
	fprintf(stderr, "%s used before the storage kit was started (YPrivate::start_storage_kit)\n",
	        what);
	abort();
}

} // namespace YPrivate
