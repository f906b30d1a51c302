/*
 * Exercises the node monitor against real files: a test sets watches for a Target, changes the
 * disk through system calls or the storage layer, and waits for the notices. They arrive on a
 * looper's own thread, which stores them in an Inbox shared with the test thread under one lock.
 * The Inbox keeps the raw notices, which waiting takes out, and a view of each folder built up
 * from them, which can be compared with the disk. Later tests stall a looper or flood the kernel's
 * queue, and then check that the view still comes to match.
 */
#include "StorageTestSupport.h"
#include "Wait.h"

#include "ProcessResources.h"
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using process_resources::kernel_watches;
using process_resources::open_descriptors;
using storage_test::make_folder;
using storage_test::write_file;

namespace {

// The tests' one patience; a notice that comes ends the wait.
const auto kNoticeTimeout = std::chrono::microseconds(test_wait::kPatience);
// For thousands of notices to come, on a loaded machine with sanitizers.
const auto kViewTimeout = 2 * kNoticeTimeout;

// A folder's entries by name.
typedef std::map<std::string, inode_t> Listing;

// The status of the find is dropped, so a caller sees just a value; -1 is what it starts from.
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

// A missing field and an empty string both come back as "", so the tests can ask for a notice
// without a name by checking for an empty result.
std::string string_of(const YMessage& message, const char* name)
{
	const char* value = nullptr;
	return message.FindString(name, &value) == Y_OK ? value : "";
}

// Shared by the looper thread, which fills it, and the test thread, which reads it. Both sides
// hold it through a shared_ptr, so it lasts until the later of the two lets go.
struct Inbox
{
	// Guards notices, view and open; both conditions are waited on with it.
	std::mutex lock;
	std::condition_variable changed;
	std::vector<YMessage> notices;
	// The folders' entries as the notices tell them, by folder.
	std::map<inode_t, Listing> view;
	// Closed, the looper holds on to the notice it handles, as a window
	// busy elsewhere would.
	bool open = true;
	std::condition_variable opened;

	// Brings the view up to date with one notice; the caller holds the lock. Opcodes other than
	// the three below leave the view as it was.
	void Apply(const YMessage& notice)
	{
		std::string name = string_of(notice, "name");
		inode_t node = int64_of(notice, "node");
		switch (int32_of(notice, "opcode")) {
		case Y_ENTRY_CREATED:
			// Assigning makes a repeated creation harmless: the same name and node are just
			// written again.
			view[int64_of(notice, "directory")][name] = node;
			break;
		case Y_ENTRY_REMOVED: {
			Listing& folder = view[int64_of(notice, "directory")];
			auto entry = folder.find(name);
			// The node must match as well as the name. If "a" was node 5 and the view already has
			// "a" as node 7, a late removal of node 5 must leave the new entry alone.
			if (entry != folder.end() && entry->second == node)
				folder.erase(entry);
			break;
		}
		case Y_ENTRY_MOVED: {
			Listing& from = view[int64_of(notice, "from directory")];
			// The notice is read for the new name alone, so the old entry is searched for by node.
			// It has to go before the new one is added: in a rename from "w" to "a" within one
			// folder, both would carry the same node, and the search would meet "a" first and
			// erase it.
			for (auto entry = from.begin(); entry != from.end(); ++entry) {
				if (entry->second == node) {
					from.erase(entry);
					break;
				}
			}
			view[int64_of(notice, "to directory")][name] = node;
			break;
		}
		}
	}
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
		std::unique_lock<std::mutex> lock(fInbox->lock);
		// Waiting gives up the lock, so the test can still look at the view or call Release while
		// this thread is parked. The looper handles nothing else meanwhile, and further notices
		// pile up behind this one.
		fInbox->opened.wait(lock, [this] { return fInbox->open; });
		fInbox->notices.push_back(*message);
		// The list and the view change under the same hold of the lock, so a woken waiter finds
		// both in step.
		fInbox->Apply(*message);
		fInbox->changed.notify_all();
	}

private:
	std::shared_ptr<Inbox> fInbox;
};

