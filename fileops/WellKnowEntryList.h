// WellKnowEntryList: the process's list of the folders the system itself
// relies on (the OS, home, system, font, application, preference, mail, query,
// people and download folders ...), by which a Model tells such a folder and
// the icon cache gives it the program's own icon. The list is built on first
// use and freed when the application quits.
#pragma once

#include "app/Refs.h"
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

// One well-known folder: its node, its folder id and a short name.
struct WellKnownEntry
{
	node_ref node;
	int32 which;
	const char* name;
};

class WellKnowEntryList
{
public:
	// The first well-known folder with that node, or null. The record stays
	// valid until Quit.
	static const WellKnownEntry* MatchEntry(const node_ref* node);
	// Its folder id, or -1.
	static int32 Match(const node_ref* node);
	// Frees the list; the application calls it when it quits.
	static void Quit();

private:
	WellKnowEntryList();

	void _AddOne(int32 which, const char* name);
	void _AddOne(int32 which, directory_which base, const char* leaf, const char* name);
	void _AddOne(int32 which, const char* path, const char* name);
	void _AddBootVolume();
	const WellKnownEntry* _MatchEntryCommon(const node_ref* node) const;

	std::vector<WellKnownEntry> fEntries;

	// Window, icon-cache and preloader threads may all be the first to ask.
	static std::mutex sLock;
	static std::unique_ptr<WellKnowEntryList> sSelf;
};

} // namespace YPrivate
