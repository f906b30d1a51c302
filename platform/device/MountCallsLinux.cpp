#include "device/MountCalls.h"

#include "device/DeviceText.h"
#include "device/ProgramRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fd.h>
#include <linux/loop.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace YPrivate::DeviceMap {

namespace {

// udisks may wait on a slow drive; mounting is never waited on for longer.
constexpr bigtime_t kToolTimeout = 60000000;
// "Name", "Name 1" ... "Name 99": then the names are taken.
constexpr int kMaxNameTries = 100;

bool running_as_root()
{
	return geteuid() == 0;
}

// The kernel's drivers to try for a file system type, in order.
std::vector<std::string> kernel_types_for(const std::string& type)
{
	if (type == "ntfs")
		return {"ntfs3", "ntfs"};
	return {type};
}

// Mount options a type needs so that names read right.
const char* mount_data_for(const std::string& type)
{
	if (type == "vfat")
		return "utf8";
	if (type == "iso9660")
		return "utf8";
	return nullptr;
}

bool is_read_only_type(const std::string& type)
{
	return type == "iso9660" || type == "udf" || type == "squashfs";
}

// What a udisksctl failure means, from the D-Bus error names it prints
// (these are never translated).
status_t status_from_udisks(const ProgramResult& result)
{
	const std::string& text = result.output;
	if (text.find("NotAuthorized") != std::string::npos)
		return Y_NOT_ALLOWED;
	if (text.find("DeviceBusy") != std::string::npos ||
	    text.find("target is busy") != std::string::npos)
		return Y_BUSY;
	if (text.find("AlreadyMounted") != std::string::npos)
		return Y_BUSY;
	if (text.find("NotMounted") != std::string::npos)
		return Y_BAD_VALUE;
	if (text.find("NotSupported") != std::string::npos ||
	    text.find("unknown filesystem type") != std::string::npos)
		return Y_UNSUPPORTED;
	if (text.find("Timedout") != std::string::npos || text.find("TimedOut") != std::string::npos)
		return Y_TIMED_OUT;
	return Y_ERROR;
}

status_t run_udisks(std::vector<std::string> arguments)
{
	std::string udisks = find_system_program("udisksctl");
	if (udisks.empty())
		return Y_NOT_ALLOWED; // nothing may do it for a user without privileges
	arguments.insert(arguments.begin(), udisks);
	ProgramResult result;
	status_t status = run_program(arguments, kToolTimeout, &result);
	if (status != Y_OK)
		return status;
	return result.exitCode == 0 ? Y_OK : status_from_udisks(result);
}

bool user_name_is_safe(const char* name)
{
	if (name == nullptr || name[0] == '\0' || name[0] == '.' || strlen(name) > 64)
		return false;
	return strchr(name, '/') == nullptr;
}

// Opens the base folder, making it (0755) when missing. It must be a real
// folder of ours that no one else may write: mount points are made in it.
int open_base_folder(const std::string& base, status_t* status)
{
	if (mkdir(base.c_str(), 0755) == 0)
		chmod(base.c_str(), 0755); // whatever the umask
	int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		*status = status_from_errno(errno);
		return -1;
	}
	struct stat st;
	if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
		close(fd);
		*status = Y_NOT_ALLOWED;
		return -1;
	}
	*status = Y_OK;
	return fd;
}

// Makes a new, empty mount point in the base folder, named after the volume
// or, when that is taken, "<name> <n>".
status_t make_mount_point(const std::string& folderName, std::string* path)
{
	std::string base = mount_base_folder();
	if (base.empty())
		return Y_NOT_ALLOWED;
	status_t status;
	int baseFd = open_base_folder(base, &status);
	if (baseFd < 0)
		return status;
	// Whoever asks, the folder's name is made fit for one: no controls, no
	// '/', cut on a character boundary to leave room for the number.
	std::string stem = folder_name_for(folderName);
	if (stem.empty())
		stem = "disk";
	status = Y_NAME_IN_USE;
	for (int attempt = 0; attempt < kMaxNameTries; attempt++) {
		std::string name = stem;
		if (attempt > 0) {
			std::string number = std::to_string(attempt);
			name = folder_name_for(stem, 255 - 1 - number.size());
			name.append(1, ' ').append(number);
		}
		if (mkdirat(baseFd, name.c_str(), 0755) == 0) {
			fchmodat(baseFd, name.c_str(), 0755, 0);
			*path = base + "/" + name;
			status = Y_OK;
			break;
		}
		if (errno != EEXIST) {
			status = status_from_errno(errno);
			break;
		}
	}
	close(baseFd);
	return status;
}

// The mount points this process made. Only those are removed again: an
// empty folder someone else mounts at (from fstab, say) must stay.
std::mutex sMadeLock;
std::set<std::string> sMadeMountPoints;

void remember_mount_point(const std::string& path)
{
	std::lock_guard<std::mutex> lock(sMadeLock);
	sMadeMountPoints.insert(path);
}

void remove_layer_mount_point(const std::string& path)
{
	std::lock_guard<std::mutex> lock(sMadeLock);
	if (sMadeMountPoints.count(path) == 0)
		return;
	// Only when empty and no longer a mount point; else it stays listed.
	if (rmdir(path.c_str()) == 0 || errno == ENOENT)
		sMadeMountPoints.erase(path);
}

