/*
 * Gives the tests a second device to copy to, files whose bytes, attributes and times are known,
 * and a check of what an operation left behind. One object, made before main and torn down at
 * exit, owns the devices; the accessors only read its paths. A test builds its source with the
 * writing helpers, runs an operation, then has source and target walked in step, each mismatch
 * becoming one line of text. Where a context is used, it copies its counters out in its destructor
 * and then counts down a latch, so a test waits for the latch before reading them.
 */
#include "FileOpsTestSupport.h"

#include "MountNamespace.h"

#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops_test {

namespace {

// Gives 0 when nothing is at the path, so callers also use it to ask whether an entry exists. A
// link is looked at itself, not followed.
dev_t device_of(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

bool mount_tmpfs(const std::string& path, int64 size)
{
	std::filesystem::create_directories(path);
	return test_process::mount_tmpfs(path, size);
}

// Copies of read-only folders cannot be emptied without the owner's write
// permission back.
void make_writable(const std::string& root)
{
	std::error_code error;
	if (root.empty() || !std::filesystem::is_directory(root, error))
		return;
	chmod(root.c_str(), 0700);
	// The iterator opens a folder only when it is advanced past it, so the chmod in the body comes
	// in time for a folder that could not be read before. Links are left out because is_directory
	// and chmod both follow them, which would change a folder outside the tree.
	for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
	     entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
		if (entry->is_directory(error) && !entry->is_symlink(error))
			chmod(entry->path().c_str(), 0700);
	}
}

class SecondDevices
{
public:
	static SecondDevices& Instance()
	{
		// Made at the first call, so code that runs during another file's static initialization
		// can already ask for a device.
		static SecondDevices devices;
		return devices;
	}

	std::string fOther;
	std::string fSmall;

private:
	SecondDevices()
	{
		// Before main, while the program has one thread; the home exists
		// by now and outlives this object.
		const std::string& root = test_home::Root();
		if (test_process::enter_own_mount_namespace()) {
			std::string other = root + "/other-device";
			std::string small = root + "/small-device";
			if (mount_tmpfs(other, 512ll * 1024 * 1024)) {
				fMounts.push_back(other);
				fOther = other;
			}
			// There is no fallback for this one: without the mount fSmall stays empty and the
			// tests that need a full volume are skipped.
			if (mount_tmpfs(small, kSmallSize)) {
				fMounts.push_back(small);
				fSmall = small;
			}
		}
		// Reached only when no volume was mounted. A folder on the home's own device would be no
		// use, as copies to it would not cross devices.
		if (fOther.empty() && device_of("/dev/shm") != 0 &&
		    device_of("/dev/shm") != device_of(root)) {
			char pattern[] = "/dev/shm/orchard-fileops-XXXXXX";
			// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable
			// array.
			if (mkdtemp(pattern) != nullptr)
				fOther = pattern;
			// The folders the layer keeps at the volume's root for this user
			// (its Trash, say) go at the end, unless they were there before.
			std::string own = "/dev/shm/.orchard-" + std::to_string(getuid());
			// Noted only when absent now, so that a folder which was there before the run is never
			// deleted.
			if (device_of(own) == 0)
				fSharedLeftover = own;
		}
	}
	// Before the home goes, which this object was made after.
	~SecondDevices()
	{
		// The mount points lie inside the home, so this walk reaches the mounted volumes too; the
		// second call matters for a folder outside it.
		make_writable(test_home::Root());
		make_writable(fOther);
		if (!fOther.empty() && fMounts.empty()) {
			std::error_code error;
			std::filesystem::remove_all(fOther, error);
			if (!fSharedLeftover.empty())
				std::filesystem::remove_all(fSharedLeftover, error);
		}
		// A detached mount leaves the tree at once even if a file on it is still open, which
		// clears the way for removing the home.
		for (const std::string& mountPoint : fMounts)
			umount2(mountPoint.c_str(), MNT_DETACH);
	}

	std::vector<std::string> fMounts;
	std::string fSharedLeftover;
};

// Made while the program starts.
SecondDevices& sDevices = SecondDevices::Instance();

} // namespace

const std::string& other_device()
{
	// Goes through Instance() and not sDevices, which may not be set yet when another file's
	// initializer calls.
	return SecondDevices::Instance().fOther;
}

