/*
 * Keeps a parsed copy of the kernel's mount table and hands it out as a shared, read-only
 * snapshot. A single MountWatcher holds the table's file open and polls it at each request; when a
 * change is reported, the text is read again, parsed line by line and stripped of covered mounts.
 * A lock makes requests take turns, while snapshots already handed out stay unchanged for those
 * who hold them.
 */
#include "storage/MountTable.h"

#include "storage/HostFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// Undoes the octal escapes (\040 for a space, \011, \012, \134) of a field.
std::string unescape(const std::string& field)
{
	std::string result;
	result.reserve(field.size());
	for (size_t i = 0; i < field.size(); i++) {
		// The first digit may be at most 3, which keeps the value within a byte. "\040" gives 0 *
		// 64 + 4 * 8 + 0 = 32, a space; a backslash that starts no such escape is copied as it is.
		if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
		    field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
		    field[i + 3] >= '0' && field[i + 3] <= '7') {
			result += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
			                            (field[i + 3] - '0'));
			i += 3;
		} else {
			result += field[i];
		}
	}
	return result;
}

bool parse_line(const std::string& line, MountEntry* entry)
{
	std::istringstream in(line);
	std::string id, parent, numbers, root, mountPoint, options, field;
	if (!(in >> id >> parent >> numbers >> root >> mountPoint >> options))
		return false;
	// Optional fields up to the "-" separator.
	while (in >> field && field != "-") {
	}
	std::string fsType, source;
	// The number of optional fields varies, so the separator is the only way to find the type and
	// source. A line that ends without it is rejected.
	if (field != "-" || !(in >> fsType >> source))
		return false;

	unsigned major = 0, minor = 0;
	if (sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2)
		return false;
	entry->id = static_cast<int32>(strtol(id.c_str(), nullptr, 10));
	entry->parentId = static_cast<int32>(strtol(parent.c_str(), nullptr, 10));
	entry->hostDevice = makedev(major, minor);
	entry->device = device_from_host(entry->hostDevice);
	entry->root = unescape(root);
	entry->mountPoint = unescape(mountPoint);
	entry->fsType = unescape(fsType);
	entry->source = unescape(source);
	// Matches "ro" only as the first whole option: "ro,nosuid" is read-only, "rw,relatime" is not.
	entry->readOnly = options == "ro" || options.compare(0, 3, "ro,") == 0;
	return true;
}

class MountWatcher
{
public:
	std::shared_ptr<const MountSnapshot> Current()
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (!fFd.IsValid())
			fFd.Reset(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
		// The first call has no snapshot yet and must read, whatever poll says.
		bool changed = fSnapshot == nullptr;
		if (fFd.IsValid()) {
			// The zero timeout makes this a check without waiting. The kernel flags a changed
			// table with POLLERR and POLLPRI. Polling comes before reading, so a change during the
			// read is reported at the next call.
			pollfd watch = {fFd.Get(), POLLPRI, 0};
			if (poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0)
				changed = true;
		} else {
			changed = true; // no way to be told: read every time
		}
		if (changed)
			_Read();
		return fSnapshot;
	}

private:
	// Call with fLock held. If the file could not be opened, the new snapshot has no mounts, but
	// its generation still grows.
	void _Read()
	{
		std::string text;
		if (fFd.IsValid()) {
			char buffer[8192];
			// The descriptor stays open between reads and stands at the end after the last one, so
			// it must be rewound.
			lseek(fFd.Get(), 0, SEEK_SET);
			ssize_t length;
			while ((length = read(fFd.Get(), buffer, sizeof(buffer))) > 0)
				text.append(buffer, length);
		}
		auto snapshot = std::make_shared<MountSnapshot>();
		snapshot->generation = ++fGeneration;
		snapshot->mounts = parse_mountinfo(text);
		// The old snapshot is replaced and not altered, so callers can go on using it without a
		// lock.
		fSnapshot = snapshot;
	}

	std::mutex fLock;
	UniqueFd fFd;
	uint64 fGeneration = 0;
	std::shared_ptr<const MountSnapshot> fSnapshot;
};

} // namespace

std::vector<MountEntry> parse_mountinfo(const std::string& text)
{
	std::vector<MountEntry> all;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		MountEntry entry;
		if (parse_line(line, &entry))
			all.push_back(std::move(entry));
	}
	// A later mount at the same place covers the earlier one.
	std::vector<MountEntry> visible;
	for (size_t i = 0; i < all.size(); i++) {
		bool covered = false;
		// If "/mnt" is on the third and seventh lines, only the seventh is kept. The remaining
		// mounts stay in the order of the table.
		for (size_t j = i + 1; j < all.size() && !covered; j++)
			covered = all[j].mountPoint == all[i].mountPoint;
		if (!covered)
			visible.push_back(all[i]);
	}
	return visible;
}

// The pointer leads into this snapshot's own list, so the caller must keep the snapshot alive
// while using it.
const MountEntry* MountSnapshot::ForDevice(device_t device) const
{
	const MountEntry* first = nullptr;
	for (const MountEntry& entry : mounts) {
		if (entry.device != device)
			continue;
		if (entry.root == "/")
			return &entry;
		if (first == nullptr)
			first = &entry;
	}
	return first;
}

std::shared_ptr<const MountSnapshot> current_mounts()
{
	static MountWatcher* watcher = new MountWatcher; // lives to the end of the process
	return watcher->Current();
}

} // namespace YPrivate
