#include "StorageTestSupport.h"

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

std::string sHome;
std::vector<std::string> sExtraFolders;

class TemporaryHome : public ::testing::Environment
{
public:
	void SetUp() override
	{
		char pattern[] = "/tmp/orchard-storage-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		sHome = pattern;
		setenv("HOME", sHome.c_str(), 1);
		setenv("XDG_DATA_HOME", (sHome + "/.local/share").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (sHome + "/.config").c_str(), 1);
		setenv("XDG_CACHE_HOME", (sHome + "/.cache").c_str(), 1);
	}

	void TearDown() override
	{
		for (const std::string& folder : sExtraFolders)
			remove_tree(folder);
		remove_tree(sHome);
	}
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

} // namespace

const std::string& home()
{
	return sHome;
}

std::string make_folder(const std::string& base)
{
	std::string pattern = (base.empty() ? sHome : base) + "/test-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr) {
		ADD_FAILURE() << "mkdtemp in " << base << ": " << strerror(errno);
		return std::string();
	}
	if (!base.empty())
		sExtraFolders.push_back(buffer.data());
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
