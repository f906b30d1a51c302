#include "storage/AttributeLock.h"

#include "app/AppRecords.h"
#include "storage/AttributeStore.h"
#include "storage/HostFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const size_t kStripes = 64;
// Offsets below 2^62 keep the locked byte well inside off_t.
const uint64 kOffsetMask = (static_cast<uint64>(1) << 62) - 1;

uint64 mix(uint64 value)
{
	value ^= value >> 30;
	value *= 0xbf58476d1ce4e5b9ULL;
	value ^= value >> 27;
	value *= 0x94d049bb133111ebULL;
	return value ^ (value >> 31);
}

// The process's side of the lock: the stripes and the lock file, opened on
// first use.
class LockFile
{
public:
	static LockFile& Default()
	{
		static LockFile* file = new LockFile; // lives to the end of the process
		return *file;
	}

	std::mutex& Stripe(uint64 offset) { return fStripes[offset % kStripes]; }

	// Called with a stripe held; -1 when the file cannot be made.
	int Fd()
	{
		std::lock_guard<std::mutex> lock(fOpenLock);
		if (fFd < 0) {
			std::string folder = attribute_store_folder();
			if (!folder.empty() && YAppPrivate::make_folders(folder) == Y_OK)
				fFd = open(join_path(folder, "attributes.lock").c_str(),
				           O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		}
		return fFd;
	}

private:
	LockFile() { pthread_atfork(nullptr, nullptr, &_ForgetInChild); }

	// A child shares its parent's open file description, and so its locks:
	// it opens the file anew. Only the thread that forked goes on in the
	// child, outside any attribute call, so no stripe is held there.
	static void _ForgetInChild()
	{
		LockFile& file = Default();
		if (file.fFd >= 0)
			close(file.fFd);
		file.fFd = -1;
		new (&file.fOpenLock) std::mutex;
		for (std::mutex& stripe : file.fStripes)
			new (&stripe) std::mutex;
	}

	std::mutex fOpenLock;
	int fFd = -1;
	std::mutex fStripes[kStripes];
};

int lock_byte(int fd, uint64 offset, short type)
{
	struct flock range = {};
	range.l_type = type;
	range.l_whence = SEEK_SET;
	range.l_start = static_cast<off_t>(offset);
	range.l_len = 1;
	int result;
	do
		result = fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &range);
	while (result != 0 && errno == EINTR);
	return result;
}

} // namespace

NodeAttributeLock::NodeAttributeLock(int64 volume, int64 node)
    : fOffset(mix(mix(static_cast<uint64>(volume)) ^ static_cast<uint64>(node)) & kOffsetMask),
      fFd(-1)
{
	LockFile& file = LockFile::Default();
	file.Stripe(fOffset).lock();
	int fd = file.Fd();
	// Without the file's lock, the stripe still keeps this process's
	// threads apart.
	if (fd >= 0 && lock_byte(fd, fOffset, F_WRLCK) == 0)
		fFd = fd;
}

NodeAttributeLock::~NodeAttributeLock()
{
	if (fFd >= 0)
		lock_byte(fFd, fOffset, F_UNLCK);
	LockFile::Default().Stripe(fOffset).unlock();
}

} // namespace YPrivate
