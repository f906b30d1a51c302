#include "device/MountInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace YPrivate::DeviceMap {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string decode_field(std::string_view field)
{
	std::string out;
	out.reserve(field.size());
	for (size_t i = 0; i < field.size(); i++) {
		if (field[i] == '\\' && i + 3 < field.size()) {
			char a = field[i + 1], b = field[i + 2], c = field[i + 3];
			if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
				out += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
				i += 3;
				continue;
			}
		}
		out += field[i];
	}
	return out;
}

std::vector<std::string_view> split_fields(std::string_view line)
{
	std::vector<std::string_view> fields;
	size_t at = 0;
	while (at < line.size()) {
		size_t end = line.find(' ', at);
		if (end == std::string_view::npos)
			end = line.size();
		if (end > at)
			fields.push_back(line.substr(at, end - at));
		at = end + 1;
	}
	return fields;
}

bool parse_number(std::string_view text, unsigned long* value)
{
	if (text.empty() || text.size() > 10)
		return false;
	unsigned long result = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		result = result * 10 + static_cast<unsigned long>(c - '0');
	}
	*value = result;
	return true;
}

dev_t resolve_block_source(const std::string& source)
{
	if (source.compare(0, 5, "/dev/") != 0)
		return 0;
	struct stat st;
	if (stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
		return 0;
	return st.st_rdev;
}

} // namespace

device_t volume_id_from_host(dev_t device)
{
	// The low 32 bits hold majors below 4096 and minors below 2^20: every
	// device Linux gives a file system in practice.
	return static_cast<device_t>(static_cast<uint32>(device) & 0x7FFFFFFF);
}

std::vector<MountFacts> parse_mount_info(std::string_view text,
                                         dev_t (*resolveSource)(const std::string&))
{
	std::vector<MountFacts> mounts;
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string_view::npos)
			end = text.size();
		std::vector<std::string_view> fields = split_fields(text.substr(at, end - at));
		at = end + 1;
		// id parent major:minor root point options [optional...] - type source super
		size_t dash = 6;
		while (dash < fields.size() && fields[dash] != "-")
			dash++;
		if (fields.size() < 6 || dash + 2 >= fields.size())
			continue;
		std::string_view number = fields[2];
		size_t colon = number.find(':');
		unsigned long major = 0, minor = 0;
		if (colon == std::string_view::npos || !parse_number(number.substr(0, colon), &major) ||
		    !parse_number(number.substr(colon + 1), &minor))
			continue;
		MountFacts mount;
		dev_t own = makedev(major, minor);
		mount.volume = volume_id_from_host(own);
		mount.root = decode_field(fields[3]);
		mount.mountPoint = decode_field(fields[4]);
		mount.fsType = decode_field(fields[dash + 1]);
		mount.source = decode_field(fields[dash + 2]);
		std::string_view options = fields[5];
		mount.readOnly = options == "ro" || options.substr(0, 3) == "ro,";
		if (major != 0)
			mount.blockDevice = own;
		else if (resolveSource != nullptr)
			mount.blockDevice = resolveSource(mount.source);
		if (mount.blockDevice == 0)
			continue; // not on a block device: proc, tmpfs, network shares...
		mounts.push_back(std::move(mount));
	}
	return mounts;
}

std::vector<MountFacts> read_block_mounts()
{
	int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return {};
	std::string text;
	char buffer[16384];
	for (;;) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		text.append(buffer, static_cast<size_t>(got));
	}
	close(fd);
	return parse_mount_info(text, resolve_block_source);
}

const MountFacts* mount_of(const std::vector<MountFacts>& mounts, dev_t blockDevice)
{
	const MountFacts* first = nullptr;
	for (const MountFacts& mount : mounts) {
		if (mount.blockDevice != blockDevice || blockDevice == 0)
			continue;
		if (mount.root == "/")
			return &mount;
		if (first == nullptr)
			first = &mount;
	}
	return first;
}

} // namespace YPrivate::DeviceMap
