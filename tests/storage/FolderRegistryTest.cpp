#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FolderRegistry.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(FolderRegistryTest, NodesAreFoundFromTheFolderAndNameTheListingGave)
{
	using YPrivate::FolderRegistry;
	std::string folder = unseen_folder("listed");
	const int kFiles = 50;
	for (int i = 0; i < kFiles; i++)
		storage_test::write_file(folder + "/file " + std::to_string(i), "");
	YDirectory directory(folder.c_str());
	ASSERT_EQ(directory.InitCheck(), Y_OK);
	alignas(8) char buffer[4096];
	std::vector<std::pair<node_ref, std::string>> listed;
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		for (int32 i = 0, at = 0; i < count; i++) {
			dirent entry;
			memcpy(&entry, buffer + at, sizeof(entry));
			listed.emplace_back(node_ref(entry.d_dev, entry.d_ino),
			                    buffer + at + offsetof(dirent, d_name));
			at += entry.d_reclen;
		}
	}
	ASSERT_EQ(listed.size(), static_cast<size_t>(kFiles));
	for (const auto& entry : listed) {
		std::string path;
		ASSERT_EQ(FolderRegistry::Default().NodePath(entry.first.device, entry.first.node, &path),
		          Y_OK);
		EXPECT_EQ(path, folder + "/" + entry.second);
	}

	// A file the layer never saw is looked for in the folders it knows, as
	// is one it forgot among more nodes than it keeps.
	std::string unlisted = folder + "/made behind its back";
	storage_test::write_file(unlisted, "");
	struct stat st;
	ASSERT_EQ(stat(unlisted.c_str(), &st), 0);
	std::string path;
	ASSERT_EQ(
	    FolderRegistry::Default().NodePath(static_cast<device_t>(st.st_dev), st.st_ino, &path),
	    Y_OK);
	EXPECT_EQ(path, unlisted);
	const node_ref& first = listed.front().first;
	for (size_t i = 0; i <= FolderRegistry::kMaxNodes; i++)
		FolderRegistry::Default().RememberNode(first.device, 1000000000 + i, first.device, 1, "x");
	ASSERT_EQ(FolderRegistry::Default().NodePath(first.device, first.node, &path), Y_OK);
	EXPECT_EQ(path, folder + "/" + listed.front().second);
}

} // namespace