// mount(2) through each driver for the type; the mount program (with its
// helpers for FUSE file systems) when the kernel has none of them.
status_t mount_as_root(const MountRequest& request, const std::string& target, bool readOnly)
{
	unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
	bool noDriver = true;
	int error = 0;
	for (const std::string& type : kernel_types_for(request.kernelType)) {
		if (mount(request.nodePath.c_str(), target.c_str(), type.c_str(), flags,
		          mount_data_for(type)) == 0)
			return Y_OK;
		error = errno;
		if (error != ENODEV) {
			noDriver = false;
			break;
		}
	}
	if (!noDriver) {
		// A medium that refuses writing mounts read-only.
		if (!readOnly && (error == EROFS || error == EACCES))
			return mount_as_root(request, target, true);
		return status_from_errno(error);
	}
	std::string mountProgram = find_system_program("mount");
	if (mountProgram.empty())
		return Y_UNSUPPORTED;
	std::string options = readOnly ? "nosuid,nodev,ro" : "nosuid,nodev";
	ProgramResult result;
	status_t status = run_program(
	    {mountProgram, "-t", request.kernelType, "-o", options, "--", request.nodePath, target},
	    kToolTimeout, &result);
	if (status != Y_OK)
		return status;
	// The kernel has no driver for it and no helper took it.
	return result.exitCode == 0 ? Y_OK : Y_UNSUPPORTED;
}

} // namespace

bool is_block_node(const std::string& nodePath, dev_t blockDevice)
{
	if (nodePath.compare(0, 5, "/dev/") != 0 || nodePath.find("/../") != std::string::npos ||
	    blockDevice == 0)
		return false;
	struct stat st;
	return lstat(nodePath.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == blockDevice;
}

std::string mount_base_folder()
{
	struct stat st;
	if (stat("/media", &st) != 0 || !S_ISDIR(st.st_mode))
		return "/mnt";
	char buffer[4096];
	struct passwd entry;
	struct passwd* found = nullptr;
	if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr ||
	    !user_name_is_safe(found->pw_name))
		return "/mnt";
	return std::string("/media/") + found->pw_name;
}

status_t mount_block_device(const MountRequest& request)
{
	if (!is_block_node(request.nodePath, request.blockDevice))
		return Y_DEV_NOT_READY;
	if (request.kernelType.empty())
		return Y_DEV_FORMAT_ERROR;
	bool readOnly = request.readOnly || is_read_only_type(request.kernelType);

	if (!running_as_root()) {
		std::vector<std::string> arguments = {"mount", "--no-user-interaction", "-b",
		                                      request.nodePath};
		if (readOnly) {
			arguments.push_back("-o");
			arguments.push_back("ro");
		}
		return run_udisks(arguments);
	}
	std::string target;
	status_t status = make_mount_point(request.folderName, &target);
	if (status != Y_OK)
		return status;
	status = mount_as_root(request, target, readOnly);
	if (status != Y_OK) {
		rmdir(target.c_str());
		return status;
	}
	remember_mount_point(target);
	return Y_OK;
}

status_t unmount_block_device(const std::string& nodePath, dev_t blockDevice,
                              const std::string& mountPoint, bool lazy)
{
	if (mountPoint.empty() || mountPoint[0] != '/')
		return Y_BAD_VALUE;
	if (running_as_root()) {
		if (umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW | (lazy ? MNT_DETACH : 0)) != 0)
			return status_from_errno(errno);
		remove_layer_mount_point(mountPoint);
		return Y_OK;
	}
	if (!is_block_node(nodePath, blockDevice))
		return Y_NOT_ALLOWED; // udisks knows devices only by their nodes
	std::vector<std::string> arguments = {"unmount", "--no-user-interaction", "-b", nodePath};
	if (lazy)
		arguments.push_back("--force");
	return run_udisks(arguments);
}

status_t eject_block_device(const EjectRequest& request)
{
	if (!is_block_node(request.nodePath, request.blockDevice))
		return Y_DEV_NOT_READY;
	int fd = open(request.nodePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
	int openError = fd < 0 ? errno : 0;
	if (request.loop) {
		if (fd >= 0) {
			int result = ioctl(fd, LOOP_CLR_FD, 0);
			int error = errno;
			close(fd);
			if (result == 0)
				return Y_OK;
			if (error != EPERM && error != EACCES)
				return status_from_errno(error);
		} else if (openError != EPERM && openError != EACCES) {
			return status_from_errno(openError);
		}
		return run_udisks({"loop-delete", "--no-user-interaction", "-b", request.nodePath});
	}

	if (fd >= 0) {
		int result = ioctl(fd, request.floppy ? FDEJECT : CDROMEJECT, 0);
		close(fd);
		if (result == 0)
			return Y_OK;
	}
	std::string eject = find_system_program("eject");
	if (!eject.empty()) {
		ProgramResult result;
		status_t status = run_program({eject, "--", request.nodePath}, kToolTimeout, &result);
		if (status == Y_OK && result.exitCode == 0)
			return Y_OK;
	}
	// A disk with no tray: powering it off is what taking it out means.
	if (!request.cdrom && !request.floppy)
		return run_udisks({"power-off", "--no-user-interaction", "-b", request.nodePath});
	if (fd < 0)
		return openError == EACCES || openError == EPERM ? Y_NOT_ALLOWED
		                                                 : status_from_errno(openError);
	return Y_UNSUPPORTED;
}

} // namespace YPrivate::DeviceMap
