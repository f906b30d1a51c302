/*
 * Checks how a path object turns text into a stored path. Plain cleaning, such as dropping doubled
 * slashes and single dots, is tried on names that need not exist, while ".." and links are tried
 * on a folder made on disk, because their result depends on what is there. Appending and taking
 * the parent then work on a path already set, and refused input is told apart by its status code.
 */
#include "StorageTestSupport.h"

#include "storage/Path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PathTest, PathsAreCleanedUp)
{
	const struct
	{
		const char* path;
		const char* leaf;
		const char* expected;
		const char* expectedLeaf;
	} cases[] = {
	    {"/a/b", nullptr, "/a/b", "b"},     {"/a//b/", nullptr, "/a/b", "b"},
	    {"/a/./b/.", nullptr, "/a/b", "b"}, {"/", nullptr, "/", ""},
	    {"///", nullptr, "/", ""},          {"/a", "b/c", "/a/b/c", "c"},
	    {"/a", "b//", "/a/b", "b"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.path);
		YPath path(test.path, test.leaf);
		ASSERT_EQ(path.InitCheck(), Y_OK);
		EXPECT_STREQ(path.Path(), test.expected);
		EXPECT_STREQ(path.Leaf(), test.expectedLeaf);
	}
	EXPECT_EQ(YPath("/a", "/b").InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YPath("").InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YPath(static_cast<const char*>(nullptr)).InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YPath(("/" + std::string(5000, 'x')).c_str()).InitCheck(), Y_NAME_TOO_LONG);
	YPath unset;
	EXPECT_EQ(unset.Path(), nullptr);
}

TEST(PathTest, DotDotAndLinksGoThroughTheFileSystem)
{
	std::string root = storage_test::make_folder();
	ASSERT_EQ(mkdir((root + "/real").c_str(), 0755), 0);
	ASSERT_EQ(symlink("real", (root + "/link").c_str()), 0);
	// "link/.." is the parent of "real", which here is the same folder.
	YPath up((root + "/link/../x").c_str());
	ASSERT_EQ(up.InitCheck(), Y_OK);
	EXPECT_EQ(std::string(up.Path()), root + "/x");
	// The third argument asks for normalizing, which replaces the link by its target; without it
	// the next path keeps "link".
	YPath normalized((root + "/link/leaf").c_str(), nullptr, true);
	ASSERT_EQ(normalized.InitCheck(), Y_OK);
	EXPECT_EQ(std::string(normalized.Path()), root + "/real/leaf");
	YPath plain((root + "/link/leaf").c_str());
	EXPECT_EQ(std::string(plain.Path()), root + "/link/leaf");
	EXPECT_EQ(YPath((root + "/missing/../x").c_str()).InitCheck(), Y_ENTRY_NOT_FOUND);
}

TEST(PathTest, AppendAndParent)
{
	YPath path("/usr");
	ASSERT_EQ(path.Append("share/doc"), Y_OK);
	EXPECT_STREQ(path.Path(), "/usr/share/doc");
	EXPECT_EQ(path.Append("/etc"), Y_BAD_VALUE);
	YPath parent;
	// The parent is taken after the refused Append and is still that of the earlier path, so this
	// also shows that the failure left it unchanged.
	ASSERT_EQ(path.GetParent(&parent), Y_OK);
	EXPECT_STREQ(parent.Path(), "/usr/share");
	YPath top("/usr");
	ASSERT_EQ(top.GetParent(&parent), Y_OK);
	EXPECT_STREQ(parent.Path(), "/");
	EXPECT_EQ(parent.GetParent(&top), Y_ENTRY_NOT_FOUND);
	EXPECT_TRUE(YPath("/a/b") == "/a/b");
	EXPECT_TRUE(YPath("/a/b") != YPath("/a"));
}

} // namespace
