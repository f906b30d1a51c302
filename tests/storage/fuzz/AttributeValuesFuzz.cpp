// Fuzz target: the extended attributes of a node as another program left
// them, read through the layer. The input is a first byte of flags, then
// records of a name byte, a length byte and that many bytes, each set as the
// raw value of one of a few extended attributes (the layer's stub and marker,
// a creation time, a type, a program's own); with flag 1 the layer first
// writes a value that goes to its store, so that records can meet a stub and
// a row that are real. Everything the layer then reads must agree with
// itself: the names listed read back with the size their info gives, a type
// given is a valid one, a copy has what its source has, and removing every
// name leaves none.
#include "storage/Entry.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kNames[] = {
    "user.orchard-layer.store",
    "user.orchard-layer.crtime",
    "user.OPAL:TYPE",
    "user.OPAL:PREF_APP",
    "user.test:a",
    "user.test:b",
};
const size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

std::string sFolder;

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path) == 0 ? 0 : -1;
}

void remove_folder()
{
	nftw(sFolder.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

// A fresh home, so that the attribute store is the target's own.
void set_up()
{
	if (!sFolder.empty())
		return;
	char pattern[] = "/tmp/orchard-attribute-fuzz-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		abort();
	sFolder = pattern;
	setenv("HOME", sFolder.c_str(), 1);
	setenv("XDG_DATA_HOME", (sFolder + "/data").c_str(), 1);
	atexit(remove_folder);
}

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

std::string fresh_file(const char* leaf)
{
	std::string path = sFolder + "/" + leaf;
	YEntry(path.c_str()).Remove(); // the store's rows go with it
	int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
	check(fd >= 0);
	close(fd);
	return path;
}

std::vector<std::string> names_of(YNode& node)
{
	std::vector<std::string> names;
	node.RewindAttrs();
	char name[Y_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == Y_OK)
		names.push_back(name);
	return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	set_up();
	std::string path = fresh_file("node");
	if (size > 0 && (data[0] & 1) != 0) {
		YNode node(path.c_str());
		std::vector<char> large(20000, 'v');
		check(node.WriteAttr("test:a", 'LONG', 0, large.data(), large.size()) ==
		      static_cast<ssize_t>(large.size()));
	}
	for (size_t at = 1; at + 2 <= size;) {
		const char* name = kNames[data[at] % kNameCount];
		size_t length = std::min<size_t>(data[at + 1], size - at - 2);
		lsetxattr(path.c_str(), name, data + at + 2, length, 0);
		at += 2 + length;
	}

	YNode node(path.c_str());
	check(node.InitCheck() == Y_OK);
	std::vector<std::string> names = names_of(node);
	std::vector<char> buffer(Y_MAX_ATTR_SIZE + 1);
	for (const std::string& name : names) {
		check(name.compare(0, 14, "orchard-layer.") != 0);
		// A listing of a node without the store's marker does not look into
		// the values: a stub of another program's making is listed, and reads
		// as missing.
		attr_info info;
		status_t status = node.GetAttrInfo(name.c_str(), &info);
		ssize_t length = node.ReadAttr(name.c_str(), 0, 0, buffer.data(), buffer.size());
		check(status == Y_OK ? length == info.size
		                     : status == Y_ENTRY_NOT_FOUND && length == Y_ENTRY_NOT_FOUND);
	}
	YNodeInfo nodeInfo(&node);
	char type[Y_MIME_TYPE_LENGTH];
	if (nodeInfo.GetType(type) == Y_OK)
		check(YMimeType::IsValid(type));
	if (nodeInfo.GetPreferredApp(type) == Y_OK)
		check(YMimeType::IsValid(type));
	time_t created;
	node.GetCreationTime(&created);

	// A copy through the layer has every name, with the same type and size.
	std::string copyPath = fresh_file("copy");
	YNode copy(copyPath.c_str());
	check(copy_attributes(node, copy) == Y_OK);
	for (const std::string& name : names) {
		attr_info from, to;
		if (node.GetAttrInfo(name.c_str(), &from) == Y_OK) {
			check(copy.GetAttrInfo(name.c_str(), &to) == Y_OK);
			check(from.type == to.type && from.size == to.size);
		}
	}

	for (const std::string& name : names)
		check(node.RemoveAttr(name.c_str()) == Y_OK);
	check(names_of(node).empty());
	return 0;
}
