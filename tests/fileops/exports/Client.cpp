// Calls one exported file function for each command line and prints what it
// answers, one line per result, for the test that runs it to check on disk:
//
//   trash DIR | desk DIR      the device's folder of DIR: "<status> <path> <is>"
//   newfolder DIR             "<status> <path> <node matches>"
//   is PATH                   "home opal system desk printers trash" as 0/1
//   original DIR NAME SUFFIX  "<buffer form>\n<string form>" ("-": null suffix)
//   copy SOURCE TARGET        "<status>"
//   emptytrash DIR            empties the Trashes, waits until the Trash of
//                             DIR's device is empty: "<entries left>"
#include "fileops/FSExports.h"

#include "interface/InterfaceKit.h"
#include "storage/Path.h"
#include "storage/StorageKit.h"

#include "Wait.h"

#include <filesystem>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const char* PathOf(const YEntry& entry, YPath& path)
{
	return entry.GetPath(&path) == Y_OK ? path.Path() : "?";
}

int SpecialFolder(const char* dir, bool trash)
{
	YEntry near(dir);
	node_ref node;
	if (near.GetNodeRef(&node) != Y_OK)
		return 2;
	YDirectory folder;
	status_t status =
	    trash ? FSGetTrashDir(&folder, node.device) : FSGetDeskDir(&folder, node.device);
	YEntry entry;
	YPath path;
	folder.GetEntry(&entry);
	bool is = trash ? FSIsTrashDir(&entry) : FSIsDeskDir(&entry);
	printf("%d %s %d\n", static_cast<int>(status), PathOf(entry, path), is ? 1 : 0);
	return 0;
}

int NewFolder(const char* dir)
{
	YDirectory parent(dir);
	node_ref parentNode;
	if (parent.GetNodeRef(&parentNode) != Y_OK)
		return 2;
	entry_ref ref;
	node_ref node;
	status_t status = FSCreateNewFolderIn(&parentNode, &ref, &node);
	if (status != Y_OK) {
		printf("%d\n", static_cast<int>(status));
		return 0;
	}
	YEntry entry(&ref);
	YPath path;
	node_ref found;
	bool matches = entry.GetNodeRef(&found) == Y_OK && found == node;
	printf("%d %s %d\n", static_cast<int>(status), PathOf(entry, path), matches ? 1 : 0);
	return 0;
}

int Is(const char* path)
{
	YEntry entry(path);
	printf("%d %d %d %d %d %d\n", FSIsHomeDir(&entry), FSIsOpalDir(&entry), FSIsSystemDir(&entry),
	       FSIsDeskDir(&entry), FSIsPrintersDir(&entry), FSIsTrashDir(&entry));
	return 0;
}

int Original(const char* dir, const char* name, const char* suffix)
{
	YDirectory folder(dir);
	if (folder.InitCheck() != Y_OK)
		return 2;
	if (strcmp(suffix, "-") == 0)
		suffix = nullptr;
	char buffer[Y_FILE_NAME_LENGTH];
	snprintf(buffer, sizeof(buffer), "%s", name);
	FSMakeOriginalName(buffer, &folder, suffix);
	YString string(name);
	FSMakeOriginalName(string, &folder, suffix);
	printf("%s\n%s\n", buffer, string.String());
	return 0;
}

int Copy(const char* source, const char* target)
{
	YNode from(source);
	YNode to(target);
	if (from.InitCheck() != Y_OK || to.InitCheck() != Y_OK)
		return 2;
	printf("%d\n", static_cast<int>(FSCopyAttributesAndStats(&from, &to)));
	return 0;
}

int EmptyTrash(const char* dir)
{
	YEntry near(dir);
	node_ref node;
	YDirectory trash;
	YEntry trashEntry;
	YPath trashPath;
	if (near.GetNodeRef(&node) != Y_OK || FSGetTrashDir(&trash, node.device) != Y_OK ||
	    trash.GetEntry(&trashEntry) != Y_OK || trashEntry.GetPath(&trashPath) != Y_OK)
		return 2;
	const std::string path = trashPath.Path();
	auto left = [&path] {
		std::error_code error;
		auto it = std::filesystem::directory_iterator(path, error);
		return error ? -1
		             : static_cast<int>(std::distance(it, std::filesystem::directory_iterator()));
	};
	FSEmptyTrash();
	// It returns at once; the emptying runs on a thread of its own.
	test_wait::WaitUntil([&] { return left() == 0; });
	printf("%d\n", left());
	fflush(stdout);
	// The operation's thread (and the progress window's) may still be
	// winding down, and nothing tells a caller when they are done: end
	// without running the static destructors under them.
	_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
	// Emptying the Trash shows a progress window: the display is needed.
	if (argc == 3 && strcmp(argv[1], "emptytrash") == 0) {
		YPrivate::start_interface_kit();
		return EmptyTrash(argv[2]);
	}
	YPrivate::start_storage_kit();
	if (argc == 3 && strcmp(argv[1], "trash") == 0)
		return SpecialFolder(argv[2], true);
	if (argc == 3 && strcmp(argv[1], "desk") == 0)
		return SpecialFolder(argv[2], false);
	if (argc == 3 && strcmp(argv[1], "newfolder") == 0)
		return NewFolder(argv[2]);
	if (argc == 3 && strcmp(argv[1], "is") == 0)
		return Is(argv[2]);
	if (argc == 5 && strcmp(argv[1], "original") == 0)
		return Original(argv[2], argv[3], argv[4]);
	if (argc == 4 && strcmp(argv[1], "copy") == 0)
		return Copy(argv[2], argv[3]);
	fprintf(stderr,
	        "usage: fs_exports_client trash|desk|newfolder|is|original|copy|emptytrash ...\n");
	return 2;
}