// Uses lstat, so a symbolic link gives its own node rather than its target's.
node_ref node_of(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
	return node_ref(static_cast<device_t>(st.st_dev), st.st_ino);
}

// What the folder holds, read without the layer.
Listing listing_of(const std::string& folder)
{
	// The iterator leaves out "." and "..", so the result has the same shape as a view built from
	// notices. Comparing inodes along with names tells a replaced file from the one before it.
	Listing entries;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		entries[entry.path().filename()] = node_of(entry.path()).node;
	return entries;
}

void make_files(const std::string& folder, const std::string& prefix, int count)
{
	// Names run from 0 to count - 1: prefix "w" with 200 gives w0 to w199. A failed assertion
	// leaves this helper but does not stop the calling test.
	for (int i = 0; i < count; i++) {
		int fd = open((folder + "/" + prefix + std::to_string(i)).c_str(),
		              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
	}
}

// One receiver of notices: a running Collector, the messenger that watches are set with, and the
// Inbox the test reads. Tests use several of these to see who is told what.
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
		// The order matters. A looper parked in MessageReceived cannot get on to quitting, so it
		// is let go first; then the watches end while the messenger still has a looper behind it.
		Release();
		stop_watching(fMessenger);
		// Quit wants the looper locked by its caller. The pointer is not to be used after it.
		if (fLooper->Lock())
			fLooper->Quit();
	}

	const YMessenger& Messenger() const { return fMessenger; }

	// Holds the looper in the next notice it handles, until Release.
	void Hold()
	{
		// A notice already past the gate is finished first, because its handler has this lock.
		// Nothing stops until another notice arrives.
		std::lock_guard<std::mutex> lock(fInbox->lock);
		fInbox->open = false;
	}

	void Release()
	{
		std::lock_guard<std::mutex> lock(fInbox->lock);
		fInbox->open = true;
		fInbox->opened.notify_all();
	}

	// Starts the view of a folder from what is there.
	void StartFrom(inode_t folder, const Listing& entries)
	{
		// Call this before setting the watch, with the folder left unchanged in between. Later on,
		// it would overwrite what notices had already added to the view.
		std::lock_guard<std::mutex> lock(fInbox->lock);
		fInbox->view[folder] = entries;
	}

	Listing View(inode_t folder)
	{
		// Gives a copy, so the caller can compare it without the lock. A folder not heard of yet
		// comes back as an empty listing.
		std::lock_guard<std::mutex> lock(fInbox->lock);
		return fInbox->view[folder];
	}

	// Waits until the notices tell the folder's entries as they are.
	void WaitForView(inode_t folder, const Listing& entries)
	{
		std::unique_lock<std::mutex> lock(fInbox->lock);
		// The condition is tested before any waiting, so a view that already matches returns at
		// once. A match holds for that moment alone; a wrong notice could still follow, which is
		// why some tests make one more change and wait again.
		if (!fInbox->changed.wait_for(lock, kViewTimeout,
		                              [&] { return fInbox->view[folder] == entries; }))
			ADD_FAILURE() << "the notices tell " << fInbox->view[folder].size()
			              << " entries, the folder holds " << entries.size();
	}

	// Waits for the first notice that matches, takes it out and gives it.
	YMessage WaitFor(const std::function<bool(const YMessage&)>& match)
	{
		std::unique_lock<std::mutex> lock(fInbox->lock);
		// What a timed-out wait hands back. The test goes on after the failure, so its checks on
		// the fields then run against this empty message.
		YMessage found(0);
		bool got = fInbox->changed.wait_for(lock, kNoticeTimeout, [&] {
			// Each wake-up searches the whole list from the oldest notice, so one that came before
			// the call counts too. Those that do not match stay for later waits, which lets a test
			// ask for notices in another order than they came.
			for (auto it = fInbox->notices.begin(); it != fInbox->notices.end(); ++it) {
				if (match(*it)) {
					// Copied before the erase destroys it. Taking it out means that a second wait
					// for the same thing needs a second notice.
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
			// A negative node matches a notice about any node.
			return int32_of(message, "opcode") == opcode &&
			       (node < 0 || int64_of(message, "node") == node);
		});
	}

	// The notices that came so far, taken out.
	std::vector<YMessage> Take()
	{
		// Empties the list but leaves the view, which must go on from everything told so far.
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

// Gives each test its own root folder. A fatal failure in SetUp keeps the test body from running.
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
		// Opening the folder makes its node known to the layer, which watch_node needs to find it
		// from a bare node_ref. These are EXPECTs because an ASSERT cannot be used in a function
		// that returns a value.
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
	// Noted while the file exists: after the unlink there is no path left to ask, and the removal
	// is recognised by this inode.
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
	// The creation is awaited before the rename, so the monitor has already told of the file under
	// its old name and the move stands as a notice of its own.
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
	// Opened by node_ref alone, with no path given; the old path no longer exists at this point.
	YDirectory byRef(&subRef);
	ASSERT_EQ(byRef.InitCheck(), Y_OK);

	// A file watched by name that goes where no folder watch sees is
	// followed all the same.
	Target own;
	// Same inode as before, under its new path. The second target watches just this node, so what
	// it hears cannot come from the folder watches.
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
	// One target for each kind of watch keeps stat notices and attribute notices from mixing.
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
	// A nameless attribute notice is passed over and left in the inbox; the wait goes on until one
	// carries a name.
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
	// The folder around the file is not watched here, so the notice has to come from the file's
	// own watch, and still tell the folder and the name.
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
	// The removal must be reported with the folder and name the move led to, not those at the time
	// of the watch. That works only if the monitor kept up with the rename.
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
	// Room for three of the four files, so the loop below fills it exactly and the fourth watch is
	// refused.
	ASSERT_EQ(set_node_monitor_limit(3), Y_OK);
	EXPECT_EQ(node_monitor_limit(), 3);
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(watch_node(&files[i], Y_WATCH_STAT, target.Messenger()), Y_OK);
	// Compared as unsigned, since the constant is too large for a signed 32-bit status.
	EXPECT_EQ(static_cast<uint32>(watch_node(&files[3], Y_WATCH_STAT, target.Messenger())),
	          0x80000000u);
	// Watching a watched node again takes no more room.
	ASSERT_EQ(watch_node(&files[0], Y_WATCH_STAT, target.Messenger()), Y_OK);
	// The program raises the limit by 512 and tries once more.
	ASSERT_EQ(set_node_monitor_limit(node_monitor_limit() + 512), Y_OK);
	// The limit is now 3 + 512 = 515, and the watch refused above is accepted.
	ASSERT_EQ(watch_node(&files[3], Y_WATCH_STAT, target.Messenger()), Y_OK);

	// Two watches of file 0, one stop: it is still watched.
	ASSERT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_OK);
	ASSERT_EQ(chmod((fRoot + "/file0").c_str(), 0600), 0);
	target.WaitForOpcode(Y_STAT_CHANGED, files[0].node);
	// The second stop ends it: a change of file 0 brings nothing, as a change
	// of file 1 made after it shows (notices keep their order).
	ASSERT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_OK);
	// The count is back at zero, so a third stop finds nothing to end.
	EXPECT_EQ(watch_node(&files[0], Y_STOP_WATCHING, target.Messenger()), Y_BAD_VALUE);
	// Clears out what came while file 0 was still watched; otherwise the loop below would take an
	// old notice for a new one.
	target.Take();
	ASSERT_EQ(chmod((fRoot + "/file0").c_str(), 0640), 0);
	ASSERT_EQ(chmod((fRoot + "/file1").c_str(), 0640), 0);
	target.WaitForOpcode(Y_STAT_CHANGED, files[1].node);
	for (const YMessage& notice : target.Take())
		EXPECT_NE(int64_of(notice, "node"), files[0].node);

	// Drops the target's remaining watches in one call, so stopping file 1 by itself afterwards is
	// an error.
	ASSERT_EQ(stop_watching(target.Messenger()), Y_OK);
	EXPECT_EQ(watch_node(&files[1], Y_STOP_WATCHING, target.Messenger()), Y_BAD_VALUE);
	node_ref missing(files[0].device, 999999999);
	EXPECT_EQ(watch_node(&missing, Y_WATCH_STAT, target.Messenger()), Y_ENTRY_NOT_FOUND);
}

