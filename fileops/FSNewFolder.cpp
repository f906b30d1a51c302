// New folders: one made in a folder under a free "New Folder" name (or the
// name given), and the missing folders of a path made on the way to it.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

#include "storage/Path.h"

namespace fs {

status_t FSContext::CreateNewFolder(const node_ref& folder, const char* name, entry_ref* newRef,
                                    node_ref* newNode)
{
	YDirectory parent(&folder);
	status_t status = parent.InitCheck();
	if (status != Y_OK)
		return status;
	if (name != nullptr && !IsValidNewName(name))
		return Y_BAD_VALUE;
	char buffer[Y_FILE_NAME_LENGTH];
	copy_name(buffer, name != nullptr ? name : "New Folder");
	YDirectory created;
	// Another program may take each free name first: a few rounds, not for
	// ever.
	for (int32 round = 0; round < 100; round++) {
		status = parent.CreateDirectory(buffer, &created);
		if (status != Y_FILE_EXISTS || name != nullptr)
			break;
		MakeUniqueName(parent, buffer, nullptr);
	}
	if (status != Y_OK)
		return status;
	if (newNode != nullptr && (status = created.GetNodeRef(newNode)) != Y_OK)
		return status;
	if (newRef != nullptr) {
		YEntry entry;
		if ((status = created.GetEntry(&entry)) != Y_OK)
			return status;
		status = entry.GetRef(newRef);
	}
	return status;
}

void FSContext::CreateDirectory(YPath& path, bool createLeaf)
{
	OperationPusher creating(kCreatingDirectory, this);
	YEntry entry;
	for (bool parentMade = false;;) {
		status_t status = entry.SetTo(path.Path(), false);
		if (status == Y_OK)
			break;
		if (status == Y_ENTRY_NOT_FOUND && !parentMade) {
			YPath parent;
			if (Retry([&] { return path.GetParent(&parent); }) != Y_OK)
				return;
			CreateDirectory(parent, true);
			parentMade = true;
			continue;
		}
		if (!ErrorHandler(status))
			return;
	}
	if (!createLeaf || entry.Exists())
		return;
	YDirectory parent;
	if (Retry([&] { return entry.GetParent(&parent); }) != Y_OK)
		return;
	const char* leaf = path.Leaf();
	Retry([&]() -> status_t {
		status_t status = parent.CreateDirectory(leaf, nullptr);
		// Made by another meanwhile: there all the same.
		return status == Y_FILE_EXISTS ? Y_OK : status;
	});
}

} // namespace fs
