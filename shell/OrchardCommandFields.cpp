/*
 * Turns the raw fields of command and scripting messages into checked values. A missing or
 * unusable field comes back as an empty list or false, so a caller needs one test before using the
 * result. ReadFoldersToCreate is built on ReadCommandRefs and shares its name check.
 */
#include "shell/OrchardCommandFields.h"

#include "fileops/FSContext.h"
#include "shell/NodeRefData.h"

#include "app/Message.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

namespace YPrivate {

std::vector<entry_ref> ReadCommandRefs(const YMessage* message, const char* field)
{
	std::vector<entry_ref> refs;
	entry_ref ref;
	// The first index that yields no ref ends the loop; a badly named ref is left out, but those
	// after it are still read.
	for (int32 i = 0; message->FindRef(field, i, &ref) == Y_OK; i++) {
		if (fs::FSContext::IsValidNewName(ref.name))
			refs.push_back(ref);
	}
	return refs;
}

bool ReadTrashedFolder(const YMessage* message, node_ref* folder)
{
	return FindNodeRefData(message, "node_ref", 0, folder) && folder->device >= 0;
}

bool ReadDeviceToUnmount(const YMessage* message, device_t* device)
{
	int32 value;
	// Device 0 passes; -1 is refused and leaves *device untouched.
	if (message->FindInt32("device_id", &value) != Y_OK || value < 0)
		return false;
	*device = value;
	return true;
}

bool ReadPrinterName(const YMessage* message, std::string* name)
{
	entry_ref ref;
	if (message->FindRef("refs", 0, &ref) != Y_OK || !fs::FSContext::IsValidNewName(ref.name))
		return false;
	*name = ref.name;
	return true;
}

bool ReadScriptingTarget(YMessage* message, ScriptingTarget* target, YMessage* specifier)
{
	YMessage scratch;
	const char* property = nullptr;
	int32 index = -1;
	int32 form = 0;
	// The scratch message gives the call something to fill when the caller wants no specifier.
	if (message->GetCurrentSpecifier(&index, specifier != nullptr ? specifier : &scratch, &form,
	                                 &property) != Y_OK ||
	    index == -1 || property == nullptr)
		return false;
	target->index = index;
	target->form = form;
	target->property = property;
	return true;
}

std::vector<FolderToCreate> ReadFoldersToCreate(const YMessage* message)
{
	std::vector<FolderToCreate> folders;
	for (const entry_ref& ref : ReadCommandRefs(message, "data"))
		folders.push_back({node_ref(ref.device, ref.directory), ref.name});
	return folders;
}

} // namespace YPrivate
