// WellKnowEntryList: the process's list of the folders the system itself
// relies on (the OS, home, system, font, application, preference, mail, query,
// people and download folders ...), by which a Model tells such a folder and
// the icon cache gives it the program's own icon, through the services'
// look-up (WellKnownFolders) that the application installs (Install). The
// list is built on first use and freed when the application quits; every
// answer is a copy, so that nothing of it is held past its lock.
#pragma once

#include "app/Refs.h"
#include "services/WellKnownFolders.h"
#include "storage/FindDirectory.h"
#include "support/SupportDefs.h"

#include <memory>
#include <mutex>
#include <vector>

namespace YPrivate {

// The program's own folder ids, beside the platform's directory_which ids.
enum {
	kMailDirectory = 3500,        // the home folder's "mail"
	kQueriesDirectory = 3501,     // the home folder's "queries"
	kPeopleDirectory = 3502,      // the home folder's "people"
	kDownloadsDirectory = 3503,   // the home folder's "Downloads"
	kAppsDirectory = 3504,        // the task-bar menu folder's "Applications"
	kPreferencesDirectory = 3505, // the task-bar menu folder's "Preferences"
	kDevelopDirectory = 3506,     // the task-bar menu folder's "Development"
	kBootDirectory = 10000000     // the boot volume's root folder
};

class WellKnowEntryList
{
public:
	// The first well-known folder with that node, copied into *entry (which
	// may be null); false when there is none.
	static bool MatchEntry(const node_ref* node, WellKnownEntry* entry);
	// Its folder id, or -1.
	static int32 Match(const node_ref* node);
	// Frees the list, which is built again if it is asked for later; the
	// application calls it when it quits. Safe beside any other thread's
	// look-up.
	static void Quit();
	// Makes the list the look-up of the services (WellKnownFolders).
	static void Install();

private:
	WellKnowEntryList();

	void _AddOne(int32 which, const char* name);
	void _AddOne(int32 which, directory_which base, const char* leaf, const char* name);
	void _AddOne(int32 which, const char* path, const char* name);
	void _AddBootVolume();
	const WellKnownEntry* _MatchEntryCommon(const node_ref* node) const;

	// The look-up Install gives the services.
	class Lookup;
	static const Lookup sLookup;

	std::vector<WellKnownEntry> fEntries;

	// Window, icon-cache and preloader threads may all be the first to ask.
	static std::mutex sLock;
	static std::unique_ptr<WellKnowEntryList> sSelf;
};

} // namespace YPrivate
