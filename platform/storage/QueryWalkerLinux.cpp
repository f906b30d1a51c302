/*
 * Walks a folder tree on several threads and tests each entry against the predicate, reading stat
 * data and attributes only on demand. Each thread works through a stack of folders of its own and,
 * when others are idle, moves part of it to a shared queue. Reading a folder reports it to the
 * visitor, then its matching entries, and stacks its subfolders unless they are mount points. The
 * walk ends once the queue is empty and every thread is idle. Evaluate applies the same test to a
 * single entry, without a walk.
 */
#include "storage/QueryWalker.h"

#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "storage/TypedAttributes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace YPrivate {

namespace {

// The host's directory record, as getdents64 fills the buffer.
struct HostDirent64
{
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

constexpr unsigned char kTypeUnknown = 0; // DT_UNKNOWN
constexpr unsigned char kTypeFolder = 4;  // DT_DIR
constexpr unsigned char kTypeFile = 8;    // DT_REG
constexpr unsigned char kTypeLink = 10;   // DT_LNK

const size_t kReadBufferSize = 64 * 1024;
const size_t kMaxThreads = 8;

// Gives the same codes as d_type, so that entries typed by the directory record and by stat are
// handled alike.
unsigned char type_from_mode(mode_t mode)
{
	if (S_ISDIR(mode))
		return kTypeFolder;
	if (S_ISREG(mode))
		return kTypeFile;
	if (S_ISLNK(mode))
		return kTypeLink;
	return 1; // some other kind
}

// One entry as the predicate sees it; stat data and attributes are fetched
// on first use.
class Candidate : public QueryCandidate
{
public:
	Candidate(int folderFd, const QueryFolder& folder, const char* name, unsigned char type)
	    : fFolderFd(folderFd), fFolder(folder), fName(name), fType(type)
	{
	}

	const char* Name() override { return fName; }

	const y_stat* Stat() override
	{
		// A failure is remembered too: an entry that is gone is not asked for again by later
		// terms.
		if (fStatState == 0) {
			status_t status = fFolderFd >= 0 ? stat_at(fFolderFd, fName, false, &fStat)
			                                 : stat_path(_Path().c_str(), false, &fStat);
			fStatState = status == Y_OK ? 1 : -1;
		}
		return fStatState > 0 ? &fStat : nullptr;
	}

	bool ReadAttribute(const std::string& name, type_code* type, std::vector<char>* data) override
	{
		// Only files and folders whose attribute belongs on the node itself are tried directly; a
		// result of -1 falls through to the store below.
		if ((fType == kTypeFile || fType == kTypeFolder) &&
		    attribute_home(fType == kTypeFile ? S_IFREG : S_IFDIR, 0, name.size()) ==
		        AttrHome::kNode) {
			int result = _ReadXattr(name, type, data);
			if (result >= 0)
				return result > 0;
		}
		// The attribute store: for values behind a stub, names kept there
		// alone and nodes that cannot carry extended attributes.
		const y_stat* st = Stat();
		if (st == nullptr)
			return false;
		NodeLocation location;
		location.path = _Path();
		TypedAttributes attributes(location, *st);
		return attributes.ReadValue(name, type, data) == Y_OK;
	}

private:
	const std::string& _Path()
	{
		if (fPath.empty())
			fPath = join_query_path(fFolder.path, fName);
		return fPath;
	}

	// 1 found, 0 not there, -1 ask the store.
	int _ReadXattr(const std::string& name, type_code* type, std::vector<char>* data)
	{
		std::string xattrName = kUserXattrPrefix + name;
		const char* path = _Path().c_str();
		// A value of up to 512 bytes takes one call. A 2000-byte one fails with ERANGE, has its
		// size asked for, and is read again into a buffer of that size.
		std::vector<char> value(512);
		ssize_t size = lgetxattr(path, xattrName.c_str(), value.data(), value.size());
		if (size < 0 && errno == ERANGE) {
			size = lgetxattr(path, xattrName.c_str(), nullptr, 0);
			if (size > 0) {
				value.resize(static_cast<size_t>(size));
				size = lgetxattr(path, xattrName.c_str(), value.data(), value.size());
			}
		}
		// ENODATA is a definite no. Any other failure leaves the answer to the store, including
		// ERANGE when the value grew between the two calls.
		if (size < 0)
			return errno == ENODATA ? 0 : -1;
		int64 token;
		return decode_node_copy(value.data(), static_cast<size_t>(size), type, data, &token) ==
		               NodeCopy::kStub
		           ? -1
		           : 1;
	}

