// What the entry-list and walker tests share: the test home (TemporaryHome.h),
// real files and folders made in it, and readers that drain a list through one
// of its three forms.
#pragma once

#include "Subprocess.h"
#include "TemporaryHome.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/EntryList.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace entry_list_test {

using test_process::run;

// One record as a list handed it out.
struct Record
{
	std::string name;
	device_t device;
	device_t folderDevice;
	inode_t node;
	inode_t folderNode;
	uint16 length;
};

inline Record to_record(const dirent* record)
{
	return Record{record->d_name, record->d_dev,  record->d_pdev,
	              record->d_ino,  record->d_pino, record->d_reclen};
}

// Reads records one per call until the list gives 0 or an error, or limit
// records came (so that a walk that goes round ends the test). The last
// result is left in *last.
inline std::vector<Record> read_records(YEntryList* list, int32* last = nullptr,
                                        size_t limit = 100000)
{
	alignas(8) char buffer[1024];
	std::vector<Record> records;
	int32 result;
	while ((result = list->GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 1)) >
	           0 &&
	       records.size() < limit)
		records.push_back(to_record(reinterpret_cast<dirent*>(buffer)));
	if (last != nullptr)
		*last = result;
	return records;
}

// The full path of a ref, or "" when it has none.
inline std::string path_of(const entry_ref& ref)
{
	YPath path;
	YEntry entry(&ref);
	if (entry.GetPath(&path) != Y_OK || path.Path() == nullptr)
		return std::string();
	return path.Path();
}

inline std::string path_of(const YEntry& entry)
{
	YPath path;
	if (entry.GetPath(&path) != Y_OK || path.Path() == nullptr)
		return std::string();
	return path.Path();
}

// Reads refs until the list answers anything but Y_OK, or limit came.
inline std::vector<std::string> read_ref_paths(YEntryList* list, status_t* last = nullptr,
                                               size_t limit = 100000)
{
	std::vector<std::string> paths;
	entry_ref ref;
	status_t status;
	while ((status = list->GetNextRef(&ref)) == Y_OK && paths.size() < limit)
		paths.push_back(path_of(ref));
	if (last != nullptr)
		*last = status;
	return paths;
}

inline std::vector<std::string> read_entry_paths(YEntryList* list, bool traverse = false,
                                                 status_t* last = nullptr, size_t limit = 100000)
{
	std::vector<std::string> paths;
	YEntry entry;
	status_t status;
	while ((status = list->GetNextEntry(&entry, traverse)) == Y_OK && paths.size() < limit)
		paths.push_back(path_of(entry));
	if (last != nullptr)
		*last = status;
	return paths;
}

inline struct stat lstat_of(const std::string& path)
{
	struct stat st
	{
	};
	EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
	return st;
}

// A small memory volume mounted on a folder while the object lives (only
// root may mount: Mounted() tells whether it is).
class Mount
{
public:
	explicit Mount(const std::string& point) : fPoint(point)
	{
		if (geteuid() != 0 ||
		    run({"/bin/mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", point}) != 0)
			return;
		fMounted = true;
		struct stat st
		{
		};
		lstat(point.c_str(), &st);
		fRoot = node_ref(st.st_dev, st.st_ino);
	}
	~Mount() { Unmount(); }

	void Unmount()
	{
		if (fMounted && run({"/bin/umount", fPoint}) != 0)
			run({"/bin/umount", "-l", fPoint});
		fMounted = false;
	}

	bool Mounted() const { return fMounted; }
	// The node of the volume's root folder.
	node_ref Root() const { return fRoot; }

private:
	std::string fPoint;
	bool fMounted = false;
	node_ref fRoot;
};

// A fresh tree in the test home for each test.
class EntryListTest : public testing::Test
{
protected:
	void SetUp() override { fRoot = test_home::FreshFolder("tree"); }

	// A folder below the tree, with the folders above it.
	std::string MakeFolder(const std::string& relative)
	{
		std::string path = fRoot + "/" + relative;
		std::filesystem::create_directories(path);
		return path;
	}
	std::string MakeFile(const std::string& relative)
	{
		std::string path = fRoot + "/" + relative;
		test_home::WriteFile(path, "x");
		return path;
	}
	std::string MakeLink(const std::string& relative, const std::string& target)
	{
		std::string path = fRoot + "/" + relative;
		std::filesystem::create_symlink(target, path);
		return path;
	}

	std::string fRoot;
};

} // namespace entry_list_test