TEST_F(NodeMonitorTest, EntriesOfAWatchedFolderRideOnItsWatch)
{
	// A folder window: each entry watched as a reading thread meets it in the
	// folder's dirents, and the folder itself.
	Target window;
	const int kEntries = 10000;
	std::string folder = Folder("many");
	make_files(folder, "entry ", kEntries);
	std::string away = Folder("away"); // known to the layer, watched by nobody
	node_ref folderRef = node_of(folder), awayRef = node_of(away);
	// Every entry counts against the limit even though no kernel watch is spent on it, so room for
	// 10000 more is added to the limit in force.
	ASSERT_EQ(set_node_monitor_limit(node_monitor_limit() + kEntries), Y_OK);
	// Both counts are taken after the folders exist and before the first watch, so any difference
	// comes from the watches.
	int descriptors = open_descriptors();
	int watches = kernel_watches();
	{
		YDirectory directory(folder.c_str());
		ASSERT_EQ(directory.InitCheck(), Y_OK);
		// Aligned because the bytes are handed over as dirent records.
		alignas(8) char buffer[8192];
		int watched = 0;
		int32 count;
		while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer),
		                                         sizeof(buffer))) > 0) {
			// Here i counts records while at is a byte offset. Records vary in length, so each
			// one's d_reclen leads to the next: after a first record of 32 bytes, the second
			// starts at 32.
			for (int32 i = 0, at = 0; i < count; i++) {
				dirent entry;
				memcpy(&entry, buffer + at, sizeof(entry));
				node_ref node(entry.d_dev, entry.d_ino);
				ASSERT_EQ(watch_node(&node, Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR,
				                     window.Messenger()),
				          Y_OK);
				watched++;
				at += entry.d_reclen;
			}
		}
		// Also shows that "." and ".." were not handed out, which would have made 10002.
		EXPECT_EQ(watched, kEntries);
	}
	ASSERT_EQ(watch_node(&folderRef, Y_WATCH_ALL, window.Messenger()), Y_OK);
	// The folder's one kernel watch serves its entries and itself.
	EXPECT_EQ(open_descriptors(), descriptors);
	// 10001 calls to watch_node, one more kernel watch.
	EXPECT_EQ(kernel_watches(), watches + 1);

	// Every notice still comes for such an entry.
	auto is = [](int32 opcode, const node_ref& node) {
		// Captures copies, because the returned predicate is used after the call that made it has
		// ended.
		return [=](const YMessage& notice) {
			return int32_of(notice, "opcode") == opcode && int64_of(notice, "node") == node.node;
		};
	};
	// One kind of change and the test for its notice. The node is passed to the test separately,
	// since the path may no longer lead to it after the change.
	struct Case
	{
		const char* what;
		std::function<void(const std::string& path)> change;
		std::function<bool(const YMessage& notice, const node_ref& node)> told;
	};
	const Case cases[] = {
	    {"chmod", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_STAT_CHANGED, node)(notice);
	     }},
	    {"content written", [](const std::string& path) { write_file(path, "new content"); },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_STAT_CHANGED, node)(notice);
	     }},
	    {"attribute written",
	     [](const std::string& path) {
		     ASSERT_EQ(YNode(path.c_str()).WriteAttr("test:colour", Y_STRING_TYPE, 0, "red", 4), 4);
	     },
	     [&](const YMessage& notice, const node_ref& node) {
		     // The write went through the layer, so the notice must name the attribute; in the
		     // next case it went round the layer and the name must be empty.
		     return is(Y_ATTR_CHANGED, node)(notice) && string_of(notice, "attr") == "test:colour";
	     }},
	    {"attribute written by another program",
	     [](const std::string& path) {
		     ASSERT_EQ(setxattr(path.c_str(), "user.other", "\0\0\0\0", 4, 0), 0);
	     },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_ATTR_CHANGED, node)(notice) && string_of(notice, "attr").empty();
	     }},
	    {"renamed",
	     [&](const std::string& path) {
		     ASSERT_EQ(rename(path.c_str(), (folder + "/renamed").c_str()), 0);
	     },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_ENTRY_MOVED, node)(notice) &&
		            int64_of(notice, "from directory") == folderRef.node &&
		            int64_of(notice, "to directory") == folderRef.node &&
		            string_of(notice, "name") == "renamed";
	     }},
	    {"moved out",
	     [&](const std::string& path) {
		     ASSERT_EQ(rename(path.c_str(), (away + "/out").c_str()), 0);
	     },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_ENTRY_MOVED, node)(notice) &&
		            int64_of(notice, "from directory") == folderRef.node &&
		            int64_of(notice, "to directory") == awayRef.node &&
		            string_of(notice, "name") == "out";
	     }},
	    {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); },
	     [&](const YMessage& notice, const node_ref& node) {
		     return is(Y_ENTRY_REMOVED, node)(notice) &&
		            int64_of(notice, "directory") == folderRef.node;
	     }},
	};
	// Each case uses up an entry of its own, "entry 0" to "entry 6", so that a rename or removal
	// cannot disturb the case after it.
	int next = 0;
	for (const Case& one : cases) {
		SCOPED_TRACE(one.what);
		std::string path = folder + "/entry " + std::to_string(next++);
		node_ref node = node_of(path);
		// An assertion that fails inside the change leaves just that lambda; the wait below then
		// runs out of time and fails as well.
		one.change(path);
		window.WaitFor([&](const YMessage& notice) { return one.told(notice, node); });
	}

	// Followed where it went, the entry moved out is told of when it comes back.
	node_ref out = node_of(away + "/out");
	ASSERT_EQ(rename((away + "/out").c_str(), (folder + "/back").c_str()), 0);
	YMessage back = window.WaitFor([&](const YMessage& notice) {
		return is(Y_ENTRY_MOVED, out)(notice) && int64_of(notice, "to directory") == folderRef.node;
	});
	EXPECT_EQ(int64_of(back, "from directory"), awayRef.node);
	EXPECT_EQ(string_of(back, "name"), "back");
	ASSERT_EQ(chmod((folder + "/back").c_str(), 0600), 0);
	// Back in the folder, its stat watch still works as it did before the move.
	window.WaitFor(is(Y_STAT_CHANGED, out));
}

