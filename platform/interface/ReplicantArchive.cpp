// The add-ons an archive may name, for replicants and for instantiate_object.
#include "interface/ReplicantArchive.h"

#include <strings.h>

#include <vector>

#include "app/Application.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "kernel/Image.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

namespace interface_private {
namespace {

// Archives nest (views hold views); deeper than this is not a view tree.
const int32 kMaxDepth = 64;

enum class AddOnKind { kProgram, kAddOnFolder, kRefused };

// The path with every link resolved, "" when it names nothing.
std::string Resolved(const char* path)
{
	YEntry entry(path, true);
	YPath resolved;
	if (entry.InitCheck() != Y_OK || !entry.Exists() || entry.GetPath(&resolved) != Y_OK)
		return std::string();
	return resolved.Path();
}

std::string ExecutablePath()
{
	image_info info;
	int32 cookie = 0;
	while (get_next_image_info(0, &cookie, &info) == Y_OK) {
		if (info.type == Y_APP_IMAGE)
			return Resolved(info.name);
	}
	return std::string();
}

bool InAddOnFolder(const std::string& path)
{
	for (directory_which which :
	     {Y_USER_ADDONS_DIRECTORY, Y_COMMON_ADDONS_DIRECTORY, Y_SYSTEM_ADDONS_DIRECTORY}) {
		YPath folder;
		if (find_directory(which, &folder) != Y_OK)
			continue;
		std::string resolved = Resolved(folder.Path());
		if (!resolved.empty() && path.compare(0, resolved.size() + 1, resolved + "/") == 0)
			return true;
	}
	return false;
}

bool NamesProgram(const char* addOn)
{
	return oz_app != nullptr && oz_app->Signature() != nullptr &&
	       strcasecmp(addOn, oz_app->Signature()) == 0;
}

// A path with every link resolved, judged as it is written.
AddOnKind ClassifyResolved(const std::string& path)
{
	if (path == ExecutablePath())
		return AddOnKind::kProgram;
	if (InAddOnFolder(path))
		return AddOnKind::kAddOnFolder;
	return AddOnKind::kRefused;
}

// What an archive names, before anything is opened: a first sorting of
// replicants. instantiate_object judges the file it opens again.
AddOnKind Classify(const char* addOn)
{
	if (NamesProgram(addOn))
		return AddOnKind::kProgram;
	// Anything but a path (another application's signature) names code this
	// process does not have.
	if (addOn[0] != '/')
		return AddOnKind::kRefused;
	std::string path = Resolved(addOn);
	if (path.empty())
		return AddOnKind::kRefused;
	AddOnKind kind = ClassifyResolved(path);
	if (kind == AddOnKind::kAddOnFolder && !YEntry(path.c_str()).IsFile())
		return AddOnKind::kRefused;
	return kind;
}

status_t Prepare(YMessage* archive, int32 depth)
{
	if (depth > kMaxDepth)
		return Y_BAD_DATA;
	const char* addOn = nullptr;
	if (archive->FindString("add_on", &addOn) == Y_OK) {
		switch (Classify(addOn)) {
		case AddOnKind::kProgram:
			archive->RemoveName("add_on");
			break;
		case AddOnKind::kAddOnFolder:
			break;
		case AddOnKind::kRefused:
			return Y_NOT_ALLOWED;
		}
	}
	const char* name = nullptr;
	type_code type;
	int32 count = 0;
	for (int32 i = 0; archive->GetInfo(Y_MESSAGE_TYPE, i, &name, &type, &count) == Y_OK; i++) {
		std::string field = name;
		for (int32 j = 0; j < count; j++) {
			YMessage inner;
			if (archive->FindMessage(field.c_str(), j, &inner) != Y_OK)
				return Y_BAD_DATA;
			status_t status = Prepare(&inner, depth + 1);
			if (status != Y_OK)
				return status;
			archive->ReplaceMessage(field.c_str(), j, &inner);
		}
	}
	return Y_OK;
}

// instantiate_object's check: a signature, or the path of a file it has open
// already, with every link resolved. That path is not looked up again: a
// link put in its place now would not be what is loaded.
add_on_verdict CheckAddOn(const char* addOn)
{
	if (NamesProgram(addOn))
		return Y_ADD_ON_IS_PROGRAM;
	if (addOn[0] != '/')
		return Y_ADD_ON_REFUSED;
	switch (ClassifyResolved(addOn)) {
	case AddOnKind::kProgram:
		return Y_ADD_ON_IS_PROGRAM;
	case AddOnKind::kAddOnFolder:
		return Y_ADD_ON_LOADABLE;
	case AddOnKind::kRefused:
		break;
	}
	return Y_ADD_ON_REFUSED;
}

} // namespace

void InstallAddOnCheck()
{
	set_add_on_check_hook(CheckAddOn);
}

std::string ProgramAddOn()
{
	if (oz_app != nullptr && oz_app->Signature() != nullptr)
		return oz_app->Signature();
	return ExecutablePath();
}

status_t PrepareReplicantArchive(const YMessage& archive, YMessage* prepared)
{
	*prepared = archive;
	return Prepare(prepared, 0);
}

} // namespace interface_private
