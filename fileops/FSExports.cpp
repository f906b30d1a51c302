// The exported file functions (FSExports.h): thin entries into fs::FSContext.
#include "fileops/FSExports.h"

#include "fileops/DataFile.h"
#include "fileops/FSContext.h"
#include "fileops/FSContextPrivate.h"
#include "fileops/TFSContext.h"

#include "storage/FindDirectory.h"

#include <algorithm>
#include <cstring>

using fs::FSContext;

status_t FSGetDeskDir(YDirectory* directory, int32 device)
{
	if (directory == nullptr)
		return Y_BAD_VALUE;
	return FSContext::GetSpecialDir(*directory, device, Y_DESKTOP_DIRECTORY,
	                                FSContext::sDesktopDirList);
}

status_t FSGetTrashDir(YDirectory* directory, int32 device)
{
	if (directory == nullptr)
		return Y_BAD_VALUE;
	return FSContext::GetSpecialDir(*directory, device, Y_TRASH_DIRECTORY,
	                                FSContext::sTrashDirList);
}

status_t FSCreateNewFolderIn(const node_ref* dir, entry_ref* newRef, node_ref* newNode)
{
	if (dir == nullptr)
		return Y_BAD_VALUE;
	// No name given: the engine makes "New Folder" free in the folder.
	return FSContext::CreateNewFolder(*dir, nullptr, newRef, newNode);
}

void FSEmptyTrash()
{
	// The context deletes itself when the operation ends; failures are told
	// in its dialogs.
	(new YPrivate::TFSContext())->EmptyTrash(true);
}

namespace {

bool IsSet(const YEntry* entry)
{
	return entry != nullptr && entry->InitCheck() == Y_OK;
}

} // namespace

bool FSIsHomeDir(const YEntry* entry)
{
	return IsSet(entry) && FSContext::IsHomeDir(*entry);
}

bool FSIsOpalDir(const YEntry* entry)
{
	return IsSet(entry) && FSContext::IsOpalDir(*entry);
}

bool FSIsSystemDir(const YEntry* entry)
{
	return IsSet(entry) && FSContext::IsSystemDir(*entry);
}

bool FSIsDeskDir(const YEntry* entry, int32)
{
	return IsSet(entry) && FSContext::IsDesktopDir(*entry);
}

bool FSIsPrintersDir(const YEntry* entry)
{
	return IsSet(entry) && FSContext::IsPrintersDir(*entry);
}

bool FSIsTrashDir(const YEntry* entry)
{
	return IsSet(entry) && FSContext::IsTrashDir(*entry);
}

void FSMakeOriginalName(char* name, YDirectory* dir, const char* suffix)
{
	if (name == nullptr || dir == nullptr)
		return;
	FSContext::MakeUniqueName(*dir, name, suffix);
}

void FSMakeOriginalName(YString& name, const YDirectory* dir, const char* suffix)
{
	if (dir == nullptr || !dir->Contains(name.String()))
		return;
	char* buffer = name.LockBuffer(Y_FILE_NAME_LENGTH);
	if (buffer == nullptr)
		return;
	// The engine's form reads and writes a name buffer of this size.
	buffer[Y_FILE_NAME_LENGTH - 1] = '\0';
	YDirectory folder(*dir);
	FSContext::MakeUniqueName(folder, buffer, suffix != nullptr ? suffix : " copy");
	name.UnlockBuffer();
}

status_t FSCopyAttributesAndStats(YNode* source, YNode* target)
{
	if (source == nullptr || target == nullptr)
		return Y_BAD_VALUE;
	status_t result = Y_OK;
	auto note = [&result](status_t status) {
		if (status < Y_OK && result == Y_OK)
			result = status;
	};

	note(source->RewindAttrs());
	char name[Y_ATTR_NAME_LENGTH];
	char buffer[1024];
	while (source->GetNextAttrName(name) == Y_OK) {
		attr_info info;
		attr_info existing;
		if (source->GetAttrInfo(name, &info) != Y_OK ||
		    target->GetAttrInfo(name, &existing) == Y_OK)
			continue;
		// In pieces at increasing offsets; an empty value is written too.
		off_t offset = 0;
		ssize_t read = 0;
		do {
			size_t piece = static_cast<size_t>(std::min<off_t>(sizeof(buffer), info.size - offset));
			read = source->ReadAttr(name, info.type, offset, buffer, piece);
			if (read < 0) {
				note(static_cast<status_t>(read));
				break;
			}
			ssize_t written =
			    target->WriteAttr(name, info.type, offset, buffer, static_cast<size_t>(read));
			if (written != read) {
				note(written < 0 ? static_cast<status_t>(written) : Y_IO_ERROR);
				break;
			}
			offset += read;
		} while (read > 0 && offset < info.size);
	}

	y_stat st;
	status_t status = source->GetStat(&st);
	if (status != Y_OK) {
		note(status);
		return result;
	}
	// The owner and group first: changing them may drop the set-id bits,
	// which then are not put back.
	uid_t owner = 0;
	gid_t group = 0;
	bool known = fs::get_node_owners(*target, &owner, &group) == Y_OK;
	bool idsKept = true;
	if (!(known && owner == st.st_uid)) {
		status = target->SetOwner(st.st_uid);
		idsKept = idsKept && status == Y_OK;
		note(status);
	}
	if (!(known && group == st.st_gid)) {
		status = target->SetGroup(st.st_gid);
		idsKept = idsKept && status == Y_OK;
		note(status);
	}
	// A link has no permissions of its own.
	if (!fs::is_link_mode(st.st_mode)) {
		mode_t permissions = st.st_mode & 07777;
		if (!idsKept)
			permissions &= ~static_cast<mode_t>(06000);
		note(target->SetPermissions(permissions));
	}
	note(fs::set_node_times(*target, st.st_atim, st.st_mtim));
	note(target->SetCreationTime(st.st_crtime));
	return result;
}
