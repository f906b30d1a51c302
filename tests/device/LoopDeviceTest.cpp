// Mounting, unmounting and ejecting for real, on loop devices made from image
// files. These need root and loop devices; elsewhere they are skipped.
#include "device/DeviceList.h"
#include "device/MountCalls.h"

#include "DeviceTestSupport.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DeviceTest;

namespace {

// Gives each test its own folder, device list and label. A LoopDevice local to a test is destroyed
// before these members, so the device is let go before the folder with its image is deleted.
class LoopDeviceTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// A skip in SetUp also keeps the test's body from running.
		std::string why = loop_devices_unavailable();
		if (!why.empty())
			GTEST_SKIP() << why;
		if (!has_tool("mkfs.ext4") || !kernel_mounts("ext4"))
			GTEST_SKIP() << "ext4 images cannot be made or mounted here";
		// Labels of their own, so that tests running side by side never
		// meet in the mount folder.
		fLabel = "orch-" + std::to_string(getpid());
	}

	std::string MakeExt4(const char* file, const std::string& label)
	{
		std::string image = fFolder.File(file);
		make_image(image, 16 << 20);
		// EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
		// that returns a value.
		EXPECT_TRUE(run_tool("mkfs.ext4", {"-q", "-L", label, image}));
		return image;
	}

	Device* FindDevice(const LoopDevice& loop)
	{
		// The list also holds the machine's own devices, so the test's device is picked out by its
		// map name.
		for (int32 i = 0; i < fList.CountDevices(); i++) {
			if (fList.DeviceAt(i)->Name() == loop.MapName())
				return fList.DeviceAt(i);
		}
		return nullptr;
	}

	// The device's one partition, after a rescan.
	Partition* WholeDisk(const LoopDevice& loop)
	{
		EXPECT_EQ(fList.RescanDevices(false), Y_OK);
		Device* device = FindDevice(loop);
		// Null stands for a device that is not listed as well as for one with a different layout,
		// so callers have to check before they use the result.
		if (device == nullptr || device->CountSessions() != 1 ||
		    device->SessionAt(0)->CountPartitions() != 1)
			return nullptr;
		return device->SessionAt(0)->PartitionAt(0);
	}

	std::string Base() const { return YPrivate::DeviceMap::mount_base_folder(); }

	ScratchFolder fFolder;
	DeviceList fList;
	std::string fLabel;
};

TEST_F(LoopDeviceTest, MountUnmountAndEjectAWholeDiskImage)
{
	std::string image = MakeExt4("disk.img", fLabel);
	LoopDevice loop(image);
	ASSERT_TRUE(loop.IsValid());
	Partition* partition = WholeDisk(loop);
	ASSERT_NE(partition, nullptr);
	// Fetched now because the device and its partition are used again after the eject, to see what
	// they report without a medium.
	Device* device = partition->GetDevice();
	EXPECT_STREQ(device->DisplayName(), "disk.img");
	EXPECT_TRUE(device->IsRemovable());
	EXPECT_TRUE(device->ReportsMedia());
	// 0 stands for the whole disk; partitions from a table are counted from 1.
	EXPECT_EQ(partition->Index(), 0);
	EXPECT_EQ(partition->Name(), loop.MapName());
	EXPECT_STREQ(partition->FileSystemShortName(), "ofs");
	EXPECT_EQ(partition->VolumeName(), fLabel);
	EXPECT_EQ(partition->MountPointName(), fLabel);
	EXPECT_TRUE(partition->Mountable());
	EXPECT_FALSE(partition->Mounted());

	ASSERT_EQ(partition->Mount(), Y_OK);
	std::string at = partition->MountedAt();
	EXPECT_EQ(at, Base() + "/" + fLabel);
	EXPECT_TRUE(partition->Mounted());
	EXPECT_TRUE(is_mounted_at(loop.Number(), at));
	EXPECT_EQ(partition->VolumeDeviceID(), volume_of(at));
	struct stat base;
	ASSERT_EQ(stat(Base().c_str(), &base), 0);
	EXPECT_EQ(base.st_mode & 0777, 0755u);
	// Mounting again changes nothing.
	EXPECT_EQ(partition->Mount(), Y_OK);
	EXPECT_EQ(partition->MountedAt(), at);
	// The folder a second mount would have got, since a name in use has " 1" added.
	EXPECT_FALSE(is_mounted_at(loop.Number(), at + " 1"));

	{
		// The inner block closes the file at its end. Left open, it would make the unmount below
		// fail with Y_BUSY.
		std::ofstream note(at + "/note.txt");
		note << "kept";
	}
	ASSERT_EQ(partition->Unmount(), Y_OK);
	EXPECT_FALSE(partition->Mounted());
	EXPECT_STREQ(partition->MountedAt(), "");
	EXPECT_EQ(partition->VolumeDeviceID(), -1);
	EXPECT_FALSE(is_mounted_at(loop.Number(), at));
	EXPECT_FALSE(folder_exists(at)); // the mount point it made is gone
	// There is nothing left to unmount, which is reported as an error rather than as success.
	EXPECT_EQ(partition->Unmount(), Y_BAD_VALUE);

	ASSERT_EQ(device->Eject(), Y_OK);
	// Ejecting already detached the image. Waiting here also makes loop forget its node, so its
	// destructor cannot touch a device that another test attached under the same number.
	EXPECT_TRUE(loop.WaitUntilDetached());
	EXPECT_FALSE(device->ReportsMedia());
	EXPECT_EQ(device->CountSessions(), 0);
	EXPECT_FALSE(partition->Mountable());
	// The status names the missing medium, although the partition object was mountable before the
	// eject.
	EXPECT_EQ(partition->Mount(), Y_DEV_NO_MEDIA);

	// What was written before the unmount is on the image.
	LoopDevice again(image);
	ASSERT_TRUE(again.IsValid());
	Partition* reread = WholeDisk(again);
	ASSERT_NE(reread, nullptr);
	ASSERT_EQ(reread->Mount(), Y_OK);
	std::ifstream note(std::string(reread->MountedAt()) + "/note.txt");
	std::string text;
	std::getline(note, text);
	EXPECT_EQ(text, "kept");
	// The reader has to be closed first, or its open file would keep the volume busy.
	note.close();
	EXPECT_EQ(reread->Unmount(), Y_OK);
}

