/*
 * Compares entries with the platform's folders, picks the warning that a change to one of them
 * calls for, asks the user, and reads attributes kept under either of two names. The matchers turn
 * a folder id into an entry on each call, so nothing is cached. WellKnownDirectoryWarning runs
 * them from the gravest folder down to choose a text, and ConfirmChangeIfWellKnownDirectory shows
 * that text unless an earlier answer covers it. That answer lives with the caller, in
 * confirmedAlready, and is the only state carried from one entry to the next.
 */
#include "fileops/FSUtils.h"

#include "fileops/OverrideAlert.h"
#include "interface/InterfaceDefs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"

namespace YPrivate {

namespace {

// The folder of an id (with a name appended) as an entry, without making it.
bool FolderEntry(directory_which which, const char* name, YEntry* folder)
{
	YPath path;
	if (find_directory(which, &path, false) != Y_OK)
		return false;
	if (name != nullptr && path.Append(name) != Y_OK)
		return false;
	// Exists is asked besides SetTo, so that an entry object which was set but names nothing on
	// disk matches no folder.
	return folder->SetTo(path.Path(), false) == Y_OK && folder->Exists();
}

// Each of these formats holds exactly two %s, both filled with the same action: "rename" gives "If
// you rename the opal folder" and later "To rename the folder anyway". The texts that speak of the
// Shift key must stay in step with the branches that set shiftNeeded.
const char* const kOpalFolderWarning =
    "If you %s the opal folder, you won't be able to boot Opal! Are you sure you want to do "
    "this? To %s the folder anyway, hold down the Shift key and click \"Do it\".";
const char* const kSystemFolderWarning =
    "If you %s the system folder or its contents, you probably won't be able to boot Opal! Are "
    "you sure you want to do this? To %s the system folder or its contents anyway, hold down "
    "the Shift key and click \"Do it\".";
const char* const kHomeFolderWarning =
    "If you %s the home folder, Opal may not behave properly! Are you sure you want to do this? "
    "To %s the home anyway, click \"Do it\".";
const char* const kMimeSettingsWarning =
    "If you %s the mime settings, Opal may not behave properly! Are you sure you want to do "
    "this? To %s the mime settings anyway, click \"Do it\".";
const char* const kConfigFolderWarning =
    "If you %s the config folder, Opal may not behave properly! Are you sure you want to do "
    "this? To %s the config folder anyway, click \"Do it\".";
const char* const kSettingsFolderWarning =
    "If you %s the settings folder, Opal may not behave properly! Are you sure you want to do "
    "this? To %s the settings folder anyway, click \"Do it\".";

} // namespace

bool DirectoryMatches(const YEntry* entry, directory_which which)
{
	return DirectoryMatches(entry, nullptr, which);
}

bool DirectoryMatches(const YEntry* entry, const char* name, directory_which which)
{
	YEntry folder;
	return entry != nullptr && FolderEntry(which, name, &folder) && *entry == folder;
}

bool DirectoryMatchesOrContains(const YEntry* entry, directory_which which)
{
	return DirectoryMatchesOrContains(entry, nullptr, which);
}

bool DirectoryMatchesOrContains(const YEntry* entry, const char* name, directory_which which)
{
	YEntry folder;
	if (entry == nullptr || !FolderEntry(which, name, &folder))
		return false;
	// Tested before the folder is opened: with a name the entry may be a plain file, which still
	// matches itself here though it cannot be opened as a directory.
	if (*entry == folder)
		return true;
	YDirectory directory(&folder);
	// Y_ANY_NODE makes files and links inside the folder count as well as subfolders.
	return directory.InitCheck() == Y_OK && directory.Contains(entry, Y_ANY_NODE);
}

bool WellKnownDirectoryWarning(const YEntry* entry, const char* action, YString* warning,
                               bool* requireOverride)
{
	// The common settings folder lies outside the OS and home folders here,
	// and so does the user settings folder outside the config folder; both
	// are tested in their own right so that their warnings are given.
	if (!DirectoryMatchesOrContains(entry, Y_OS_DIRECTORY) &&
	    !DirectoryMatchesOrContains(entry, Y_USER_DIRECTORY) &&
	    !DirectoryMatchesOrContains(entry, Y_COMMON_SETTINGS_DIRECTORY))
		return false;

	// Stays null for an entry that passed the test above but needs no warning, such as a document
	// in the home folder.
	const char* format = nullptr;
	bool shiftNeeded = false;
	// Only the OS folder itself matches here, while the system folder is tested with all its
	// contents. Something else inside the OS folder falls through to the later branches.
	if (DirectoryMatches(entry, Y_OS_DIRECTORY)) {
		format = kOpalFolderWarning;
		shiftNeeded = true;
	} else if (DirectoryMatchesOrContains(entry, Y_SYSTEM_DIRECTORY)) {
		format = kSystemFolderWarning;
		shiftNeeded = true;
	} else if (DirectoryMatches(entry, Y_USER_DIRECTORY)) {
		format = kHomeFolderWarning;
	} else if (DirectoryMatchesOrContains(entry, Y_USER_CONFIG_DIRECTORY) ||
	           DirectoryMatchesOrContains(entry, Y_USER_SETTINGS_DIRECTORY) ||
	           DirectoryMatchesOrContains(entry, Y_COMMON_SETTINGS_DIRECTORY)) {
		// The mime settings lie inside a settings folder, so they are tested first, contents
		// included. The config and settings folders warn only for themselves:
		// settings/opal_mime/text gets the mime warning, settings/other gets none.
		if (DirectoryMatchesOrContains(entry, "opal_mime", Y_USER_SETTINGS_DIRECTORY) ||
		    DirectoryMatchesOrContains(entry, "opal_mime", Y_COMMON_SETTINGS_DIRECTORY))
			format = kMimeSettingsWarning;
		else if (DirectoryMatches(entry, Y_USER_CONFIG_DIRECTORY))
			format = kConfigFolderWarning;
		else if (DirectoryMatches(entry, Y_USER_SETTINGS_DIRECTORY) ||
		         DirectoryMatches(entry, Y_COMMON_SETTINGS_DIRECTORY))
			format = kSettingsFolderWarning;
	}
	if (format == nullptr)
		return false;

	if (warning != nullptr)
		warning->SetToFormat(format, action, action);
	// Both results are written only when a warning is due; on false they keep what the caller put
	// there.
	if (requireOverride != nullptr)
		*requireOverride = shiftNeeded;
	return true;
}

bool ConfirmChangeIfWellKnownDirectory(const YEntry* entry, const char* action, bool dontAsk,
                                       int32* confirmedAlready)
{
	// Consent given with Shift covers every later entry, so not even the folders are looked up.
	if (confirmedAlready != nullptr && *confirmedAlready == kConfirmedAll)
		return true;

	YString warning;
	bool requireOverride = false;
	if (!WellKnownDirectoryWarning(entry, action, &warning, &requireOverride))
		return true;
	// This comes before the test for plain consent, so with dontAsk an earlier kConfirmedHomeOnly
	// does not let the change through; only kConfirmedAll, tested above, does.
	if (dontAsk)
		return false;
	// Plain consent does not reach the folders that need Shift: for those the user is asked again.
	if (confirmedAlready != nullptr && *confirmedAlready == kConfirmedHomeOnly && !requireOverride)
		return true;

	// "Cancel", the rightmost, is the default: Enter never does the change.
	OverrideAlert* alert =
	    new OverrideAlert("", warning.String(), "Do it", requireOverride ? Y_SHIFT_KEY : 0,
	                      "Cancel", 0, nullptr, 0, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	int32 answer = alert->Go();
	// Button 0 is "Do it". Only a real "Cancel", button 1, resets the stored answer; any other
	// value leaves it as it was.
	if (answer != 0) {
		// "Cancel", or an alert that could not be shown: nothing is changed.
		if (answer == 1 && confirmedAlready != nullptr)
			*confirmedAlready = kNotConfirmed;
		return false;
	}
	// Plain consent cannot lower an earlier kConfirmedAll, since that value has already returned
	// at the top.
	if (confirmedAlready != nullptr)
		*confirmedAlready = requireOverride ? kConfirmedAll : kConfirmedHomeOnly;
	return true;
}

// The result tells which name was found. On kReadAttrFailed neither type nor size is written.
int32 GetAttrInfo(const YNode& node, const char* nativeName, const char* foreignName, uint32* type,
                  uint32* size)
{
	attr_info info;
	int32 result = kReadAttrFailed;
	if (nativeName != nullptr && node.GetAttrInfo(nativeName, &info) == Y_OK)
		result = kReadAttrNativeOK;
	else if (foreignName != nullptr && node.GetAttrInfo(foreignName, &info) == Y_OK)
		result = kReadAttrForeignOK;
	else
		return kReadAttrFailed;

	if (type != nullptr)
		*type = info.type;
	if (size != nullptr)
		*size = static_cast<uint32>(info.size);
	return result;
}

int32 ReadAttr(const YNode& node, const char* nativeName, const char* foreignName, uint32 type,
               off_t offset, void* buffer, size_t length, void (*swapFunc)(void*), bool skipNative)
{
	return ReadAttrTwin(node, nativeName, foreignName, type, offset, buffer, length, swapFunc,
	                    skipNative);
}

} // namespace YPrivate
