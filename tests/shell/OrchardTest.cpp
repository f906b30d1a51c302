// The shell's application object as the lower subsystems use it, through the
// hooks it installs: node watching that grows the process's watch limit, for
// the shell only; and the icons of a volume that goes leaving the cache.
#include "shell/Orchard.h"

#include "display/LayerTest.h"
#include "services/EntryListTestSupport.h"
#include "services/IconCache.h"
#include "services/Model.h"
#include "services/ShellHooks.h"

#include "TemporaryHome.h"
#include "Wait.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/FsInfo.h"
#include "storage/IconData.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/NodeMonitor.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

// Three folders to watch, and a looper to watch them for.
class OrchardWatchTest : public testing::Test
{
protected:
	void SetUp() override
	{
		std::string base = test_home::FreshFolder("watched");
		for (const char* name : {"one", "two", "three"}) {
			std::string path = base + "/" + name;
			std::filesystem::create_directory(path);
			node_ref node;
			ASSERT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK);
			fNodes.push_back(node);
		}
		fLooper = new YLooper("watcher");
		fLooper->Run();
		fTarget = YMessenger(fLooper);
	}
	void TearDown() override
	{
		stop_watching(fTarget);
		set_node_monitor_limit(Y_DEFAULT_NODE_MONITOR_LIMIT);
		if (fLooper->Lock())
			fLooper->Quit();
	}

	std::vector<node_ref> fNodes;
	YLooper* fLooper = nullptr;
	YMessenger fTarget;
};

TEST_F(OrchardWatchTest, ShellRaisesTheLimitWhenWatchesRunOut)
{
	TOrchard orchard;
	ASSERT_EQ(orchard.InitCheck(), Y_OK);
	EXPECT_TRUE(TOrchard::IsRunning());
	EXPECT_EQ(node_monitor_limit(), kNodeMonitorLimit);

	ASSERT_EQ(set_node_monitor_limit(2), Y_OK);
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[0], Y_WATCH_ALL, fTarget), Y_OK);
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[1], Y_WATCH_ALL, fTarget), Y_OK);
	// The services' watches (a Model's, say) are the shell's.
	EXPECT_TRUE(ShellHooks::Current().IsShellRunning());
	EXPECT_EQ(ShellHooks::Current().WatchNode(&fNodes[2], Y_WATCH_ALL, fTarget), Y_OK);
	EXPECT_EQ(node_monitor_limit(), 2 + kNodeMonitorLimitIncrement);

	// Mask 0 stops each watch once.
	for (const node_ref& node : fNodes)
		EXPECT_EQ(TOrchard::WatchNode(&node, Y_STOP_WATCHING, fTarget), Y_OK);
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[0], Y_STOP_WATCHING, fTarget), Y_BAD_VALUE);
}

TEST_F(OrchardWatchTest, OtherApplicationsKeepTheLimit)
{
	EXPECT_FALSE(TOrchard::IsRunning());
	ASSERT_EQ(set_node_monitor_limit(1), Y_OK);
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[0], Y_WATCH_ALL, fTarget), Y_OK);
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[1], Y_WATCH_ALL, fTarget), Y_NO_MEMORY);

	YApplication other("application/x-vnd.Orchard-OtherTest");
	ASSERT_EQ(other.InitCheck(), Y_OK);
	EXPECT_FALSE(TOrchard::IsRunning());
	EXPECT_FALSE(ShellHooks::Current().IsShellRunning());
	EXPECT_EQ(TOrchard::WatchNode(&fNodes[1], Y_WATCH_ALL, fTarget), Y_NO_MEMORY);
	EXPECT_EQ(ShellHooks::Current().WatchNode(&fNodes[1], Y_WATCH_ALL, fTarget), Y_NO_MEMORY);
	EXPECT_EQ(node_monitor_limit(), 1);
}

// A looper that keeps the nodes whose stat changed.
class StatCatcher : public YLooper
{
public:
	StatCatcher() : YLooper("stat catcher") {}
	void MessageReceived(YMessage* message) override
	{
		int32 opcode;
		int32 device;
		int64 node;
		if (message->what != Y_NODE_MONITOR || message->FindInt32("opcode", &opcode) != Y_OK ||
		    opcode != Y_STAT_CHANGED || message->FindInt32("device", &device) != Y_OK ||
		    message->FindInt64("node", &node) != Y_OK) {
			YLooper::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> lock(fLock);
		fChanged.insert(node_ref(device, node));
	}
	size_t CountChanged()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fChanged.size();
	}

private:
	std::mutex fLock;
	std::set<node_ref> fChanged;
};

