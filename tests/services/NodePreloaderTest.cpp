// The node preloader over a temporary applications folder: the mini icons of
// the files that carry their own are cached in permanent entries and kept
// current, a removed file's entry goes, and quitting during the wait ends the
// thread at once. The application's looper is a real looper here.
#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "Wait.h"
#include "app/Looper.h"
#include "interface/Bitmap.h"
#include "interface/View.h"
#include "services/IconCache.h"
#include "services/Model.h"
#include "services/NodePreloader.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace YPrivate;

namespace {

YIconData SolidIcon(icon_size size, uint8 index)
{
	std::vector<uint8> bits(size * size, index);
	return YIconData(size, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

void SetOwnIcon(const std::string& path, uint8 index)
{
	YNode node(path.c_str());
	YNodeInfo info(&node);
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		YIconData icon = SolidIcon(size, index);
		ASSERT_EQ(info.SetIcon(&icon, size), Y_OK);
	}
}

node_ref NodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK);
	return node;
}

// The colour index the cache draws a fresh Model of the file's mini icon
// with.
uint8 DrawnIndex(const std::string& path)
{
	YBitmap bitmap(YRect(0, 0, 15, 15), Y_CMAP8, true);
	auto* view = new YView(bitmap.Bounds(), "surface", 0, 0);
	bitmap.AddChild(view);
	entry_ref ref;
	YEntry(path.c_str()).GetRef(&ref);
	Model model(&ref);
	bitmap.Lock();
	memset(bitmap.Bits(), 0, bitmap.BitsLength());
	IconCache::sIconCache->Draw(&model, view, YPoint(0, 0), kNormalIcon, Y_MINI_ICON);
	view->Sync();
	bitmap.Unlock();
	return static_cast<const uint8*>(bitmap.Bits())[5 * bitmap.BytesPerRow() + 5];
}

class NodePreloaderTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IconCache::sIconCache = new IconCache;
		fApps = test_home::FreshFolder("preloaded-apps");
		fLooper = new YLooper("application");
		fLooper->Run();
	}
	void TearDown() override
	{
		fLooper->Lock();
		delete fPreloader;
		fLooper->Quit();
		delete IconCache::sIconCache;
		IconCache::sIconCache = nullptr;
	}

	NodePreloader* fPreloader = nullptr;
	YLooper* fLooper = nullptr;
	std::string fApps;
};

TEST_F(NodePreloaderTest, OwnIconsAreCachedKeptCurrentAndDroppedWithTheirFile)
{
	for (const char* name : {"first", "second", "plain"})
		std::ofstream(fApps + "/" + name) << "app";
	SetOwnIcon(fApps + "/first", 20);
	SetOwnIcon(fApps + "/second", 20);
	device_t device = NodeOf(fApps).device;
	int32 before = IconCache::sIconCache->CountNodeEntries(device);

	fPreloader = NodePreloader::InstallNodePreloader("NodePreloader", fLooper,
	                                                 NodePreloader::Options{{fApps}, 0, false});
	ASSERT_NE(fPreloader, nullptr);
	ASSERT_TRUE(test_wait::WaitUntil([&] { return fPreloader->IsDone(); }));
	EXPECT_EQ(fPreloader->CountModels(), 2);
	EXPECT_TRUE(fPreloader->HasModel(NodeOf(fApps + "/first")));
	// A file without an icon of its own is neither kept nor cached.
	EXPECT_FALSE(fPreloader->HasModel(NodeOf(fApps + "/plain")));
	EXPECT_EQ(IconCache::sIconCache->CountNodeEntries(device), before + 2);
	EXPECT_EQ(DrawnIndex(fApps + "/first"), 20);

	// A new icon replaces the permanent entry's.
	SetOwnIcon(fApps + "/first", 30);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return DrawnIndex(fApps + "/first") == 30; }));

	node_ref second = NodeOf(fApps + "/second");
	ASSERT_EQ(unlink((fApps + "/second").c_str()), 0);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return !fPreloader->HasModel(second); }));
	EXPECT_TRUE(test_wait::WaitUntil(
	    [&] { return IconCache::sIconCache->CountNodeEntries(device) == before + 1; }));
}

TEST_F(NodePreloaderTest, QuittingDuringTheWaitEndsAtOnceAndPreloadsNothing)
{
	std::ofstream(fApps + "/first") << "app";
	SetOwnIcon(fApps + "/first", 20);
	NodePreloader* preloader = NodePreloader::InstallNodePreloader(
	    "NodePreloader", fLooper, NodePreloader::Options{{fApps}, 10'100'000, false});
	ASSERT_NE(preloader, nullptr);
	EXPECT_FALSE(preloader->IsDone());
	ASSERT_TRUE(fLooper->Lock());
	bigtime_t start = system_time();
	delete preloader;
	bigtime_t took = system_time() - start;
	fLooper->Unlock();
	EXPECT_LT(took, 100'000);
	EXPECT_EQ(IconCache::sIconCache->CountNodeEntries(NodeOf(fApps).device), 0);
}

} // namespace
