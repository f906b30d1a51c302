// The application's scripting suite, "suite/x-vnd.Oz-ORCH": "delete Trash"
// empties every Trash, "create Folder to <refs>" makes the folders that are
// not there yet. Whatever else is asked goes on to the application's own
// suites.
#include "shell/Orchard.h"

#include "fileops/FSContext.h"
#include "fileops/TFSContext.h"
#include "shell/OrchardCommandFields.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/PropertyInfo.h"
#include "storage/Entry.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <string>

namespace YPrivate {

namespace {

constexpr char kSuiteName[] = "suite/x-vnd.Oz-ORCH";
constexpr char kTrashProperty[] = "Trash";
constexpr char kFolderProperty[] = "Folder";

// ResolveSpecifier matches requests against this table and GetSupportedSuites publishes it, so a
// new entry also needs a branch in HandleScriptingMessage. The empty last entry ends the list.
const property_info kOrchardPropertyList[] = {
    {kTrashProperty,
     {Y_DELETE_PROPERTY},
     {Y_DIRECT_SPECIFIER},
     "delete Trash # Empties the Trash",
     0,
     {},
     {},
     {}},
    {kFolderProperty,
     {Y_CREATE_PROPERTY},
     {Y_DIRECT_SPECIFIER},
     "create Folder to path # creates a new folder",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {},
};

bool IsScriptingCode(uint32 what)
{
	switch (what) {
	case Y_COUNT_PROPERTIES:
	case Y_CREATE_PROPERTY:
	case Y_DELETE_PROPERTY:
	case Y_EXECUTE_PROPERTY:
	case Y_GET_PROPERTY:
	case Y_SET_PROPERTY:
		return true;
	default:
		return false;
	}
}

} // namespace

// True means that this suite dealt with the request and has sent the reply itself; on false no
// reply has gone out. Count, get, set and execute requests pass the code check but find no branch
// below, so they end as false.
bool TOrchard::HandleScriptingMessage(YMessage* message)
{
	if (!IsScriptingCode(message->what))
		return false;
	YMessage reply(Y_REPLY);
	YMessage specifier;
	ScriptingTarget target;
	if (!ReadScriptingTarget(message, &target, &specifier))
		return false;
	bool handled = false;
	if (message->what == Y_CREATE_PROPERTY)
		handled = CreateProperty(message, &specifier, target.form, target.property.c_str(), &reply);
	else if (message->what == Y_DELETE_PROPERTY)
		handled = DeleteProperty(message, &specifier, target.form, target.property.c_str(), &reply);
	if (handled)
		message->SendReply(&reply);
	return handled;
}

bool TOrchard::DeleteProperty(YMessage*, YMessage*, int32 form, const char* property, YMessage*)
{
	// Only the direct form is taken: "Trash" with an index or name specifier is refused.
	if (strcmp(property, kTrashProperty) != 0 || form != Y_DIRECT_SPECIFIER)
		return false;
	// The emptying runs on its own thread, the context with it; the reply
	// goes at once.
	(new TFSContext())->EmptyTrash(true);
	return true;
}

// Makes the folders in the order of the refs and stops at the first failure, whose status goes
// into the reply as "error". If the second of three fails, the first stays and the third is not
// tried. The result is true even then, since the reply has to go out.
bool TOrchard::CreateProperty(YMessage* message, YMessage*, int32 form, const char* property,
                              YMessage* reply)
{
	if (strcmp(property, kFolderProperty) != 0 || form != Y_DIRECT_SPECIFIER)
		return false;
	for (const FolderToCreate& folder : ReadFoldersToCreate(message)) {
		entry_ref ref(folder.parent.device, folder.parent.node, folder.name.c_str());
		YEntry existing(&ref);
		// A name already taken, by a file or a folder, is passed over without an error, so a
		// request can be repeated.
		if (existing.InitCheck() == Y_OK && existing.Exists())
			continue;
		status_t status =
		    fs::FSContext::CreateNewFolder(folder.parent, folder.name.c_str(), nullptr, nullptr);
		if (status != Y_OK) {
			reply->AddInt32("error", status);
			break;
		}
	}
	return true;
}

YHandler* TOrchard::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
                                     int32 form, const char* property)
{
	YPropertyInfo info(kOrchardPropertyList);
	// FindMatch returns the index of the matching entry, which is 0 for the first, and a negative
	// number for none.
	if (info.FindMatch(message, index, specifier, form, property) >= 0)
		return this;
	return YApplication::ResolveSpecifier(message, index, specifier, form, property);
}

status_t TOrchard::GetSupportedSuites(YMessage* data)
{
	if (data == nullptr)
		return Y_BAD_VALUE;
	data->AddString("suites", kSuiteName);
	YPropertyInfo info(kOrchardPropertyList);
	data->AddFlat("messages", &info);
	return YApplication::GetSupportedSuites(data);
}

} // namespace YPrivate