// Threads that run out of watches at once each raise the limit a step and
// get their watch; every watch then tells of its node's changes.
TEST_F(OrchardWatchTest, ThreadsPastTheLimitAllGetTheirWatches)
{
	constexpr int kThreads = 4;
	constexpr int kPerThread = 300;
	const std::string folder = test_home::FreshFolder("many");
	std::vector<std::string> paths;
	std::vector<node_ref> nodes;
	for (int i = 0; i < kThreads * kPerThread; i++) {
		paths.push_back(folder + "/" + std::to_string(i));
		test_home::WriteFile(paths.back(), "");
		node_ref node;
		ASSERT_EQ(YEntry(paths.back().c_str()).GetNodeRef(&node), Y_OK);
		nodes.push_back(node);
	}
	TOrchard orchard;
	ASSERT_EQ(orchard.InitCheck(), Y_OK);
	StatCatcher* catcher = new StatCatcher;
	catcher->Run();
	const YMessenger target(catcher);
	ASSERT_EQ(set_node_monitor_limit(1), Y_OK);

	test_wait::Latch start(kThreads);
	std::vector<int> failures(kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			start.CountDown();
			start.Wait();
			for (int i = t * kPerThread; i < (t + 1) * kPerThread; i++) {
				if (TOrchard::WatchNode(&nodes[size_t(i)], Y_WATCH_STAT, target) != Y_OK)
					failures[size_t(t)]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
	const int32 limit = node_monitor_limit();
	EXPECT_EQ((limit - 1) % kNodeMonitorLimitIncrement, 0) << limit;
	EXPECT_GE(limit, kThreads * kPerThread);

	for (const std::string& path : paths)
		test_home::WriteFile(path, "changed");
	EXPECT_TRUE(test_wait::WaitUntil([&] { return catcher->CountChanged() == nodes.size(); }))
	    << catcher->CountChanged();
	stop_watching(target);
	if (catcher->Lock())
		catcher->Quit();
}

// The flags of the volume an entry lives on; a volume's own Model names its
// volume by its name.
TEST(OrchardVolumeTest, VolumeFlagsAreThoseOfTheEntrysVolume)
{
	const std::string folder = test_home::FreshFolder("flagged");
	for (const std::string& path : {folder, std::string("/")}) {
		YEntry entry(path.c_str());
		Model model(&entry);
		ASSERT_EQ(model.InitCheck(), Y_OK) << path;
		EXPECT_EQ(model.IsVolume(), path == "/") << path;
		fs_info info;
		ASSERT_EQ(fs_stat_dev(model.NodeRef()->device, &info), Y_OK) << path;
		EXPECT_EQ(TOrchard::GetVolumeFlags(&model), info.flags) << path;
	}
}

// The running shell hears of a volume that goes and drops its icons from the
// process's cache, the permanent ones too.
TEST(OrchardVolumeTest, IconsOfAVolumeLeaveTheCacheWhenItGoes)
{
	const std::string point = test_home::FreshFolder("volume");
	TOrchard orchard;
	ASSERT_EQ(orchard.InitCheck(), Y_OK);
	bool mounted = false;
	bool dropped = false;
	std::thread user([&] {
		entry_list_test::Mount mount(point);
		mounted = mount.Mounted();
		if (mounted) {
			YNode root(point.c_str());
			std::vector<uint8> bits(YIconData::LengthFor(Y_LARGE_ICON, Y_COLOR_8_BIT_TYPE), 20);
			YIconData icon(Y_LARGE_ICON, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
			EXPECT_EQ(YNodeInfo(&root).SetIcon(&icon, Y_LARGE_ICON), Y_OK);
			entry_ref ref;
			EXPECT_EQ(get_ref_for_path(point.c_str(), &ref), Y_OK);
			Model volume(&ref);
			EXPECT_EQ(volume.Kind(), kKindVolume);
			IconCache::sIconCache->Preload(&volume, kNormalIcon, Y_LARGE_ICON, true);
			const device_t device = mount.Root().device;
			EXPECT_EQ(IconCache::sIconCache->CountNodeEntries(device), 1);
			mount.Unmount();
			dropped = layer_test::WaitFor(
			    [&] { return IconCache::sIconCache->CountNodeEntries(device) == 0; });
		}
		orchard.PostMessage(Y_QUIT_REQUESTED);
	});
	orchard.Run();
	user.join();
	if (!mounted)
		GTEST_SKIP() << "mounting a tmpfs takes root";
	EXPECT_TRUE(dropped);
}

} // namespace