TEST_F(NodeMonitorTest, AStuckTargetHoldsUpNoOther)
{
	Target stuck, healthy;
	std::string folder = Folder("busy");
	node_ref folderRef = node_of(folder);
	write_file(folder + "/watched", "x");
	// Watched by both targets for stat changes. Being in the folder before the listing is read, it
	// is part of the starting view too.
	node_ref watched = node_of(folder + "/watched");
	for (Target* target : {&stuck, &healthy}) {
		target->StartFrom(folderRef.node, listing_of(folder));
		ASSERT_EQ(watch_node(&folderRef, Y_WATCH_DIRECTORY, target->Messenger()), Y_OK);
	}
	for (Target* target : {&stuck, &healthy})
		ASSERT_EQ(watch_node(&watched, Y_WATCH_STAT, target->Messenger()), Y_OK);

	// Far more notices than the stuck target's queue takes, or the monitor
	// holds for it.
	stuck.Hold();
	const int kFiles = 6000;
	make_files(folder, "f", kFiles);
	// Works in threes: f0 is removed, f1 becomes g1, f2 stays, then f3 and so on. Of 6000 files
	// 2000 go and 2000 change name, which makes about 10000 changes and leaves 4000 files besides
	// "watched".
	for (int i = 0; i < kFiles; i += 3) {
		std::string path = folder + "/f" + std::to_string(i);
		ASSERT_EQ(unlink(path.c_str()), 0);
		ASSERT_EQ(rename((folder + "/f" + std::to_string(i + 1)).c_str(),
		                 (folder + "/g" + std::to_string(i + 1)).c_str()),
		          0);
	}
	// Read once the last change is done, so it is the final state both targets must arrive at.
	Listing disk = listing_of(folder);
	healthy.WaitForView(folderRef.node, disk);
	// Checked while the looper is still held. Were the views equal here, the rest would prove
	// nothing about catching up.
	EXPECT_NE(stuck.View(folderRef.node), disk) << "the stuck target was told everything";
	// Made while one target is stuck, so its stat notice must also be delivered after the release.
	ASSERT_EQ(chmod((folder + "/watched").c_str(), 0600), 0);
	healthy.WaitForOpcode(Y_STAT_CHANGED, watched.node);

	// Once it takes notices again, it learns what it missed.
	stuck.Release();
	stuck.WaitForView(folderRef.node, disk);
	stuck.WaitForOpcode(Y_STAT_CHANGED, watched.node);
	// Nothing wrong comes after: a last change is the barrier.
	write_file(folder + "/last", "");
	disk = listing_of(folder);
	stuck.WaitForView(folderRef.node, disk);
	healthy.WaitForView(folderRef.node, disk);
}

