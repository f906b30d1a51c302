// Internal: the process's view of the mounted file systems, read from
// /proc/self/mountinfo and read again only when the kernel says the table
// changed. Each entry is a mount that can be seen (one mounted over another
// at the same place hides it).
#pragma once

#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

namespace YPrivate {

struct MountEntry
{
	int32 id;
	int32 parentId;
	device_t device;
	uint64 hostDevice;      // the host's device number (major:minor) of the mount
	std::string root;       // the folder of the file system mounted here ("/" for all of it)
	std::string mountPoint; // where it is mounted
	std::string fsType;     // "ext4", "tmpfs", "fuse.sshfs", ...
	std::string source;     // "/dev/sda1", "server:/export", "tmpfs", ...
	bool readOnly;
};

struct MountSnapshot
{
	uint64 generation; // grows every time the table was read anew
	std::vector<MountEntry> mounts;

	// The mount by which a device is reached: the one of its whole file
	// system if there is one, else its first. Null when not mounted.
	const MountEntry* ForDevice(device_t device) const;
};

// The table as it is now.
std::shared_ptr<const MountSnapshot> current_mounts();

// Parses the text of a mountinfo file.
std::vector<MountEntry> parse_mountinfo(const std::string& text);

} // namespace YPrivate
