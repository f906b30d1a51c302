// The folders the system gives a role to on each volume (the Trash, the
// desktop, the home, system, OS and printers folders), with a cache per kind
// under one lock, and the size texts of progress displays.
#include "fileops/FSContext.h"

#include "services/Attributes.h"
#include "services/Utilities.h"

#include "interface/Screen.h"
#include "storage/Path.h"
#include "storage/VolumeRoster.h"
#include "support/Autolock.h"
#include "support/TypeConstants.h"

#include <cstdio>
#include <cstring>

namespace fs {

SpecialDirList FSContext::sTrashDirList;
SpecialDirList FSContext::sDesktopDirList;
SpecialDirList FSContext::sPrintersDirList;
SpecialDirList FSContext::sHomeDirList;
SpecialDirList FSContext::sSystemDirList;
SpecialDirList FSContext::sOpalDirList;
YLocker FSContext::sLocker("FSContext special folders");

namespace {

// Whether a cached folder is still there, as the same node: a Trash that was
// removed may leave its inode to another folder elsewhere.
bool still_holds(const SpecialDirList::Item& item)
{
	YEntry entry(item.path.c_str());
	node_ref node;
	return entry.InitCheck() == Y_OK && entry.IsDirectory() && entry.GetNodeRef(&node) == Y_OK &&
	       node == item.node;
}

// A Trash met for the first time in the process without an icon position
// gets one near the lower left corner of the desktop.
void place_new_trash(YDirectory& trash)
{
	attr_info info;
	if (trash.GetAttrInfo(YPrivate::kAttrPoseInfo, &info) == Y_OK)
		return;
	YEntry entry;
	YEntry parentEntry;
	node_ref parent;
	if (trash.GetEntry(&entry) != Y_OK || entry.GetParent(&parentEntry) != Y_OK ||
	    parentEntry.GetNodeRef(&parent) != Y_OK)
		return;
	YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
	YPrivate::PoseInfo pose = {};
	pose.fInvisible = 0;
	pose.fInitedDirectory = parent.node;
	pose.fLocation = YPoint(screen.left + 20, screen.bottom - 60);
	if (trash.WriteAttr(YPrivate::kAttrPoseInfo, Y_RAW_TYPE, 0, &pose, sizeof(pose)) ==
	    static_cast<ssize_t>(sizeof(pose)))
		trash.RemoveAttr(YPrivate::kAttrPoseInfoForeign);
}

// The look-up behind GetSpecialDir. Only the Trash and the desktop are ever
// made: asking whether an entry is, say, the printers folder must not leave
// such a folder on a removable volume.
status_t look_up_special_dir(node_ref& out, device_t device, directory_which which,
                             SpecialDirList& list, bool create)
{
	YAutolock lock(&FSContext::sLocker);
	for (auto item = list.fItems.begin(); item != list.fItems.end(); ++item) {
		if (item->node.device != device)
			continue;
		if (still_holds(*item)) {
			out = item->node;
			return Y_OK;
		}
		list.fItems.erase(item);
		break;
	}

	char path[Y_PATH_NAME_LENGTH];
	status_t status = find_directory(which, device, create, path, sizeof(path));
	if (status != Y_OK)
		return status;
	YDirectory directory(path);
	status = directory.InitCheck();
	if (status != Y_OK)
		return status;
	if (which == Y_TRASH_DIRECTORY)
		place_new_trash(directory);
	status = directory.GetNodeRef(&out);
	if (status == Y_OK && out.device == device)
		list.fItems.push_back({out, path});
	else if (status == Y_OK)
		status = Y_ENTRY_NOT_FOUND; // the kind lies on another volume
	return status;
}

bool creates(directory_which which)
{
	return which == Y_TRASH_DIRECTORY || which == Y_DESKTOP_DIRECTORY;
}

bool entry_is_special(const YEntry& entry, directory_which which, SpecialDirList& list)
{
	YDirectory directory(&entry);
	return directory.InitCheck() == Y_OK && FSContext::IsSpecialDir(directory, which, list);
}

} // namespace

status_t FSContext::FindSpecialDir(node_ref& out, device_t device, directory_which which,
                                   SpecialDirList& list)
{
	return look_up_special_dir(out, device, which, list, false);
}

status_t FSContext::GetSpecialDir(node_ref& out, device_t device, directory_which which,
                                  SpecialDirList& list)
{
	return look_up_special_dir(out, device, which, list, creates(which));
}

status_t FSContext::GetSpecialDir(YDirectory& out, device_t device, directory_which which,
                                  SpecialDirList& list)
{
	node_ref node;
	status_t status = GetSpecialDir(node, device, which, list);
	if (status == Y_OK)
		status = out.SetTo(&node);
	if (status != Y_OK)
		out.Unset();
	return status;
}

bool FSContext::IsSpecialDir(const YDirectory& directory, directory_which which,
                             SpecialDirList& list)
{
	node_ref node;
	return directory.GetNodeRef(&node) == Y_OK && IsSpecialDir(node, which, list);
}

bool FSContext::IsSpecialDir(const node_ref& node, directory_which which, SpecialDirList& list)
{
	node_ref special;
	return look_up_special_dir(special, node.device, which, list, false) == Y_OK && special == node;
}

bool FSContext::IsTrashDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_TRASH_DIRECTORY, sTrashDirList);
}

