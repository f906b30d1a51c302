/*
 * Checks a relative link, an absolute one and a plain file opened as a link, for the text a link
 * holds and the path it leads to.
 */
#include "StorageTestSupport.h"

#include "storage/Directory.h"
#include "storage/Path.h"
#include "storage/SymLink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SymLinkTest, ContentsAndTheirPath)
{
	std::string folder = storage_test::make_folder();
	ASSERT_EQ(symlink("../elsewhere/target", (folder + "/relative").c_str()), 0);
	ASSERT_EQ(symlink("/usr/bin", (folder + "/absolute").c_str()), 0);
	storage_test::write_file(folder + "/plain", "");

	YSymLink relative((folder + "/relative").c_str());
	ASSERT_EQ(relative.InitCheck(), Y_OK);
	EXPECT_FALSE(relative.IsAbsolute());
	char small[6];
	// The target has 19 characters; six bytes hold five of them and the null.
	EXPECT_EQ(relative.ReadLink(small, sizeof(small)), 19); // the full length, cut to fit
	EXPECT_STREQ(small, "../el");
	EXPECT_EQ(relative.ReadLink(nullptr, 10), Y_BAD_VALUE);
	// The link's ".." climbs from the test folder to its parent, so the expected path starts
	// there. The target itself is never created.
	std::string parent = folder.substr(0, folder.rfind('/'));
	mkdir((parent + "/elsewhere").c_str(), 0755);
	YPath linked;
	YDirectory in(folder.c_str());
	ASSERT_EQ(relative.MakeLinkedPath(&in, &linked), Y_OK);
	EXPECT_EQ(std::string(linked.Path()), parent + "/elsewhere/target");

	YSymLink absolute((folder + "/absolute").c_str());
	EXPECT_TRUE(absolute.IsAbsolute());
	// An absolute target ignores the folder passed in.
	ASSERT_EQ(absolute.MakeLinkedPath(folder.c_str(), &linked), Y_OK);
	EXPECT_STREQ(linked.Path(), "/usr/bin");

	EXPECT_EQ(YSymLink((folder + "/plain").c_str()).InitCheck(), Y_BAD_VALUE);
}

} // namespace
