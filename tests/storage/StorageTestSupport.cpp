/*
 * Makes, fills, reads and deletes the files that the storage tests work on. Folders go under the
 * temporary home unless the caller names a base; those under a base are put on a list kept for the
 * whole program, and its destructor removes them at exit. A separate helper uses up a file's
 * attribute space.
 */
#include "StorageTestSupport.h"

#include "TemporaryHome.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace storage_test {

namespace {

// Folders made under another base (a test's own mount, say), removed when the
// program ends; those inside the home go with it.
struct ExtraFolders
{
	std::vector<std::string> paths;
	~ExtraFolders()
	{
		for (const std::string& folder : paths)
			remove_tree(folder);
	}
};

ExtraFolders& extra_folders()
{
	static ExtraFolders folders;
	return folders;
}

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	// Something already gone counts as removed; any other failure returns -1, which stops the
	// walk.
	return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

} // namespace

const std::string& home()
{
	return test_home::Root();
}

std::string make_folder(const std::string& base)
{
	std::string pattern = (base.empty() ? home() : base) + "/test-XXXXXX";
	// mkdtemp writes the chosen name over the X characters, so it needs a writable,
	// null-terminated buffer.
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr) {
		ADD_FAILURE() << "mkdtemp in " << base << ": " << strerror(errno);
		return std::string();
	}
	if (!base.empty())
		extra_folders().paths.push_back(buffer.data());
	return buffer.data();
}

void write_file(const std::string& path, const std::string& contents)
{
	std::ofstream out(path, std::ios::binary);
	out << contents;
	ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void remove_tree(const std::string& path)
{
	// FTW_DEPTH visits a folder after its contents, as remove needs it empty; FTW_PHYS keeps the
	// walk from following links out of the tree.
	if (!path.empty())
		nftw(path.c_str(), remove_one, 32, FTW_DEPTH | FTW_PHYS);
}

bool is_root()
{
	return geteuid() == 0;
}

void fill_attribute_space(const std::string& path)
{
	YNode node(path.c_str());
	std::vector<char> large(3000, 'l');
	ASSERT_EQ(node.WriteAttr("test:large filler", Y_RAW_TYPE, 0, large.data(), large.size()),
	          static_cast<ssize_t>(large.size()));
	// Ends only on a refused write, which must be ENOSPC; the limit stops the loop where space
	// never runs out.
	for (int i = 0;; i++) {
		ASSERT_LT(i, 1000) << "the file system keeps more attributes than a test should write";
		std::string name = "user.test:tiny filler " + std::to_string(i);
		if (lsetxattr(path.c_str(), name.c_str(), "ab", 2, 0) != 0) {
			ASSERT_EQ(errno, ENOSPC);
			return;
		}
	}
}

} // namespace storage_test
