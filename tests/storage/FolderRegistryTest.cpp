#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A folder the layer has never seen, below folders it has never seen either.
std::string unseen_folder(const std::string& name)
{
	std::string path = storage_test::home();
	for (const std::string& part :
	     {"/" + name, std::string("/a"), std::string("/b"), std::string("/c")}) {
		path += part;
		EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
	}
	return path;
}

TEST(FolderRegistryTest, FlattenedRefsCarryTheFolderPath)
{
	std::string folder = unseen_folder("carried");
	storage_test::write_file(folder + "/file", "");
	YEntry entry((folder + "/file").c_str());
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), Y_OK);
	EXPECT_EQ(entry_ref_folder_path(ref), folder);

	entry_ref root(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
	EXPECT_EQ(entry_ref_folder_path(root), "");
}

TEST(FolderRegistryTest, APathFromElsewhereIsBelievedOnlyWhenItHoldsTheFolder)
{
	std::string folder = unseen_folder("learnt");
	struct stat st;
	ASSERT_EQ(stat(folder.c_str(), &st), 0);
	entry_ref ref(static_cast<device_t>(st.st_dev), st.st_ino, "inside");
	EXPECT_EQ(YEntry(&ref).InitCheck(), Y_ENTRY_NOT_FOUND);

	// As an unflattened message tells it: a wrong path first, then the right one.
	entry_ref_learn_folder(ref, storage_test::home().c_str());
	EXPECT_EQ(YEntry(&ref).InitCheck(), Y_ENTRY_NOT_FOUND);
	entry_ref_learn_folder(ref, (folder + "/../c/").c_str());
	YEntry entry(&ref);
	ASSERT_EQ(entry.InitCheck(), Y_OK);
	YPath path;
	ASSERT_EQ(entry.GetPath(&path), Y_OK);
	EXPECT_EQ(std::string(path.Path()), folder + "/inside");
}

} // namespace