const std::string& small_device()
{
	return SecondDevices::Instance().fSmall;
}

// #pragma mark - Files

entry_ref ref_of(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
	return ref;
}

std::string trash_of(const std::string& onVolume)
{
	// Any path on the volume will do: only its device number is used. The Trash comes back as a
	// node, which is turned into a folder, an entry and then a path; the result is empty if one of
	// the last steps fails.
	YEntry volume(onVolume.c_str());
	node_ref node;
	EXPECT_EQ(volume.GetNodeRef(&node), Y_OK) << onVolume;
	node_ref trash;
	EXPECT_EQ(fs::FSContext::GetSpecialDir(trash, node.device, Y_TRASH_DIRECTORY,
	                                       fs::FSContext::sTrashDirList),
	          Y_OK);
	YDirectory folder(&trash);
	YEntry entry;
	YPath path;
	if (folder.GetEntry(&entry) != Y_OK || entry.GetPath(&path) != Y_OK)
		return std::string();
	return path.Path();
}

bool path_exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

std::vector<entry_ref> refs_of(const std::vector<std::string>& paths)
{
	std::vector<entry_ref> refs;
	for (const std::string& path : paths)
		refs.push_back(ref_of(path));
	return refs;
}

void write_file(const std::string& path, const std::string& contents)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file << contents;
	// A failed ASSERT leaves only this helper, not the test that called it, and compiles only in a
	// function that returns nothing.
	ASSERT_TRUE(file.good()) << path;
}

std::string read_file(const std::string& path)
{
	// A file that cannot be opened reads as an empty string, the same as an empty file.
	std::ifstream file(path, std::ios::binary);
	std::stringstream contents;
	contents << file.rdbuf();
	return contents.str();
}

void write_pattern_file(const std::string& path, int64 size, uint32 salt)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	// 8192 words of 8 bytes, so 65536 bytes a block; a file of 1 MiB takes 16 of them.
	std::vector<uint64> block(1 << 13);
	// The + 1 gives salt 0 a state of 1; a state of zero would stay zero through the shifts below.
	// The state runs on from block to block, so the blocks do not repeat one another.
	uint64 state = salt * 0x9E3779B97F4A7C15ull + 1;
	for (int64 done = 0; done < size;) {
		for (uint64& word : block) {
			state ^= state << 13;
			state ^= state >> 7;
			state ^= state << 17;
			word = state;
		}
		// The last block is cut to fit: 100000 bytes are written as 65536 and then 34464.
		int64 length = std::min<int64>(size - done, static_cast<int64>(block.size() * 8));
		file.write(reinterpret_cast<const char*>(block.data()), length);
		done += length;
	}
	ASSERT_TRUE(file.good()) << path;
}

void write_attribute(const std::string& path, const char* name, type_code type,
                     const std::string& value)
{
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK) << path;
	// The call returns the bytes written, so a short write fails here as well as an error.
	ASSERT_EQ(node.WriteAttr(name, type, 0, value.data(), value.size()),
	          static_cast<ssize_t>(value.size()))
	    << path << " " << name;
}

void set_times(const std::string& path, timespec accessTime, timespec modificationTime)
{
	// utimensat takes the access time first. A link gets the times itself, not the entry it leads
	// to.
	timespec times[2] = {accessTime, modificationTime};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
	    << path << ": " << strerror(errno);
}

std::string fresh_folder(const std::string& path)
{
	std::error_code error;
	std::filesystem::remove_all(path, error);
	std::filesystem::create_directories(path);
	return path;
}

YDirectory directory(const std::string& path)
{
	YDirectory folder(path.c_str());
	EXPECT_EQ(folder.InitCheck(), Y_OK) << path;
	return folder;
}

// #pragma mark - Comparing trees

namespace {

std::map<std::string, std::pair<type_code, std::string>> attributes_of(const std::string& path)
{
	// Keyed by name, so two entries compare equal whatever order their attributes are listed in,
	// while a changed type or value shows. An entry that does not open counts as having none.
	std::map<std::string, std::pair<type_code, std::string>> attributes;
	YNode node(path.c_str());
	if (node.InitCheck() != Y_OK)
		return attributes;
	char name[Y_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == Y_OK) {
		attr_info info;
		if (node.GetAttrInfo(name, &info) != Y_OK)
			continue;
		std::string value(static_cast<size_t>(info.size), '\0');
		node.ReadAttr(name, info.type, 0, value.data(), value.size());
		attributes[name] = {info.type, value};
	}
	return attributes;
}

} // namespace