TEST_F(NodeMonitorTest, AKernelQueueOverflowIsMadeGood)
{
	Target live, stuck;
	const int kFolders = 4;
	// Per folder: 2000 files that come and go, and 200 that stay in place for their mode to be
	// changed.
	constexpr int kFiles = 2000, kWatched = 200;
	std::vector<std::string> folders;
	std::vector<node_ref> refs;
	std::vector<std::vector<int>> watched(kFolders);
	for (int i = 0; i < kFolders; i++) {
		folders.push_back(Folder(("storm " + std::to_string(i)).c_str()));
		refs.push_back(node_of(folders.back()));
		make_files(folders.back(), "w", kWatched);
		// Both targets follow the folders' entries, but the stat watches below belong to the live
		// one alone.
		for (Target* target : {&live, &stuck}) {
			target->StartFrom(refs.back().node, listing_of(folders.back()));
			ASSERT_EQ(watch_node(&refs.back(), Y_WATCH_DIRECTORY, target->Messenger()), Y_OK);
		}
		for (int j = 0; j < kWatched; j++) {
			std::string path = folders.back() + "/w" + std::to_string(j);
			node_ref node = node_of(path);
			ASSERT_EQ(watch_node(&node, Y_WATCH_STAT, live.Messenger()), Y_OK);
			// Kept open so the threads can call fchmod on a descriptor, which spares the kernel a
			// path lookup for each change.
			watched[i].push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
			ASSERT_GE(watched[i].back(), 0);
		}
	}
	// Nothing changes this one: only making good an overflow tells of it.
	std::string quiet = fRoot + "/quiet";
	write_file(quiet, "");
	node_ref quietRef = node_of(quiet);
	// Its folder is not watched and no thread touches it, so a stat notice for it can come only
	// from the monitor's recovery.
	ASSERT_EQ(watch_node(&quietRef, Y_WATCH_STAT, live.Messenger()), Y_OK);

	// Far more events than the kernel queues (16384 by default), faster than
	// any reader takes them (a change of mode costs the kernel less than its
	// notice costs the monitor), while entries come and go and one target
	// does not read.
	stuck.Hold();
	std::vector<std::thread> threads;
	// Counts the threads still making files. Those changing modes run until it reaches zero, so
	// the flood lasts as long as the entries change.
	std::atomic<int> making(kFolders);
	for (int i = 0; i < kFolders; i++) {
		// The folder is copied into the thread because i moves on; the counter is shared by
		// reference and outlives the threads, which are joined below.
		threads.emplace_back([&making, folder = folders[i]] {
			make_files(folder, "n", kFiles);
			for (int j = 0; j < kFiles; j += 2) {
				unlink((folder + "/n" + std::to_string(j)).c_str());
				// In every ten names, n0, n2, n4, n6 and n8 are removed, n1 and n5 become m1 and
				// m5, and n3, n7 and n9 stay. Each folder so ends with 1000 of its 2000 new files,
				// 400 of them renamed.
				if (j % 10 == 0 || j % 10 == 4)
					rename((folder + "/n" + std::to_string(j + 1)).c_str(),
					       (folder + "/m" + std::to_string(j + 1)).c_str());
			}
			making--;
		});
		threads.emplace_back([&making, fds = watched[i]] {
			// At least 50 rounds over 200 files in 4 folders, or 40000 mode changes, well above
			// the queue size named above.
			for (int round = 0; round < 50 || making > 0; round++) {
				for (int fd : fds)
					fchmod(fd, round % 2 == 0 ? 0600 : 0644);
			}
		});
	}
	// All threads must end before the descriptors they use are closed, and before the folders are
	// listed, as a listing read during the changes would match no final view.
	for (std::thread& thread : threads)
		thread.join();
	for (const std::vector<int>& fds : watched) {
		for (int fd : fds)
			close(fd);
	}
	live.WaitForOpcode(Y_STAT_CHANGED, quietRef.node); // else no overflow was seen
	for (int i = 0; i < kFolders; i++)
		live.WaitForView(refs[i].node, listing_of(folders[i]));
	stuck.Release();
	// The folders have not changed since the live target was checked, so the stuck one must reach
	// the same listings from what it is told after the release.
	for (int i = 0; i < kFolders; i++)
		stuck.WaitForView(refs[i].node, listing_of(folders[i]));
	// A last change is the barrier: nothing wrong came after.
	for (int i = 0; i < kFolders; i++) {
		write_file(folders[i] + "/last", "");
		live.WaitForView(refs[i].node, listing_of(folders[i]));
		stuck.WaitForView(refs[i].node, listing_of(folders[i]));
	}
}