bool FSContext::IsTrashDir(const entry_ref& ref)
{
	YDirectory directory(&ref);
	return directory.InitCheck() == Y_OK &&
	       IsSpecialDir(directory, Y_TRASH_DIRECTORY, sTrashDirList);
}

bool FSContext::IsDesktopDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_DESKTOP_DIRECTORY, sDesktopDirList);
}

bool FSContext::IsPrintersDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_USER_PRINTERS_DIRECTORY, sPrintersDirList);
}

bool FSContext::IsHomeDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_USER_DIRECTORY, sHomeDirList);
}

bool FSContext::IsSystemDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_SYSTEM_DIRECTORY, sSystemDirList);
}

bool FSContext::IsOpalDir(const YEntry& entry)
{
	return entry_is_special(entry, Y_OS_DIRECTORY, sOpalDirList);
}

bool FSContext::IsInTrash(const YEntry& entry)
{
	entry_ref ref;
	if (entry.GetRef(&ref) != Y_OK)
		return false;
	node_ref trashNode;
	// Only the Trash that exists: an entry cannot lie in one still to be made.
	if (look_up_special_dir(trashNode, ref.device, Y_TRASH_DIRECTORY, sTrashDirList, false) != Y_OK)
		return false;
	YDirectory trash(&trashNode);
	return trash.InitCheck() == Y_OK && trash.Contains(&entry);
}

bool FSContext::IsInTrash(const entry_ref& ref)
{
	YEntry entry(&ref, false);
	return entry.InitCheck() == Y_OK && IsInTrash(entry);
}

bool FSContext::IsDevDir(const char* path)
{
	return path != nullptr && strncmp(path, "/dev", 4) == 0 && (path[4] == '\0' || path[4] == '/');
}

bool FSContext::IsDevDir(const YPath& path)
{
	return IsDevDir(path.Path());
}

bool FSContext::IsDevDir(const YEntry& entry)
{
	YPath path;
	return entry.GetPath(&path) == Y_OK && IsDevDir(path);
}

status_t FSContext::GetBootDesktopDir(YDirectory& directory)
{
	YVolume boot;
	status_t status = YVolumeRoster().GetBootVolume(&boot);
	if (status == Y_OK)
		status = GetSpecialDir(directory, boot.Device(), Y_DESKTOP_DIRECTORY, sDesktopDirList);
	if (status != Y_OK)
		directory.Unset();
	return status;
}

int32 FSContext::GetSizeString(char* buffer, float current, float total)
{
	static const char* const kUnits[] = {"TB", "GB", "MB", "kB", ""};
	double reference = total != 0 ? total : current;
	double unit = 1099511627776.0; // 2^40
	int32 step = 0;
	while (step < 4 && reference / unit < 1 && reference != 0) {
		unit /= 1024;
		step++;
	}
	if (reference == 0)
		step = 4, unit = 1;

	int32 length = 0;
	if (total != 0) {
		double value = current / unit;
		const char* format = current == 0 ? "%.0f / "
		                     : value < 1  ? "%.2f / "
		                     : value < 10 ? "%.1f / "
		                                  : "%.0f / ";
		length += sprintf(buffer, format, value);
	}
	double value = reference / unit;
	if (reference == 0)
		length += sprintf(buffer + length, "0");
	else
		length += sprintf(buffer + length, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[step]);
	return length;
}

} // namespace fs
