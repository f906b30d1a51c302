#include "StorageTestSupport.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using storage_test::make_folder;
using storage_test::write_file;

namespace {

// Generous: the CI machine may be loaded; a notice that comes ends the wait.
const auto kNoticeTimeout = std::chrono::seconds(10);

struct Inbox
{
	std::mutex lock;
	std::condition_variable changed;
	std::vector<YMessage> notices;
};

// A looper that keeps every node-monitor notice it gets.
class Collector : public YLooper
{
public:
	explicit Collector(std::shared_ptr<Inbox> inbox) : YLooper("notice collector"), fInbox(inbox) {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != Y_NODE_MONITOR) {
			YLooper::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> lock(fInbox->lock);
		fInbox->notices.push_back(*message);
		fInbox->changed.notify_all();
	}

private:
	std::shared_ptr<Inbox> fInbox;
};

int32 int32_of(const YMessage& message, const char* name)
{
	int32 value = -1;
	message.FindInt32(name, &value);
	return value;
}

int64 int64_of(const YMessage& message, const char* name)
{
	int64 value = -1;
	message.FindInt64(name, &value);
	return value;
}

std::string string_of(const YMessage& message, const char* name)
{
	const char* value = nullptr;
	return message.FindString(name, &value) == Y_OK ? value : "";
}

node_ref node_of(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
	return node_ref(static_cast<device_t>(st.st_dev), st.st_ino);
}

class Target
{
public:
	Target() : fInbox(std::make_shared<Inbox>()), fLooper(new Collector(fInbox))
	{
		fLooper->Run();
		fMessenger = YMessenger(fLooper);
	}

	~Target()
	{
		stop_watching(fMessenger);
		if (fLooper->Lock())
			fLooper->Quit();
	}

	const YMessenger& Messenger() const { return fMessenger; }

	// Waits for the first notice that matches, takes it out and gives it.
	YMessage WaitFor(const std::function<bool(const YMessage&)>& match)
	{
		std::unique_lock<std::mutex> lock(fInbox->lock);
		YMessage found(0);
		bool got = fInbox->changed.wait_for(lock, kNoticeTimeout, [&] {
			for (auto it = fInbox->notices.begin(); it != fInbox->notices.end(); ++it) {
				if (match(*it)) {
					found = *it;
					fInbox->notices.erase(it);
					return true;
				}
			}
			return false;
		});
		if (!got)
			ADD_FAILURE() << "no such notice came";
		return found;
	}

	YMessage WaitForOpcode(int32 opcode, inode_t node)
	{
		return WaitFor([&](const YMessage& message) {
			return int32_of(message, "opcode") == opcode &&
			       (node < 0 || int64_of(message, "node") == node);
		});
	}

	// The notices that came so far, taken out.
	std::vector<YMessage> Take()
	{
		std::lock_guard<std::mutex> lock(fInbox->lock);
		std::vector<YMessage> notices;
		notices.swap(fInbox->notices);
		return notices;
	}

private:
	std::shared_ptr<Inbox> fInbox;
	Collector* fLooper; // deletes itself when it quits
	YMessenger fMessenger;
};

class NodeMonitorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fRoot = make_folder();
		ASSERT_FALSE(fRoot.empty());
		// Make the registry know the folder, as the program's own reading would.
		ASSERT_EQ(YDirectory(fRoot.c_str()).InitCheck(), Y_OK);
	}

	std::string Folder(const char* name)
	{
		std::string path = fRoot + "/" + name;
		EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
		EXPECT_EQ(YDirectory(path.c_str()).InitCheck(), Y_OK);
		return path;
	}

	std::string fRoot;
};