std::vector<std::string> entry_names(const std::string& folder)
{
	std::vector<std::string> names;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(folder, error))
		names.push_back(entry.path().filename().string());
	// Folders list their entries in no fixed order; sorted names can be compared directly.
	std::sort(names.begin(), names.end());
	return names;
}

namespace {

// Where the run of data, or of hole, that `position` lies in ends; whether
// it is a hole.
off_t run_end(int fd, off_t position, off_t size, bool* hole)
{
	// Take a file of 3 MiB with data only in its second: from 0 the run is a hole ending at 1 MiB,
	// from there data ending at 2 MiB, and from there SEEK_DATA fails, so the rest is a hole up to
	// the size.
	off_t data = lseek(fd, position, SEEK_DATA);
	if (data < 0) {
		*hole = true;
		return size;
	}
	if (data > position) {
		*hole = true;
		return data;
	}
	*hole = false;
	off_t end = lseek(fd, position, SEEK_HOLE);
	// The end of the file counts as a hole, so a last run of data ends at the size. If the seek
	// fails, the rest is taken as data and gets read.
	return end > position ? end : size;
}

// Whether two files of one size hold the same bytes; what is a hole in both
// is not read.
bool same_bytes(const std::string& a, const std::string& b, off_t size)
{
	int fa = open(a.c_str(), O_RDONLY);
	int fb = open(b.c_str(), O_RDONLY);
	bool same = fa >= 0 && fb >= 0;
	std::vector<char> blockA(1 << 20);
	std::vector<char> blockB(1 << 20);
	for (off_t position = 0; same && position < size;) {
		bool holeA;
		bool holeB;
		// The nearer of the two ends, so that up to it each file is wholly data or wholly hole.
		off_t end =
		    std::min(run_end(fa, position, size, &holeA), run_end(fb, position, size, &holeB));
		// At least one byte is covered each time round, so the loop cannot stand still.
		end = std::max(end, position + 1);
		// A hole in only one file is still read. It yields zeros, so it equals zeros written out
		// in the other.
		if (holeA && holeB) {
			position = end;
			continue;
		}
		while (same && position < end) {
			size_t length = static_cast<size_t>(std::min<off_t>(end - position, blockA.size()));
			// A short read counts as a difference, for instance when a file shrank after its size
			// was taken.
			same = pread(fa, blockA.data(), length, position) == static_cast<ssize_t>(length) &&
			       pread(fb, blockB.data(), length, position) == static_cast<ssize_t>(length) &&
			       memcmp(blockA.data(), blockB.data(), length) == 0;
			position += static_cast<off_t>(length);
		}
	}
	if (fa >= 0)
		close(fa);
	if (fb >= 0)
		close(fb);
	return same;
}

bool same_time(const timespec& a, const timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void compare_entry(const std::string& source, const std::string& target, const std::string& name,
                   const std::function<bool(const std::string&)>& linkMayDiffer,
                   std::vector<std::string>* differences)
{
	auto differ = [&](const std::string& what) { differences->push_back(name + ": " + what); };
	struct stat a;
	struct stat b;
	// Both entries are examined before either is opened or listed, because reading can move the
	// access time compared below.
	if (lstat(source.c_str(), &a) != 0)
		return differ("source gone");
	if (lstat(target.c_str(), &b) != 0)
		return differ("not copied");
	if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
		return differ("another kind");
	// A link's own mode means nothing here. The message prints decimal: 0644 turned into 0600
	// reads "mode 420 became 384".
	if (!S_ISLNK(a.st_mode) && (a.st_mode & 07777) != (b.st_mode & 07777))
		differ("mode " + std::to_string(a.st_mode & 07777) + " became " +
		       std::to_string(b.st_mode & 07777));
	if (a.st_uid != b.st_uid || a.st_gid != b.st_gid)
		differ("owner or group");
	if (!same_time(a.st_mtim, b.st_mtim))
		differ("modification time");
	if (!same_time(a.st_atim, b.st_atim))
		differ("access time");
	if (attributes_of(source) != attributes_of(target))
		differ("typed attributes");
	if (S_ISREG(a.st_mode)) {
		if (a.st_size != b.st_size)
			differ("size " + std::to_string(a.st_size) + " became " + std::to_string(b.st_size));
		else if (!same_bytes(source, target, a.st_size))
			differ("contents");
	} else if (S_ISLNK(a.st_mode)) {
		// readlink adds no terminator; the zeroed arrays and the byte held back supply it.
		char contentsA[4096] = {};
		char contentsB[4096] = {};
		readlink(source.c_str(), contentsA, sizeof(contentsA) - 1);
		readlink(target.c_str(), contentsB, sizeof(contentsB) - 1);
		if (strcmp(contentsA, contentsB) != 0) {
			std::error_code error;
			// Follows both links, and fails if either leads nowhere, so a dangling link with
			// changed contents is always reported.
			bool sameTarget = std::filesystem::equivalent(source, target, error) && !error;
			if (linkMayDiffer == nullptr || !linkMayDiffer(name) || !sameTarget)
				differ(std::string("link contents ") + contentsA + " became " + contentsB);
		}
	} else if (S_ISDIR(a.st_mode)) {
		// A name only in the target shows just as "other entries"; one only in the source is also
		// reported as "not copied" by the recursion.
		std::vector<std::string> sourceNames = entry_names(source);
		if (sourceNames != entry_names(target))
			differ("other entries");
		for (const std::string& entry : sourceNames)
			compare_entry(source + "/" + entry, target + "/" + entry, name + "/" + entry,
			              linkMayDiffer, differences);
	}
}

} // namespace

bool same_contents(const std::string& a, const std::string& b)
{
	struct stat sa;
	struct stat sb;
	// Links are followed here, unlike in compare_trees. The sizes are compared first because
	// same_bytes takes a single size for both.
	return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_size == sb.st_size &&
	       same_bytes(a, b, sa.st_size);
}

std::vector<std::string> compare_trees(const std::string& source, const std::string& target,
                                       const std::function<bool(const std::string&)>& linkMayDiffer)
{
	std::vector<std::string> differences;
	// The root itself is compared too, and names start with its last component, as in
	// "source/sub/file".
	compare_entry(source, target, std::filesystem::path(source).filename().string(), linkMayDiffer,
	              &differences);
	return differences;
}

// #pragma mark - RecordingContext

RecordingContext::RecordingContext(fs::AnswerTable& table, Outcome& outcome, test_wait::Latch* gone)
    : fs::TableContext(table), fOutcome(outcome), fGone(gone)
{
}

// The last moment the counters can be read. The Outcome is held by reference and must outlive the
// context; the latch comes after the copying, so whoever it wakes finds the record filled.
RecordingContext::~RecordingContext()
{
	fs::ProgressInfo& info = Info();
	fOutcome.totalSize = info.mTotalSize;
	fOutcome.totalItems = info.mTotalItems;
	fOutcome.doneItems = info.mDoneItems;
	fOutcome.doneFiles = info.mDoneFiles;
	fOutcome.doneDirectories = info.mDoneDirectories;
	fOutcome.doneLinks = info.mDoneLinks;
	fOutcome.totalsDisabled = info.mTotalsDisabled;
	fOutcome.twoDeviceCopy = TwoDeviceCopyUsed();
	if (fGone != nullptr)
		fGone->CountDown();
}

void RecordingContext::CheckCancel()
{
	// The hook runs before the base's check, so whatever it changes is in place when that check
	// looks.
	if (onCheck)
		onCheck(*this);
	fs::TableContext::CheckCancel();
}

void RecordingContext::AboutToDeleteOrTrash(YEntry& entry)
{
	// The name is noted before the hook runs, so a hook that moves or removes the entry does not
	// alter the record. It is the bare name, without the folder.
	char name[Y_FILE_NAME_LENGTH];
	if (entry.GetName(name) == Y_OK)
		fOutcome.aboutToDelete.push_back(name);
	if (onDelete)
		onDelete(entry);
}

} // namespace fileops_test
