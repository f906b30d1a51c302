/*
 * Recognises special folders by their node rather than their path, giving each a number and a
 * short name. The list is built on the first lookup, under the lock, by resolving a fixed set of
 * folders and noting the node of each one found. Later lookups scan that list, so it is a
 * snapshot: a folder made or replaced afterwards is not noticed until Quit drops the list and
 * another lookup rebuilds it.
 */
#include "fileops/WellKnowEntryList.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

namespace YPrivate {

// Guards sSelf, both its creation and its removal, and is held while the list is scanned.
std::mutex WellKnowEntryList::sLock;
std::unique_ptr<WellKnowEntryList> WellKnowEntryList::sSelf;

// Carries no state: it forwards to the static lookup, so it stays valid while the list behind it
// is dropped and rebuilt.
class WellKnowEntryList::Lookup : public WellKnownFolders
{
public:
	constexpr Lookup() = default;
	bool Match(const node_ref* node, WellKnownEntry* entry) const override
	{
		return WellKnowEntryList::MatchEntry(node, entry);
	}
};

// Constant initialisation means the object is ready before any dynamic initialiser runs, whatever
// the order of the source files.
constinit const WellKnowEntryList::Lookup WellKnowEntryList::sLookup;

// Order matters, as the first entry with a matching node wins: should two of these resolve to the
// same folder, it is reported under the earlier one.
WellKnowEntryList::WellKnowEntryList()
{
	_AddOne(Y_OS_DIRECTORY, "opal");
	_AddBootVolume();
	_AddOne(Y_USER_DIRECTORY, "home");
	_AddOne(Y_SYSTEM_DIRECTORY, "system");

	_AddOne(Y_OS_FONTS_DIRECTORY, "fonts");
	_AddOne(Y_COMMON_FONTS_DIRECTORY, "fonts");
	_AddOne(Y_USER_FONTS_DIRECTORY, "fonts");

	_AddOne(Y_OS_APPS_DIRECTORY, "apps");
	_AddOne(Y_USER_APPS_DIRECTORY, "apps");
	_AddOne(kAppsDirectory, Y_USER_TASKBAR_MENU_DIRECTORY, "Applications", "apps");

	_AddOne(Y_OS_PREFERENCES_DIRECTORY, "preferences");
	_AddOne(Y_USER_PREFERENCES_DIRECTORY, "preferences");
	_AddOne(kPreferencesDirectory, Y_USER_TASKBAR_MENU_DIRECTORY, "Preferences", "preferences");

	_AddOne(kMailDirectory, Y_USER_DIRECTORY, "mail", "mail");
	_AddOne(kQueriesDirectory, Y_USER_DIRECTORY, "queries", "queries");

	_AddOne(Y_COMMON_DEVELOP_DIRECTORY, "develop");
	_AddOne(kDevelopDirectory, Y_USER_TASKBAR_MENU_DIRECTORY, "Development", "develop");

	_AddOne(Y_USER_CONFIG_DIRECTORY, "config");

	_AddOne(kPeopleDirectory, Y_USER_DIRECTORY, "people", "people");
	_AddOne(kDownloadsDirectory, Y_USER_DIRECTORY, "Downloads", "Downloads");
}

// Folders are only looked up, never made: asking which folders are special
// must not create system folders as a side effect.
void WellKnowEntryList::_AddOne(int32 which, const char* name)
{
	YPath path;
	if (find_directory(static_cast<directory_which>(which), &path, false) != Y_OK)
		return;
	_AddOne(which, path.Path(), name);
}

// For folders found by name below a base folder: kDownloadsDirectory is "Downloads" in the user's
// directory. The entry reports which, not base.
void WellKnowEntryList::_AddOne(int32 which, directory_which base, const char* leaf,
                                const char* name)
{
	YPath path;
	if (find_directory(base, &path, false) != Y_OK || path.Append(leaf) != Y_OK)
		return;
	_AddOne(which, path.Path(), name);
}

void WellKnowEntryList::_AddOne(int32 which, const char* path, const char* name)
{
	YEntry entry(path, false);
	WellKnownEntry wellKnown;
	// A folder that is missing or can't be read is left out without an error, so the list may be
	// shorter than the calls that fill it.
	if (entry.InitCheck() != Y_OK || entry.GetNodeRef(&wellKnown.node) != Y_OK)
		return;
	wellKnown.which = which;
	wellKnown.name = name;
	fEntries.push_back(wellKnown);
}

// "/boot" is the boot volume's root folder, wherever the volume is mounted.
void WellKnowEntryList::_AddBootVolume()
{
	YVolume boot;
	YDirectory root;
	WellKnownEntry wellKnown;
	if (YVolumeRoster().GetBootVolume(&boot) != Y_OK || boot.GetRootDirectory(&root) != Y_OK ||
	    root.GetNodeRef(&wellKnown.node) != Y_OK)
		return;
	wellKnown.which = kBootDirectory;
	wellKnown.name = "boot";
	fEntries.push_back(wellKnown);
}

const WellKnownEntry* WellKnowEntryList::_MatchEntryCommon(const node_ref* node) const
{
	for (const WellKnownEntry& entry : fEntries) {
		if (entry.node == *node)
			return &entry;
	}
	return nullptr;
}

// A null entry asks only whether the node is special; a null node matches nothing and does not
// build the list.
bool WellKnowEntryList::MatchEntry(const node_ref* node, WellKnownEntry* entry)
{
	if (node == nullptr)
		return false;
	std::lock_guard<std::mutex> lock(sLock);
	if (sSelf == nullptr)
		sSelf.reset(new WellKnowEntryList());
	const WellKnownEntry* found = sSelf->_MatchEntryCommon(node);
	// The entry is copied out while the lock is held, because a pointer into the list would dangle
	// once Quit destroys it.
	if (found != nullptr && entry != nullptr)
		*entry = *found;
	return found != nullptr;
}

// Gives -1 for a null node as well as for an ordinary folder.
int32 WellKnowEntryList::Match(const node_ref* node)
{
	WellKnownEntry entry;
	return MatchEntry(node, &entry) ? entry.which : -1;
}

void WellKnowEntryList::Install()
{
	WellKnownFolders::Install(&sLookup);
}

// Frees the list but leaves the installed lookup in place, so a later match simply builds a new
// list.
void WellKnowEntryList::Quit()
{
	std::lock_guard<std::mutex> lock(sLock);
	sSelf.reset();
}

} // namespace YPrivate