	// The descriptor, folder and name are borrowed: during a walk the name points into the
	// directory buffer, so a candidate must not outlive the record it was made from. A descriptor
	// of -1 means stat by path.
	int fFolderFd;
	const QueryFolder& fFolder;
	const char* fName;
	unsigned char fType;
	std::string fPath;
	y_stat fStat;
	int fStatState = 0; // 0 not yet, 1 have it, -1 gone
};

} // namespace

std::string join_query_path(const std::string& folder, const char* name)
{
	std::string path;
	path.reserve(folder.size() + strlen(name) + 1);
	path = folder;
	// "/" and "etc" give "/etc", "/home" and "a" give "/home/a". A doubled slash would keep the
	// path from matching a mount point.
	if (path.empty() || path.back() != '/')
		path += '/';
	path += name;
	return path;
}

// The state of one walk: the folders still to read, shared by its threads.
class QueryWalker::Walk
{
public:
	Walk(const QueryWalker& walker, QueryWalker::Visitor& visitor, int threads)
	    : fWalker(walker), fVisitor(visitor), fThreads(threads)
	{
	}

	void Run(const QueryFolder& root)
	{
		// Queued before any helper starts, so no lock is needed and no thread can find the walk
		// finished before it began.
		fQueue.push_back(root);
		std::vector<std::thread> helpers;
		for (int i = 1; i < fThreads; i++)
			helpers.emplace_back([this] { _Work(); });
		_Work();
		for (std::thread& helper : helpers)
			helper.join();
	}

private:
	// Takes folders from the end of its own stack, which goes deep first, and turns to the shared
	// queue only when that stack is empty.
	void _Work()
	{
		std::vector<QueryFolder> stack;
		std::vector<char> buffer(kReadBufferSize);
		while (true) {
			if (stack.empty()) {
				std::unique_lock<std::mutex> lock(fLock);
				fIdle++;
				fIdleHint.store(fIdle, std::memory_order_relaxed);
				while (fQueue.empty() && !fDone) {
					// Only a busy thread can add folders. With four threads, the fourth to go idle
					// on an empty queue knows that no work can come, and wakes the others to
					// leave.
					if (fIdle == fThreads) {
						fDone = true;
						fWakeUp.notify_all();
						break;
					}
					fWakeUp.wait(lock);
				}
				if (fQueue.empty())
					return;
				fIdle--;
				fIdleHint.store(fIdle, std::memory_order_relaxed);
				stack.push_back(std::move(fQueue.front()));
				fQueue.pop_front();
			}
			QueryFolder folder = std::move(stack.back());
			stack.pop_back();
			// A canceled walk still ends through the idle count: each thread drops its stack, then
			// takes and discards what is queued. Cancellation is noticed between folders, not
			// within one.
			if (fVisitor.Canceled()) {
				stack.clear();
				continue;
			}
			_ReadFolder(folder, &stack, buffer);
			// Share work with threads that wait for some.
			if (stack.size() > 1 && fIdleHint.load(std::memory_order_relaxed) > 0) {
				std::lock_guard<std::mutex> lock(fLock);
				// Of five stacked folders the first two are given away and three kept. The front
				// holds those stacked earliest.
				size_t half = stack.size() / 2;
				for (size_t i = 0; i < half; i++)
					fQueue.push_back(std::move(stack[i]));
				stack.erase(stack.begin(), stack.begin() + static_cast<long>(half));
				fWakeUp.notify_all();
			}
		}
	}

