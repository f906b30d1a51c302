// WellKnownFolders: the look-up by which a Model tells one of the folders
// the system itself relies on (the OS, home, system, font, application,
// preference, mail, query, people and download folders ...) and the icon
// cache gives it the program's own icon. The list is the file operations'
// (WellKnowEntryList), above the services; the program installs it at start.
// Without it no folder is well known.
#pragma once

#include "app/Refs.h"
#include "support/SupportDefs.h"

namespace YPrivate {

// One well-known folder: its node, its folder id (a directory_which value or
// one of the program's own ids) and a short name, a text that lives as long
// as the process.
struct WellKnownEntry
{
	node_ref node;
	int32 which;
	const char* name;
};

class WellKnownFolders
{
public:
	// The first well-known folder with that node, copied into *entry (which
	// may be null); false when there is none.
	virtual bool Match(const node_ref* node, WellKnownEntry* entry) const = 0;

	// Through the look-up installed; false when none is.
	static bool MatchEntry(const node_ref* node, WellKnownEntry* entry);
	// Installs a look-up that lives as long as the process (null: none again).
	static void Install(const WellKnownFolders* folders);

protected:
	constexpr WellKnownFolders() = default;
	// Look-ups are never deleted through this class.
	~WellKnownFolders() = default;
};

} // namespace YPrivate