TEST_F(LoopDeviceTest, BusyVolumesStayMountedAndIn)
{
	LoopDevice loop(MakeExt4("disk.img", fLabel));
	ASSERT_TRUE(loop.IsValid());
	Partition* partition = WholeDisk(loop);
	ASSERT_NE(partition, nullptr);
	ASSERT_EQ(partition->Mount(), Y_OK);
	std::string at = partition->MountedAt();

	// A file open on the volume is what makes it busy. The call is written ::open because the
	// variable of the same name hides the function.
	int open = ::open((at + "/busy").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	ASSERT_GE(open, 0);
	EXPECT_EQ(partition->Unmount(), Y_BUSY);
	EXPECT_TRUE(partition->Mounted());
	EXPECT_TRUE(is_mounted_at(loop.Number(), at));
	// Ejecting must not force its way past a busy volume: it fails and the medium stays in.
	EXPECT_EQ(partition->GetDevice()->Eject(), Y_BUSY);
	EXPECT_TRUE(partition->GetDevice()->ReportsMedia());
	// With the last user gone, the same two calls have to succeed, so the earlier refusals left
	// nothing stuck.
	close(open);

	EXPECT_EQ(partition->Unmount(), Y_OK);
	EXPECT_EQ(partition->GetDevice()->Eject(), Y_OK);
	EXPECT_TRUE(loop.WaitUntilDetached());
}

TEST_F(LoopDeviceTest, MountPointsAreNewFoldersInTheMountFolder)
{
	struct Case
	{
		const char* what;
		// The last two cases use the label without "orch-", that is, just the process number. An
		// ext4 label holds 16 bytes, and "../x/orch-" with a seven-digit number would take 17.
		std::string label;
		bool folderTaken;
		// With process number 1234, "../x/1234" becomes "_x_1234": the leading dots go and each
		// slash turns into an underscore, so the folder stays inside the base.
		std::string expectedFolder;
	} cases[] = {
	    {"a name in use", fLabel, true, fLabel + " 1"},
	    {"a label that climbs", "../x/" + fLabel.substr(5), false, "_x_" + fLabel.substr(5)},
	    {"a label with C1 controls", fLabel.substr(5) + "\xc2\x85-\xc2\x9b", false,
	     fLabel.substr(5) + "-"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string taken = Base() + "/" + c.label;
		if (c.folderTaken) {
			// The base folder may be left from an earlier mount, so finding it there is fine.
			ASSERT_EQ(mkdir(Base().c_str(), 0755) == 0 || errno == EEXIST, true);
			ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
			// The temporary stream is closed at the end of the statement. The file lets the test
			// see later that the folder was neither replaced nor emptied.
			std::ofstream(taken + "/mine") << "mine";
		}
		// Declared inside the loop so that it is detached at the end of the round, before the next
		// one writes disk.img anew.
		LoopDevice loop(MakeExt4("disk.img", c.label));
		ASSERT_TRUE(loop.IsValid());
		Partition* partition = WholeDisk(loop);
		ASSERT_NE(partition, nullptr);
		ASSERT_EQ(partition->Mount(), Y_OK);
		EXPECT_EQ(partition->MountedAt(), Base() + "/" + c.expectedFolder);
		EXPECT_EQ(partition->Unmount(), Y_OK);
		if (c.folderTaken) {
			// The folder that was there is left as it was.
			EXPECT_EQ(access((taken + "/mine").c_str(), F_OK), 0);
			// The file goes first, since rmdir takes empty folders only. The label is the same for
			// all tests of one process, so a folder left here would push later mounts to the name
			// with " 1".
			unlink((taken + "/mine").c_str());
			rmdir(taken.c_str());
		}
	}
}

TEST_F(LoopDeviceTest, MountsMadeByOthersAreTakenAsTheyAre)
{
	LoopDevice loop(MakeExt4("disk.img", fLabel));
	ASSERT_TRUE(loop.IsValid());
	// Scanned before the foreign mount below, so the partition still believes that it is not
	// mounted.
	Partition* partition = WholeDisk(loop);
	ASSERT_NE(partition, nullptr);
	ASSERT_FALSE(partition->Mounted());

	// Another program mounts it after our scan, at a folder of its own,
	// even one in the folder the layer mounts in.
	std::string point = Base() + "/" + fLabel + " theirs";
	ASSERT_TRUE(mkdir(Base().c_str(), 0755) == 0 || errno == EEXIST);
	ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
	ASSERT_TRUE(run_tool("mount", {"-t", "ext4", "--", loop.Node(), point}));
	// Mount has to notice the kernel's newer state: it succeeds by taking over the existing mount
	// point.
	EXPECT_EQ(partition->Mount(), Y_OK);
	EXPECT_EQ(partition->MountedAt(), point);
	EXPECT_FALSE(folder_exists(Base() + "/" + fLabel)); // not mounted a second time

	// Refreshing the list must lead to the same place as Mount did. The blank in the folder's name
	// also puts an octal escape into the kernel's table.
	fList.UpdateMountingInfo();
	EXPECT_EQ(partition->MountedAt(), point);
	EXPECT_EQ(partition->VolumeDeviceID(), volume_of(point));
	// The mount may be undone through the layer, even though another program made it.
	ASSERT_EQ(partition->Unmount(), Y_OK);
	EXPECT_FALSE(is_mounted_at(loop.Number(), point));
	EXPECT_TRUE(folder_exists(point)); // a folder it did not make stays
	// The test made this folder, so the test removes it.
	rmdir(point.c_str());
}

TEST_F(LoopDeviceTest, FileSystemWithoutADriverGivesAClearStatus)
{
	if (!has_tool("mkfs.vfat"))
		GTEST_SKIP() << "mkfs.vfat is not installed";
	std::string label = "V";
	// At most seven digits after the V make eight characters, within the 11 that a FAT label can
	// hold.
	label += std::to_string(getpid() % 10000000);
	std::string image = fFolder.File("fat.img");
	make_image(image, 16 << 20);
	ASSERT_TRUE(run_tool("mkfs.vfat", {"-n", label, image}));
	LoopDevice loop(image);
	ASSERT_TRUE(loop.IsValid());
	Partition* partition = WholeDisk(loop);
	ASSERT_NE(partition, nullptr);
	EXPECT_STREQ(partition->FileSystemShortName(), "vfat");
	EXPECT_TRUE(partition->Mountable());

	status_t status = partition->Mount();
	// Asked after Mount, because mounting can make the kernel load a file system module, which
	// then appears in its list.
	if (kernel_mounts("vfat")) {
		EXPECT_EQ(status, Y_OK);
		EXPECT_EQ(partition->Unmount(), Y_OK);
	} else {
		EXPECT_EQ(status, Y_UNSUPPORTED);
		EXPECT_FALSE(partition->Mounted());
		EXPECT_FALSE(folder_exists(Base() + "/" + label)); // no mount point left behind
	}
}

TEST_F(LoopDeviceTest, UsersWithoutPrivilegesAreRefusedClearly)
{
	LoopDevice loop(MakeExt4("disk.img", fLabel));
	ASSERT_TRUE(loop.IsValid());
	Partition* partition = WholeDisk(loop);
	ASSERT_NE(partition, nullptr);
	// Looked up before the fork, while the process still has its privileges.
	bool udisks = has_tool("udisksctl");

	// The child works on its own copy of the list, so what it tries leaves the parent's objects as
	// they were.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// The group goes first, since a process that has given up root may no longer change it.
		// Setting the real, effective and saved ids leaves no way back to root.
		if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
			_exit(10);
		status_t mounted = partition->Mount();
		status_t ejected = partition->GetDevice()->Eject();
		// The child answers through its exit code, as the parent would not see a gtest failure
		// here: 10 means privileges could not be dropped, 1 that something was allowed, 2 that the
		// status was wrong. _exit runs no destructors, which would detach the device and delete
		// the folder that the parent still uses.
		if (mounted == Y_OK || ejected == Y_OK || partition->Mounted())
			_exit(1);
		// Without udisks nothing may do it for the user; with it, the
		// system's policy answers.
		if (!udisks && (mounted != Y_NOT_ALLOWED || ejected != Y_NOT_ALLOWED))
			_exit(2);
		_exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	// A child killed by a signal has no exit code, so a crash is told apart from a refusal.
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	// The kernel's table is shared by both processes, so it would show a mount that the child had
	// made.
	EXPECT_FALSE(is_mounted_at(loop.Number(), Base() + "/" + fLabel));
	EXPECT_FALSE(folder_exists(Base() + "/" + fLabel));
}

TEST_F(LoopDeviceTest, NewDevicesAndChangedMediaAreSeen)
{
	DeviceScanParams removables;
	removables.checkRemovableOnly = true;
	// Sets the state to compare with. The loop device is attached after this, so it has to show up
	// as a change.
	ASSERT_EQ(fList.RescanDevices(false), Y_OK);

	std::string image = MakeExt4("changing.img", fLabel);
	std::string copy = fFolder.File("copy.img");
	// A byte for byte copy has the same size, which the kernel demands for a swap, and the same
	// label, so the contents cannot give the change away.
	ASSERT_TRUE(run_tool("cp", {"--", image, copy}));
	// Read-only, so that its image can be swapped as a medium is.
	LoopDevice loop(image, true);
	ASSERT_TRUE(loop.IsValid());
	// Saved now because MapName() loses its device part once WaitUntilDetached has cleared the
	// node.
	std::string name = loop.MapName();
	EXPECT_TRUE(fList.CheckDevicesChanged(&removables));
	fList.UpdateChangedDevices(&removables);
	Device* device = FindDevice(loop);
	ASSERT_NE(device, nullptr);
	Partition* partition = device->SessionAt(0)->PartitionAt(0);
	ASSERT_NE(partition, nullptr);
	// Kept as a value, so the comparison after the update does not need the old partition.
	int32 id = partition->UniqueID();

	ASSERT_EQ(partition->Mount(), Y_OK); // read-only media mount read-only
	EXPECT_NE(partition->Flags() & Y_PARTITION_READ_ONLY, 0u);
	std::string at = partition->MountedAt();
	ASSERT_TRUE(is_mounted_at(loop.Number(), at));

	// Another medium in the same drive.
	int fd = open(loop.Node().c_str(), O_RDONLY | O_CLOEXEC);
	int other = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	ASSERT_GE(other, 0);
	// Swaps the backing file under a device that stays attached and mounted, as when a medium is
	// changed without an unmount. The driver holds its own reference, so both descriptors can be
	// closed afterwards.
	ASSERT_EQ(ioctl(fd, LOOP_CHANGE_FD, other), 0);
	close(other);
	close(fd);

	EXPECT_TRUE(fList.CheckDevicesChanged(&removables));
	// Comes before the update, while the list still has the old partition and knows where it is
	// mounted.
	EXPECT_EQ(fList.UnmountDisappearedPartitions(&removables), Y_OK);
	EXPECT_FALSE(partition->Mounted());
	EXPECT_FALSE(is_mounted_at(loop.Number(), at));
	EXPECT_FALSE(folder_exists(at));
	fList.UpdateChangedDevices(&removables);
	device = FindDevice(loop);
	ASSERT_NE(device, nullptr);
	Partition* fresh = device->SessionAt(0)->PartitionAt(0);
	ASSERT_NE(fresh, nullptr);
	EXPECT_NE(fresh->UniqueID(), id); // another medium, another partition
	EXPECT_EQ(fresh->VolumeName(), fLabel);

	// Once the drive is let go, it is no longer listed (another test may
	// have taken its number for an image of its own meanwhile).
	ASSERT_EQ(device->Eject(), Y_OK);
	EXPECT_EQ(device->CountSessions(), 0);
	ASSERT_TRUE(loop.WaitUntilDetached());
	EXPECT_TRUE(fList.CheckDevicesChanged(&removables));
	fList.UpdateChangedDevices(&removables);
	for (int32 i = 0; i < fList.CountDevices(); i++) {
		// The same name may be listed again with someone else's image. Just an entry still showing
		// this test's own, the swapped-in copy.img, is wrong.
		if (fList.DeviceAt(i)->Name() == name) {
			EXPECT_STRNE(fList.DeviceAt(i)->DisplayName(), "copy.img");
		}
	}
}

TEST_F(LoopDeviceTest, PartitionedImage)
{
	constexpr uint64 kSectors = 65536; // 32 MiB
	std::string image = fFolder.File("gpt.img");
	make_image(image, kSectors * 512);
	// First and last sector both belong to a partition: 2048 to 34815 is 32768 sectors, exactly
	// the 16 MiB file system made below, and 34816 to 45055 is 5 MiB left as zeros.
	write_gpt(image, kSectors,
	          {{"0fc63daf-8483-4772-8e79-3d69d8477de4", 2048, 34815, "data"},
	           {"ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", 34816, 45055, "empty"}});
	// The tool writes straight into the image at 2048 * 512 = 1048576, where the first partition
	// begins, so no partition device is needed for it.
	ASSERT_TRUE(run_tool("mkfs.ext4", {"-q", "-L", fLabel, "-E",
	                                   "offset=" + std::to_string(2048 * 512), image, "16M"}));
	LoopDevice loop(image, false, true);
	ASSERT_TRUE(loop.IsValid());
	ASSERT_EQ(fList.RescanDevices(false), Y_OK);
	// WholeDisk would return null here, as it accepts a single partition only.
	Device* device = FindDevice(loop);
	ASSERT_NE(device, nullptr);
	ASSERT_EQ(device->CountSessions(), 1);
	Session* session = device->SessionAt(0);
	ASSERT_EQ(session->CountPartitions(), 2);
	Partition* data = session->PartitionAt(0);
	Partition* empty = session->PartitionAt(1);
	EXPECT_EQ(data->Index(), 1);
	EXPECT_EQ(std::string(data->Name()), "/dev/disk/" + loop.KernelName() + "/0_1");
	// The type comes from the GUID in the table and says nothing of the contents: the second
	// partition has a type too, but no known file system.
	EXPECT_STREQ(data->Type(), "Linux filesystem");
	EXPECT_EQ(data->VolumeName(), fLabel);
	EXPECT_STREQ(data->FileSystemShortName(), "ofs");
	EXPECT_EQ(data->Offset(), 2048 * 512);
	EXPECT_EQ(empty->Index(), 2);
	EXPECT_STREQ(empty->Type(), "Microsoft basic data");
	EXPECT_STREQ(empty->FileSystemShortName(), "unknown");
	EXPECT_FALSE(empty->Mountable());
	// Refused for its contents. A partition with a good file system but no device node gets
	// Y_DEV_NOT_READY instead, as checked below.
	EXPECT_EQ(empty->Mount(), Y_DEV_FORMAT_ERROR);

	struct stat node;
	// The kernel names partition nodes loop3p1, loop3p2 and so on; the first one shows whether it
	// read the table.
	bool kernelSplitIt = stat((loop.Node() + "p1").c_str(), &node) == 0;
	if (!kernelSplitIt) {
		// This kernel reads no partition tables: the partitions are listed
		// but have no device to mount.
		EXPECT_FALSE(data->Mountable());
		EXPECT_EQ(data->Mount(), Y_DEV_NOT_READY);
		return;
	}
	EXPECT_TRUE(data->Mountable());
	ASSERT_EQ(data->Mount(), Y_OK);
	EXPECT_EQ(data->VolumeDeviceID(), volume_of(data->MountedAt()));
	// One mounted partition is enough to hold the whole device in.
	EXPECT_EQ(device->Eject(), Y_BUSY);
	EXPECT_EQ(data->Unmount(), Y_OK);
}

} // namespace