TEST_F(NodeMonitorTest, EntriesCreatedAndRemovedInAWatchedFolder)
{
	Target target;
	std::string folder = Folder("watched");
	node_ref folderRef = node_of(folder);
	ASSERT_EQ(watch_node(&folderRef, Y_WATCH_DIRECTORY, target.Messenger()), Y_OK);

	write_file(folder + "/new file", "x");
	node_ref file = node_of(folder + "/new file");
	YMessage created = target.WaitForOpcode(Y_ENTRY_CREATED, file.node);
	EXPECT_EQ(int32_of(created, "device"), folderRef.device);
	EXPECT_EQ(int64_of(created, "directory"), folderRef.node);
	EXPECT_EQ(string_of(created, "name"), "new file");

	ASSERT_EQ(unlink((folder + "/new file").c_str()), 0);
	YMessage removed = target.WaitForOpcode(Y_ENTRY_REMOVED, file.node);
	EXPECT_EQ(int64_of(removed, "directory"), folderRef.node);
	EXPECT_EQ(string_of(removed, "name"), "new file");
}

TEST_F(NodeMonitorTest, MovesAcrossFoldersAreOneNotice)
{
	Target target;
	std::string from = Folder("from");
	std::string to = Folder("to");
	std::string away = Folder("away"); // watched by nobody
	node_ref fromRef = node_of(from), toRef = node_of(to), awayRef = node_of(away);
	ASSERT_EQ(watch_node(&fromRef, Y_WATCH_DIRECTORY, target.Messenger()), Y_OK);
	ASSERT_EQ(watch_node(&toRef, Y_WATCH_DIRECTORY, target.Messenger()), Y_OK);

	write_file(from + "/file", "x");
	node_ref file = node_of(from + "/file");
	target.WaitForOpcode(Y_ENTRY_CREATED, file.node);
	ASSERT_EQ(rename((from + "/file").c_str(), (to + "/renamed").c_str()), 0);
	YMessage moved = target.WaitForOpcode(Y_ENTRY_MOVED, file.node);
	EXPECT_EQ(int64_of(moved, "from directory"), fromRef.node);
	EXPECT_EQ(int64_of(moved, "to directory"), toRef.node);
	EXPECT_EQ(string_of(moved, "name"), "renamed");

	// A folder moved between watched folders is found at its new place.
	std::string sub = from + "/sub";
	ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
	node_ref subRef = node_of(sub);
	target.WaitForOpcode(Y_ENTRY_CREATED, subRef.node);
	ASSERT_EQ(rename(sub.c_str(), (to + "/sub moved").c_str()), 0);
	target.WaitForOpcode(Y_ENTRY_MOVED, subRef.node);
	YDirectory byRef(&subRef);
	ASSERT_EQ(byRef.InitCheck(), Y_OK);

	// A file watched by name that goes where no folder watch sees is
	// followed all the same.
	Target own;
	node_ref renamed = node_of(to + "/renamed");
	ASSERT_EQ(watch_node(&renamed, Y_WATCH_NAME, own.Messenger()), Y_OK);
	ASSERT_EQ(rename((to + "/renamed").c_str(), (away + "/far").c_str()), 0);
	YMessage far = own.WaitForOpcode(Y_ENTRY_MOVED, renamed.node);
	EXPECT_EQ(int64_of(far, "from directory"), toRef.node);
	EXPECT_EQ(int64_of(far, "to directory"), awayRef.node);
	EXPECT_EQ(string_of(far, "name"), "far");
	// The folder it left tells of it too.
	target.WaitForOpcode(Y_ENTRY_MOVED, renamed.node);
}