	void _ReadFolder(QueryFolder& folder, std::vector<QueryFolder>* stack,
	                 std::vector<char>& buffer)
	{
		// O_NOFOLLOW makes the open fail if a symbolic link has taken the folder's place.
		UniqueFd fd(open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
		struct stat st;
		if (!fd.IsValid() || fstat(fd.Get(), &st) != 0)
			return; // unreadable or gone: passed over quietly
		folder.node = static_cast<inode_t>(st.st_ino);
		fVisitor.FolderFound(folder, fd.Get());
		const QueryPredicate& predicate = fWalker.fPredicate;
		while (true) {
			// Zero is the end of the folder and a negative value an error; either way, matches
			// already reported stand.
			long length = syscall(SYS_getdents64, fd.Get(), buffer.data(), buffer.size());
			if (length <= 0)
				return;
			for (long offset = 0; offset < length;) {
				const HostDirent64* record =
				    reinterpret_cast<const HostDirent64*>(buffer.data() + offset);
				// Records vary in length, so d_reclen leads to the next one. Advancing here keeps
				// the continue statements below from looping on the same record.
				offset += record->d_reclen;
				const char* name = record->d_name;
				if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
					continue;
				unsigned char type = record->d_type;
				// Some file systems do not fill in the type, and without it subfolders would not
				// be entered.
				if (type == kTypeUnknown) {
					struct stat st;
					if (fstatat(fd.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
						continue;
					type = type_from_mode(st.st_mode);
				}
				inode_t node = static_cast<inode_t>(record->d_ino);
				Candidate candidate(fd.Get(), folder, name, type);
				if (predicate.Matches(candidate))
					fVisitor.EntryMatched(folder, name, node);
				// A folder is entered whether or not it matched. A symbolic link to a folder has
				// the link type and is not followed, so links cannot lead the walk in circles.
				if (type == kTypeFolder) {
					std::string path = join_query_path(folder.path, name);
					if (!fWalker._Skipped(path))
						stack->push_back(QueryFolder{std::move(path), node});
				}
			}
		}
	}

	const QueryWalker& fWalker;
	QueryWalker::Visitor& fVisitor;
	const int fThreads;
	std::mutex fLock;
	std::condition_variable fWakeUp;
	std::deque<QueryFolder> fQueue;
	int fIdle = 0;
	// A copy of fIdle that busy threads read without the lock. A stale value only delays a share
	// or makes one needlessly; the decision to finish uses fIdle itself.
	std::atomic<int> fIdleHint{0};
	bool fDone = false;
};

QueryWalker::QueryWalker(device_t device, const QueryPredicate& predicate)
    : fDevice(device), fPredicate(predicate)
{
	// Read once here and not changed afterwards, so the walk's threads can look paths up without a
	// lock.
	std::shared_ptr<const MountSnapshot> mounts = current_mounts();
	for (const MountEntry& mount : mounts->mounts)
		fMountPoints.insert(mount.mountPoint);
}

bool QueryWalker::_Skipped(const std::string& path) const
{
	return fMountPoints.count(path) != 0;
}

void QueryWalker::Walk(const QueryFolder& root, int threads, Visitor& visitor) const
{
	// The word class is needed because the method Walk hides the nested class of that name.
	class Walk walk(*this, visitor, std::max(1, threads));
	walk.Run(root);
}

bool QueryWalker::Evaluate(const QueryFolder& folder, const char* name, inode_t* node,
                           bool* enterable) const
{
	// Works by path, with no open folder. Both outputs are set even when the entry does not match,
	// so a caller can still enter a folder that fails the predicate.
	std::string path = join_query_path(folder.path, name);
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return false;
	*node = static_cast<inode_t>(st.st_ino);
	*enterable = S_ISDIR(st.st_mode) && device_from_host(st.st_dev) == fDevice && !_Skipped(path);
	Candidate candidate(-1, folder, name, type_from_mode(st.st_mode));
	return fPredicate.Matches(candidate);
}

int QueryWalker::DefaultThreads()
{
	// hardware_concurrency may return 0 when the count is unknown, which gives 2 threads; 4 cores
	// give 4, and 32 give 8.
	unsigned int cores = std::thread::hardware_concurrency();
	return static_cast<int>(std::clamp<size_t>(cores, 2, kMaxThreads));
}

} // namespace YPrivate
