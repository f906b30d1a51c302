#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FolderRegistry.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Reads the whole folder with GetNextDirents, a buffer of `bufferSize` at a time.
std::vector<std::pair<node_ref, std::string>> list_folder(YDirectory& directory,
                                                          size_t bufferSize = 4096)
{
	std::vector<char> storage(bufferSize + 8);
	char* buffer = storage.data() + (8 - reinterpret_cast<uintptr_t>(storage.data()) % 8) % 8;
	std::vector<std::pair<node_ref, std::string>> listed;
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), bufferSize)) > 0) {
		for (int32 i = 0, at = 0; i < count; i++) {
			dirent entry;
			memcpy(&entry, buffer + at, sizeof(entry));
			listed.emplace_back(node_ref(entry.d_dev, entry.d_ino),
			                    buffer + at + offsetof(dirent, d_name));
			at += entry.d_reclen;
		}
	}
	EXPECT_EQ(count, 0);
	return listed;
}

std::vector<std::pair<node_ref, std::string>> list_folder(const std::string& folder,
                                                          size_t bufferSize = 4096)
{
	YDirectory directory(folder.c_str());
	EXPECT_EQ(directory.InitCheck(), Y_OK);
	return list_folder(directory, bufferSize);
}

// Where the registry last saw the node, without looking on disk.
std::string last_seen(const node_ref& node, node_ref* folder = nullptr)
{
	device_t folderDevice;
	inode_t folderNode;
	std::string name;
	if (!YPrivate::FolderRegistry::Default().LastSeen(node.device, node.node, &folderDevice,
	                                                  &folderNode, &name))
		return "(unknown)";
	if (folder != nullptr)
		*folder = node_ref(folderDevice, folderNode);
	return name;
}

node_ref node_of(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
	return node_ref(static_cast<device_t>(st.st_dev), st.st_ino);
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
	std::vector<std::pair<node_ref, std::string>> listed = list_folder(folder);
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

TEST(FolderRegistryTest, ListingsFollowTheFolderAsItChanges)
{
	std::string folder = unseen_folder("changing");
	std::string other = unseen_folder("other");
	const int kFiles = 3000; // many batches, and a hash that grows
	for (int i = 0; i < kFiles; i++)
		storage_test::write_file(folder + "/f" + std::to_string(i), "");
	node_ref folderNode = node_of(folder);

	// Read in passes of one directory, in batches of every size up to the
	// buffer, and read again while unchanged: every node known as listed.
	YDirectory directory(folder.c_str());
	ASSERT_EQ(directory.InitCheck(), Y_OK);
	std::vector<std::pair<node_ref, std::string>> listed = list_folder(directory, 600);
	ASSERT_EQ(listed.size(), static_cast<size_t>(kFiles));
	ASSERT_EQ(directory.Rewind(), Y_OK);
	EXPECT_EQ(list_folder(directory, 16384), listed);
	for (const auto& entry : listed) {
		node_ref seenIn;
		ASSERT_EQ(last_seen(entry.first, &seenIn), entry.second);
		ASSERT_EQ(seenIn, folderNode);
	}

	// Renamed, moved out and seen in the other folder, forgotten, added:
	// each as the latest listing tells it.
	const auto& renamed = listed[kFiles / 2];
	const auto& moved = listed[kFiles / 3];
	const auto& removed = listed[kFiles - 1];
	ASSERT_EQ(rename((folder + "/" + renamed.second).c_str(), (folder + "/renamed").c_str()), 0);
	ASSERT_EQ(rename((folder + "/" + moved.second).c_str(), (other + "/moved").c_str()), 0);
	YPrivate::FolderRegistry::Default().Forget(removed.first.device, removed.first.node);
	EXPECT_EQ(last_seen(removed.first), "(unknown)");
	storage_test::write_file(folder + "/added", "");
	node_ref added = node_of(folder + "/added");
	EXPECT_EQ(list_folder(folder, 600).size(), static_cast<size_t>(kFiles));
	EXPECT_EQ(list_folder(other).size(), 1u);
	EXPECT_EQ(last_seen(renamed.first), "renamed");
	node_ref seenIn;
	EXPECT_EQ(last_seen(moved.first, &seenIn), "moved");
	EXPECT_EQ(seenIn, node_of(other));
	// Alone in its folder, renamed where it stands.
	ASSERT_EQ(rename((other + "/moved").c_str(), (other + "/moved on").c_str()), 0);
	EXPECT_EQ(list_folder(other).size(), 1u);
	EXPECT_EQ(last_seen(moved.first), "moved on");
	EXPECT_EQ(last_seen(removed.first), removed.second);
	EXPECT_EQ(last_seen(added), "added");
	for (const auto& entry : listed) {
		if (entry.first != renamed.first && entry.first != moved.first) {
			ASSERT_EQ(last_seen(entry.first), entry.second);
		}
	}

	// A node seen on its own after the listing is known where it was seen.
	YPrivate::FolderRegistry::Default().RememberNode(added.device, added.node, folderNode.device,
	                                                 folderNode.node, "later");
	EXPECT_EQ(last_seen(added), "later");
}

TEST(FolderRegistryTest, ListingsPastTheBoundForgetTheOldest)
{
	using YPrivate::FolderRegistry;
	std::string folder = unseen_folder("bounded");
	storage_test::write_file(folder + "/oldest", "");
	node_ref oldest = node_of(folder + "/oldest");
	ASSERT_EQ(list_folder(folder).size(), 1u);
	ASSERT_EQ(last_seen(oldest), "oldest");

	// Listings of other folders, more entries than the registry keeps.
	const size_t kPerFolder = 4096;
	std::vector<FolderRegistry::Listed> entries(kPerFolder);
	const char* name = "x";
	inode_t next = 2000000000;
	for (inode_t fakeFolder = 1; (fakeFolder - 1) * kPerFolder <= FolderRegistry::kMaxNodes;
	     fakeFolder++) {
		for (auto& entry : entries)
			entry = FolderRegistry::Listed{oldest.device, next++, name, 1};
		FolderRegistry::Default().RememberListed(oldest.device, 1000000 + fakeFolder,
		                                         entries.data(), entries.size());
	}
	EXPECT_EQ(last_seen(oldest), "(unknown)");
	EXPECT_EQ(last_seen(node_ref(oldest.device, next - 1)), "x");
	std::string path;
	ASSERT_EQ(FolderRegistry::Default().NodePath(oldest.device, oldest.node, &path), Y_OK);
	EXPECT_EQ(path, folder + "/oldest");
}

} // namespace
