// Feeds arbitrary bytes, as a flattened message from another program, to the
// readers of the application's commands and scripting requests. What they
// hand on must be usable as it stands: plain entry names, a device number
// that is one, a 12-byte node's device, a current specifier with a property.
#include "shell/OrchardCommandFields.h"

#include "app/Message.h"
#include "support/Errors.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) != Y_OK)
		return 0;
	using namespace YPrivate;
	auto plain = [](const char* name) {
		return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr &&
		       strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
		       strlen(name) < Y_FILE_NAME_LENGTH;
	};
	for (const entry_ref& ref : ReadCommandRefs(&message)) {
		if (!plain(ref.name))
			abort();
	}
	for (const FolderToCreate& folder : ReadFoldersToCreate(&message)) {
		if (!plain(folder.name.c_str()) || strlen(folder.name.c_str()) != folder.name.size())
			abort();
	}
	node_ref folder;
	if (ReadTrashedFolder(&message, &folder) && folder.device < 0)
		abort();
	device_t device;
	if (ReadDeviceToUnmount(&message, &device) && device < 0)
		abort();
	std::string printer;
	if (ReadPrinterName(&message, &printer) && !plain(printer.c_str()))
		abort();
	ScriptingTarget scripting;
	YMessage specifier;
	if (ReadScriptingTarget(&message, &scripting, &specifier) &&
	    (scripting.index == -1 || scripting.property.empty()))
		abort();
	return 0;
}
