// The user's lists of recent documents, folders and applications, kept in the
// settings folder ($XDG_CONFIG_HOME/orchard-layer/RecentItems, a flattened
// message) and shared by every process of the user.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YAppPrivate {

enum RecentKind { kRecentDocuments, kRecentFolders, kRecentApps };

// Puts the entry first (an earlier entry of the same path and application
// goes); each list keeps its most recent entries only.
status_t add_recent_item(RecentKind kind, const std::string& path, const std::string& type,
                         const std::string& appSignature);
// Paths, most recent first, each once, of entries that still exist and match:
// any type of `types` (none: any; a type without '/' matches its subtypes) and
// the application signature (empty: any).
std::vector<std::string> recent_items(RecentKind kind, int32 maxCount,
                                      const std::vector<std::string>& types,
                                      const std::string& appSignature);

} // namespace YAppPrivate
