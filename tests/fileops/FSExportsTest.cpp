// The exported file functions as a program outside the tree sees them: the
// client (exports/Client.cpp) is built by its own CMake project against the
// build tree's package alone, run in this test's home, and what it answers is
// checked on the real folders and files it worked on.
#include "FileOpsTestSupport.h"
#include "Subprocess.h"
#include "TemporaryHome.h"

#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using namespace fileops_test;

namespace {

std::vector<std::string> Client(const std::vector<std::string>& arguments)
{
	std::vector<std::string> argv{FS_EXPORTS_CLIENT_PATH};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	int exitStatus = -1;
	std::string output = test_process::capture(argv, &exitStatus);
	EXPECT_EQ(exitStatus, 0) << arguments[0];
	std::vector<std::string> lines;
	std::istringstream stream(output);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

std::string Found(directory_which which, const std::string& near, bool create = true)
{
	YVolume volume;
	YEntry(near.c_str()).GetVolume(&volume);
	YPath path;
	if (find_directory(which, &path, create, &volume) != Y_OK)
		return "";
	return path.Path();
}

bool IsFolder(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The Trash and the desktop of the device of a folder, on the home's device
// and on a second one, made when missing and recognised for what they are.
TEST(FSExportsTest, TrashAndDesktopOfEachDevice)
{
	std::vector<std::string> nears{test_home::FreshFolder("near")};
	if (!other_device().empty())
		nears.push_back(other_device());
	for (const std::string& near : nears) {
		for (const char* kind : {"trash", "desk"}) {
			std::string expected =
			    Found(kind[0] == 't' ? Y_TRASH_DIRECTORY : Y_DESKTOP_DIRECTORY, near, false);
			ASSERT_FALSE(expected.empty()) << near;
			std::filesystem::remove_all(kind[0] == 't' ? expected : expected + "/Trash");
			std::vector<std::string> lines = Client({kind, near});
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_EQ(lines[0], "0 " + expected + " 1") << kind << " of " << near;
			EXPECT_TRUE(IsFolder(expected)) << expected;
		}
	}
}

// A new folder twice in one folder: the second gets a free name, and the
// refs given back name the folders made.
TEST(FSExportsTest, NewFolderTwiceTakesAFreeName)
{
	std::string root = test_home::FreshFolder("new-folders");
	EXPECT_EQ(Client({"newfolder", root}),
	          (std::vector<std::string>{"0 " + root + "/New Folder 1"}));
	EXPECT_EQ(Client({"newfolder", root}),
	          (std::vector<std::string>{"0 " + root + "/New Folder 2 1"}));
	EXPECT_EQ(entry_names(root), (std::vector<std::string>{"New Folder", "New Folder 2"}));
	EXPECT_TRUE(IsFolder(root + "/New Folder 2"));
}

// What each folder is taken for, and that nothing else is taken for one.
TEST(FSExportsTest, WhatAFolderIsFor)
{
	std::string home = test_home::Root();
	std::string plain = test_home::FreshFolder("plain");
	struct Case
	{
		std::string path;
		const char* answer; // home opal system desk printers trash
	};
	const Case cases[] = {
	    {home, "1 0 0 0 0 0"},
	    {Found(Y_DESKTOP_DIRECTORY, home), "0 0 0 1 0 0"},
	    {Found(Y_TRASH_DIRECTORY, home), "0 0 0 0 0 1"},
	    {Found(Y_USER_PRINTERS_DIRECTORY, home), "0 0 0 0 1 0"},
	    {Found(Y_OS_DIRECTORY, home, false), "0 1 0 0 0 0"},
	    {plain, "0 0 0 0 0 0"},
	    {plain + "/missing", "0 0 0 0 0 0"},
	};
	for (const Case& c : cases) {
		ASSERT_FALSE(c.path.empty());
		EXPECT_EQ(Client({"is", c.path}), (std::vector<std::string>{c.answer})) << c.path;
	}
}

// A name made free in a folder, by the buffer form and the string form.
TEST(FSExportsTest, OriginalNames)
{
	std::string root = test_home::FreshFolder("names");
	write_file(root + "/taken", "");
	write_file(root + "/taken copy", "");
	std::filesystem::create_directory(root + "/folder");
	struct Case
	{
		const char* name;
		const char* suffix; // "-": none
		const char* buffer;
		const char* string;
	};
	const Case cases[] = {
	    {"free", " copy", "free", "free"},
	    {"free", "-", "free", "free"},
	    // A null suffix: the buffer form numbers the name, the string form
	    // uses " copy".
	    {"taken", "-", "taken 2", "taken copy 2"},
	    {"taken", " copy", "taken copy 2", "taken copy 2"},
	    {"folder", " twin", "folder twin", "folder twin"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Client({"original", root, c.name, c.suffix}),
		          (std::vector<std::string>{c.buffer, c.string}))
		    << c.name << " with " << c.suffix;
	}
}

// Attributes the target lacks are copied whole (empty and multi-piece ones
// too), those it has are kept, and the permissions and times follow.
TEST(FSExportsTest, AttributesAndStatCopiedWithoutReplacing)
{
	std::string root = test_home::FreshFolder("copy");
	std::string source = root + "/source";
	std::string target = root + "/target";
	write_file(source, "data");
	write_file(target, "other");
	std::string long_value(3000, '\0');
	for (size_t i = 0; i < long_value.size(); i++)
		long_value[i] = static_cast<char>('a' + i % 26);
	write_attribute(source, "test:text", 'CSTR', "hello");
	write_attribute(source, "test:empty", 'RAWT', "");
	write_attribute(source, "test:long", 'RAWT', long_value);
	write_attribute(source, "test:kept", 'CSTR', "from source");
	write_attribute(target, "test:kept", 'CSTR', "target's own");
	ASSERT_EQ(chmod(source.c_str(), 0640), 0);
	set_times(source, {1000000000, 0}, {1200000000, 0});

	EXPECT_EQ(Client({"copy", source, target}), (std::vector<std::string>{"0"}));

	YNode node(target.c_str());
	auto value = [&node](const char* name, type_code* type) {
		attr_info info{};
		if (node.GetAttrInfo(name, &info) != Y_OK)
			return std::string("<missing>");
		*type = info.type;
		std::string bytes(static_cast<size_t>(info.size), '\0');
		node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size());
		return bytes;
	};
	struct Expected
	{
		const char* name;
		type_code type;
		std::string value;
	};
	const Expected expected[] = {
	    {"test:text", 'CSTR', "hello"},
	    {"test:empty", 'RAWT', ""},
	    {"test:long", 'RAWT', long_value},
	    {"test:kept", 'CSTR', "target's own"},
	};
	for (const Expected& e : expected) {
		type_code type = 0;
		EXPECT_EQ(value(e.name, &type), e.value) << e.name;
		EXPECT_EQ(type, e.type) << e.name;
	}
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
	EXPECT_EQ(read_file(target), "other");
}

// Emptying the Trash from another program: what is in the Trash goes, and
// nothing outside it.
TEST(FSExportsTest, EmptyTrashTakesOnlyWhatIsInTheTrash)
{
	std::string root = test_home::FreshFolder("emptying");
	std::string trash = Found(Y_TRASH_DIRECTORY, root);
	ASSERT_FALSE(trash.empty());
	write_file(trash + "/trashed", "gone");
	std::filesystem::create_directories(trash + "/folder/inner");
	write_file(trash + "/folder/inner/file", "gone too");
	write_file(root + "/kept", "kept");

	EXPECT_EQ(Client({"emptytrash", root}), (std::vector<std::string>{"0"}));
	EXPECT_TRUE(IsFolder(trash));
	EXPECT_TRUE(entry_names(trash).empty());
	EXPECT_EQ(read_file(root + "/kept"), "kept");
}