TEST_F(NodeMonitorTest, StatAndAttributeChanges)
{
	Target stat, attributes;
	std::string path = fRoot + "/file";
	write_file(path, "x");
	YNode node(path.c_str());
	node_ref ref;
	ASSERT_EQ(node.GetNodeRef(&ref), Y_OK);
	ASSERT_EQ(watch_node(&ref, Y_WATCH_STAT, stat.Messenger()), Y_OK);
	ASSERT_EQ(watch_node(&ref, Y_WATCH_ATTR, attributes.Messenger()), Y_OK);

	ASSERT_EQ(chmod(path.c_str(), 0600), 0);
	YMessage changed = stat.WaitForOpcode(Y_STAT_CHANGED, ref.node);
	EXPECT_EQ(int32_of(changed, "device"), ref.device);
	{
		int fd = open(path.c_str(), O_WRONLY | O_APPEND);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, "more", 4), 4);
		close(fd);
	}
	stat.WaitForOpcode(Y_STAT_CHANGED, ref.node);

	// The layer's own writes come with the attribute's name.
	ASSERT_EQ(node.WriteAttr("test:colour", Y_STRING_TYPE, 0, "red", 4), 4);
	YMessage written = attributes.WaitFor([&](const YMessage& message) {
		return int32_of(message, "opcode") == Y_ATTR_CHANGED && !string_of(message, "attr").empty();
	});
	EXPECT_EQ(string_of(written, "attr"), "test:colour");
	EXPECT_EQ(int64_of(written, "node"), ref.node);
	ASSERT_EQ(node.RemoveAttr("test:colour"), Y_OK);
	YMessage removed = attributes.WaitFor([&](const YMessage& message) {
		return int32_of(message, "opcode") == Y_ATTR_CHANGED && !string_of(message, "attr").empty();
	});
	EXPECT_EQ(string_of(removed, "attr"), "test:colour");

	// Another program's attribute on a node the layer never wrote: the notice
	// cannot name it.
	std::string other = fRoot + "/other";
	write_file(other, "x");
	ASSERT_EQ(YNode(other.c_str()).InitCheck(), Y_OK);
	node_ref otherRef = node_of(other);
	ASSERT_EQ(watch_node(&otherRef, Y_WATCH_ATTR, attributes.Messenger()), Y_OK);
	ASSERT_EQ(setxattr(other.c_str(), "user.other", "\0\0\0\0", 4, 0), 0);
	YMessage outside = attributes.WaitForOpcode(Y_ATTR_CHANGED, otherRef.node);
	EXPECT_EQ(string_of(outside, "attr"), "");
}

TEST_F(NodeMonitorTest, ANodeWatchedByItselfTellsOfItsRemoval)
{
	Target target;
	std::string path = fRoot + "/doomed";
	write_file(path, "x");
	YNode node(path.c_str()); // known to the layer, so it can be found by its node_ref
	node_ref ref = node_of(path);
	ASSERT_EQ(watch_node(&ref, Y_WATCH_NAME | Y_WATCH_STAT, target.Messenger()), Y_OK);
	ASSERT_EQ(unlink(path.c_str()), 0);
	YMessage removed = target.WaitForOpcode(Y_ENTRY_REMOVED, ref.node);
	EXPECT_EQ(string_of(removed, "name"), "doomed");
	EXPECT_EQ(int64_of(removed, "directory"), node_of(fRoot).node);
}

TEST_F(NodeMonitorTest, AFolderWatchedByItselfIsFollowedAndToldOfItsRemoval)
{
	Target target;
	std::string folder = Folder("folder");
	std::string away = Folder("away");
	node_ref ref = node_of(folder);
	ASSERT_EQ(watch_node(&ref, Y_WATCH_NAME, target.Messenger()), Y_OK);
	ASSERT_EQ(rename(folder.c_str(), (away + "/renamed").c_str()), 0);
	YMessage moved = target.WaitForOpcode(Y_ENTRY_MOVED, ref.node);
	EXPECT_EQ(int64_of(moved, "from directory"), node_of(fRoot).node);
	EXPECT_EQ(int64_of(moved, "to directory"), node_of(away).node);
	EXPECT_EQ(string_of(moved, "name"), "renamed");
	ASSERT_EQ(rmdir((away + "/renamed").c_str()), 0);
	YMessage removed = target.WaitForOpcode(Y_ENTRY_REMOVED, ref.node);
	EXPECT_EQ(int64_of(removed, "directory"), node_of(away).node);
	EXPECT_EQ(string_of(removed, "name"), "renamed");
}

