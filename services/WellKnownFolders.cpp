/*
 * Keeps the one installed look-up in an atomic pointer: Install stores it with release order and
 * MatchEntry loads it once with acquire, so readers see its contents.
 */
#include "services/WellKnownFolders.h"

#include <atomic>

namespace YPrivate {

namespace {

std::atomic<const WellKnownFolders*> sInstalled{nullptr};

} // namespace

bool WellKnownFolders::MatchEntry(const node_ref* node, WellKnownEntry* entry)
{
	const WellKnownFolders* folders = sInstalled.load(std::memory_order_acquire);
	return folders != nullptr && node != nullptr && folders->Match(node, entry);
}

void WellKnownFolders::Install(const WellKnownFolders* folders)
{
	sInstalled.store(folders, std::memory_order_release);
}

} // namespace YPrivate
