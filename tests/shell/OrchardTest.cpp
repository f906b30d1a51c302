// The shell's application object as the lower subsystems use it, through the
// hooks it installs: node watching that grows the process's watch limit, for
// the shell only.
#include "shell/Orchard.h"

#include "services/ShellHooks.h"

#include "services/TestHome.h"

#include "app/Application.h"
#include "app/Looper.h"
#include "storage/Entry.h"
#include "storage/NodeMonitor.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

testing::Environment* const sHome = testing::AddGlobalTestEnvironment(new TestHome);

// Three folders to watch, and a looper to watch them for.
class OrchardWatchTest : public testing::Test
{
protected:
	void SetUp() override
	{
		std::string base = TestHome::MakeFolder("watched");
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

} // namespace