TEST_F(NodeMonitorTest, WatchesAreCountedAndLimited)
{
	Target target;
	std::vector<node_ref> files;
	for (int i = 0; i < 4; i++) {
		std::string path = fRoot + "/file" + std::to_string(i);
		write_file(path, "");
		ASSERT_EQ(YNode(path.c_str()).InitCheck(), Y_OK);
		files.push_back(node_of(path));
	}
	ASSERT_EQ(set_node_monitor_limit(3), Y_OK);
	EXPECT_EQ(node_monitor_limit(), 3);
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(watch_node(&files[i], Y_WATCH_STAT, target.Messenger()), Y_OK);
	EXPECT_EQ(static_cast<uint32>(watch_node(&files[3], Y_WATCH_STAT, target.Messenger())),
	          0x80000000u);
	// Watching a watched node again takes no more room.
	ASSERT_EQ(watch_node(&files[0], Y_WATCH_STAT, target.Messenger()), Y_OK);
	// The program raises the limit by 512 and tries once more.
	ASSERT_EQ(set_node_monitor_limit(node_monitor_limit() + 512), Y_OK);
	ASSERT_EQ(watch_node(&files[3], Y_WATCH_STAT, target.Messenger()), Y_OK);

	// Two watches of file 0, one stop: it is still watched.
	ASSERT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_OK);
	ASSERT_EQ(chmod((fRoot + "/file0").c_str(), 0600), 0);
	target.WaitForOpcode(Y_STAT_CHANGED, files[0].node);
	// The second stop ends it: a change of file 0 brings nothing, as a change
	// of file 1 made after it shows (notices keep their order).
	ASSERT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_OK);
	EXPECT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_BAD_VALUE);
	target.Take();
	ASSERT_EQ(chmod((fRoot + "/file0").c_str(), 0640), 0);
	ASSERT_EQ(chmod((fRoot + "/file1").c_str(), 0640), 0);
	target.WaitForOpcode(Y_STAT_CHANGED, files[1].node);
	for (const YMessage& notice : target.Take())
		EXPECT_NE(int64_of(notice, "node"), files[0].node);

	ASSERT_EQ(stop_watching(target.Messenger()), Y_OK);
	EXPECT_EQ(watch_node(&files[1], Y_STOP_WATCHING, target.Messenger()), Y_BAD_VALUE);
	node_ref missing(files[0].device, 999999999);
	EXPECT_EQ(watch_node(&missing, Y_WATCH_STAT, target.Messenger()), Y_ENTRY_NOT_FOUND);
}

TEST_F(NodeMonitorTest, MountsAndUnmounts)
{
	if (!storage_test::is_root())
		GTEST_SKIP() << "mounting a tmpfs takes root";
	Target target;
	ASSERT_EQ(watch_node(nullptr, Y_WATCH_MOUNT, target.Messenger()), Y_OK);
	std::string point = Folder("mount point");
	node_ref before = node_of(point);
	if (storage_test::run({"/bin/mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", point}) != 0)
		GTEST_SKIP() << "mount refused a tmpfs here";
	// Unmounted however the test ends.
	struct Unmount
	{
		std::string point;
		bool done = false;
		~Unmount()
		{
			if (!done)
				storage_test::run({"/bin/umount", point});
		}
	} unmount{point};
	node_ref mounted = node_of(point);
	// Other tests mount and unmount at the same time: wait for this mount's notices.
	YMessage notice = target.WaitFor([&](const YMessage& message) {
		return int32_of(message, "opcode") == Y_DEVICE_MOUNTED &&
		       int32_of(message, "new device") == mounted.device;
	});
	EXPECT_EQ(int32_of(notice, "new device"), mounted.device);
	EXPECT_EQ(int32_of(notice, "device"), before.device);
	EXPECT_EQ(int64_of(notice, "directory"), before.node);
	ASSERT_EQ(storage_test::run({"/bin/umount", point}), 0);
	unmount.done = true;
	YMessage gone = target.WaitFor([&](const YMessage& message) {
		return int32_of(message, "opcode") == Y_DEVICE_UNMOUNTED &&
		       int32_of(message, "device") == mounted.device;
	});
	EXPECT_EQ(int32_of(gone, "device"), mounted.device);
}

} // namespace