TEST_F(NodeMonitorTest, MountsAndUnmounts)
{
	if (!storage_test::is_root())
		GTEST_SKIP() << "mounting a tmpfs takes root";
	Target target;
	// A watch for mounts is not tied to a node, hence the null.
	ASSERT_EQ(watch_node(nullptr, Y_WATCH_MOUNT, target.Messenger()), Y_OK);
	std::string point = Folder("mount point");
	// Taken before the mount: afterwards the same path leads to the root of the tmpfs, and this
	// node is hidden beneath it.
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
		// "new device" is the file system that was mounted; "device" and "directory" tell the node
		// it now covers.
		return int32_of(message, "opcode") == Y_DEVICE_MOUNTED &&
		       int32_of(message, "new device") == mounted.device;
	});
	EXPECT_EQ(int32_of(notice, "new device"), mounted.device);
	EXPECT_EQ(int32_of(notice, "device"), before.device);
	EXPECT_EQ(int64_of(notice, "directory"), before.node);
	ASSERT_EQ(storage_test::run({"/bin/umount", point}), 0);
	// Set after the unmount has succeeded; if that failed, the destructor tries once more.
	unmount.done = true;
	YMessage gone = target.WaitFor([&](const YMessage& message) {
		// Matched by the number saved while the tmpfs was mounted, since the path is back on the
		// old device by now.
		return int32_of(message, "opcode") == Y_DEVICE_UNMOUNTED &&
		       int32_of(message, "device") == mounted.device;
	});
	EXPECT_EQ(int32_of(gone, "device"), mounted.device);
}

} // namespace
