// What the file-operation tests share: a temporary home (TestHome) beside a
// second device, a memory file system, and a small one to fill; files with
// typed attributes, times and modes; trees compared entry by entry; and a
// context that answers from a table and keeps what its operation ended with,
// since a context deletes itself when its operation ends.
#pragma once

#include "fileops/TableContext.h"

#include "TemporaryHome.h"
#include "Wait.h"

#include "storage/Directory.h"
#include "storage/StorageDefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace fileops_test {

// The second devices beside the test home (TemporaryHome.h): two memory file
// systems mounted for the program alone (in a mount namespace of its own,
// made before main starts any thread, when it may mount), or else a folder
// of the system's shared memory folder when that lies on another device.
// A folder of its own on the second device (a tmpfs), or "".
const std::string& other_device();
// A memory file system of kSmallSize bytes, or "" (only when mounted here).
const std::string& small_device();
constexpr int64 kSmallSize = 8 * 1024 * 1024;

// Skips the test when there is no second device.
#define REQUIRE_OTHER_DEVICE()                                                                     \
	if (fileops_test::other_device().empty())                                                      \
	GTEST_SKIP() << "no second device: not root (to mount a tmpfs), and /dev/shm lies on the "     \
	                "temporary folder's device"
#define REQUIRE_SMALL_DEVICE()                                                                     \
	if (fileops_test::small_device().empty())                                                      \
	GTEST_SKIP() << "no small device: only a process that may mount can make one"

// The entry at a path.
entry_ref ref_of(const std::string& path);
// The path of the Trash of the volume that holds the path.
std::string trash_of(const std::string& onVolume);

// Files.
void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
// A file of `size` bytes of a pattern that differs at every offset.
void write_pattern_file(const std::string& path, int64 size, uint32 salt = 1);
// A typed attribute through the layer.
void write_attribute(const std::string& path, const char* name, type_code type,
                     const std::string& value);
void set_times(const std::string& path, timespec accessTime, timespec modificationTime);
// The names in a folder, sorted.
std::vector<std::string> entry_names(const std::string& folder);
// A fresh folder (removed first) at a path.
std::string fresh_folder(const std::string& path);
YDirectory directory(const std::string& path);

// Whether anything is at the path (a link counts, wherever it leads).
bool path_exists(const std::string& path);
// The refs of the entries at the paths (links not followed).
std::vector<entry_ref> refs_of(const std::vector<std::string>& paths);

// Whether two files hold the same bytes.
bool same_contents(const std::string& a, const std::string& b);

// Where two trees differ, entry by entry: kinds, contents, typed attributes
// and their types, modes, owners, modification and access times, link
// contents. A link whose contents differ is accepted when `links` allows
// it (a link made anew), provided both resolve to the same entry.
std::vector<std::string>
compare_trees(const std::string& source, const std::string& target,
              const std::function<bool(const std::string&)>& linkMayDiffer = nullptr);

// The record of a finished operation.
struct Outcome
{
	int64 totalSize = 0;
	int32 totalItems = 0;
	int32 doneItems = 0;
	int32 doneFiles = 0;
	int32 doneDirectories = 0;
	int32 doneLinks = 0;
	bool totalsDisabled = false;
	bool twoDeviceCopy = false;
	std::vector<std::string> aboutToDelete;
};

// A TableContext that fills an Outcome when it goes, and may hold a hook
// for each check point, each entry about to be deleted, and each failure.
class RecordingContext : public fs::TableContext
{
public:
	// `gone`, when given, is counted down as the context deletes itself.
	RecordingContext(fs::AnswerTable& table, Outcome& outcome, test_wait::Latch* gone = nullptr);
	~RecordingContext() override;

	void CheckCancel() override;
	void AboutToDeleteOrTrash(YEntry& entry) override;

	std::function<void(RecordingContext&)> onCheck;
	std::function<void(YEntry&)> onDelete;

private:
	Outcome& fOutcome;
	test_wait::Latch* fGone;
};

} // namespace fileops_test
