// Poses of real files and volumes: hit tests of an icon against its mask,
// the icon-mode frame around a long name, the look-ups of a pose list, the
// free space of a volume with its low-space warning, and the volume gauge
// drawn in the colours of the settings.
#include "poseview/Pose.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/PoseList.h"
#include "poseview/WidgetAttributeText.h"

#include "services/IconCache.h"
#include "services/OrchardSettings.h"

#include "interface/Bitmap.h"
#include "storage/Directory.h"
#include "storage/IconData.h"
#include "storage/NodeInfo.h"
#include "storage/Volume.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

constexpr off_t kMiB = off_t(1) << 20;
constexpr off_t kGiB = off_t(1) << 30;

// A 32-pixel icon of one colour whose top left corner (4 x 4) and a square
// in its middle (10..13 both ways) are transparent.
YIconData MaskedIcon()
{
	std::vector<uint8> bits(32 * 32, 50);
	for (int32 y = 0; y < 32; y++) {
		for (int32 x = 0; x < 32; x++) {
			if ((x < 4 && y < 4) || (x >= 10 && x <= 13 && y >= 10 && y <= 13))
				bits[y * 32 + x] = Y_TRANSPARENT_8_BIT;
		}
	}
	return YIconData(Y_LARGE_ICON, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

class PoseTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IconCache::sIconCache = new IconCache;
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}
	void TearDown() override
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
		delete IconCache::sIconCache;
		IconCache::sIconCache = nullptr;
	}

	YPose* OnlyPose() { return fShown.view->CurrentPoseList()->ItemAt(0); }

	std::string fFolder;
	ShownView fShown;
};

// A 32-bit bitmap with a view over all of it, filled with grey.
struct Canvas
{
	explicit Canvas(int32 size)
	    : bitmap(YRect(0, 0, size - 1, size - 1), Y_RGB32, true),
	      view(new YView(bitmap.Bounds(), "canvas", Y_FOLLOW_NONE, 0))
	{
		bitmap.AddChild(view);
		bitmap.Lock();
		view->SetHighColor(128, 128, 128);
		view->FillRect(view->Bounds());
	}
	~Canvas() { bitmap.Unlock(); }

	rgb_color At(int32 x, int32 y)
	{
		view->Sync();
		const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
		uint32 word = reinterpret_cast<const uint32*>(row)[x];
		return make_color(uint8(word >> 16), uint8(word >> 8), uint8(word));
	}

	YBitmap bitmap;
	YView* view;
};

bool SameColor(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

TEST_F(PoseTest, AnIconIsHitOnlyWhereItsMaskIs)
{
	std::string path = fFolder + "/masked";
	WriteFile(path, "");
	{
		YNode node(path.c_str());
		YIconData icon = MaskedIcon();
		ASSERT_EQ(YNodeInfo(&node).SetIcon(&icon, Y_LARGE_ICON), Y_OK);
	}
	fShown = ShowPoseView(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPose* pose = OnlyPose();
	ASSERT_NE(pose, nullptr);
	YPoint at = pose->Location();
	YRect name =
	    pose->WidgetFor(fShown.view->FirstColumn()->AttrHash())->CalcRect(at, nullptr, fShown.view);
	struct Case
	{
		const char* what;
		YPoint where;
		bool hit;
	};
	const Case cases[] = {
	    {"a transparent corner", at + YPoint(1, 1), false},
	    {"a transparent hole inside the square", at + YPoint(11, 12), false},
	    {"an opaque pixel", at + YPoint(5, 5), true},
	    {"the last opaque pixel", at + YPoint(31, 31), true},
	    {"the name under it", YPoint((name.left + name.right) / 2, name.bottom - 2), true},
	    {"beside the icon", at + YPoint(33, 5), false},
	    {"above it", at + YPoint(16, -2), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(pose->PointInPose(fShown.view, c.where), c.hit);
		// The view finds the pose by the same test.
		EXPECT_EQ(fShown.view->FindPose(c.where), c.hit ? pose : nullptr);
	}
	fShown.window->Unlock();

	// Mini icons are hit anywhere in their frame.
	ASSERT_TRUE(Close(fShown.window));
	fShown = ShowPoseView(fFolder, kMiniIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	pose = OnlyPose();
	EXPECT_TRUE(pose->PointInPose(fShown.view, pose->Location() + YPoint(1, 1)));
	EXPECT_FALSE(pose->PointInPose(fShown.view, pose->Location() + YPoint(-1, 1)));
	fShown.window->Unlock();
}

TEST_F(PoseTest, ALongNameWidensTheIconFrameAroundTheIcon)
{
	for (const char* name : {"a", "a name much wider than any icon.txt"}) {
		SCOPED_TRACE(name);
		std::filesystem::remove_all(fFolder);
		std::filesystem::create_directories(fFolder);
		WriteFile(fFolder + "/" + name, "");
		fShown = ShowPoseView(fFolder, kIconMode);
		ASSERT_TRUE(fShown.window->Lock());
		YPose* pose = OnlyPose();
		YPoint at = pose->Location();
		// The name as fitted to its column (the long one is cut).
		float width = std::ceil(
		    pose->WidgetFor(fShown.view->FirstColumn()->AttrHash())->TextWidth(fShown.view) + 1);
		YRect frame = pose->CalcRect(fShown.view);
		if (strlen(name) > 1) {
			ASSERT_GT(width, 32);
			EXPECT_EQ(frame.Width(), width);
			EXPECT_EQ((frame.left + frame.right) / 2, at.x + 16);
		} else {
			ASSERT_LE(width, 32);
			EXPECT_EQ(frame, YRect(at.x, at.y, at.x + 32, at.y + fShown.view->IconPoseHeight()));
		}
		EXPECT_EQ(frame.top, at.y);

		// Locations are whole pixels.
		pose->MoveTo(at + YPoint(0.75f, 0.5f), fShown.view);
		EXPECT_EQ(pose->Location(), at);
		pose->MoveTo(at + YPoint(60.5f, 0), fShown.view);
		EXPECT_EQ(pose->Location(), at + YPoint(60, 0));
		EXPECT_TRUE(pose->NeedsSaveLocation());
		fShown.window->Unlock();
		ASSERT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
	}

	// In list mode a pose has no place of its own to move to. (A folder
	// anew: the icons above left their places in their entries.)
	std::filesystem::remove_all(fFolder);
	std::filesystem::create_directories(fFolder);
	WriteFile(fFolder + "/listed", "");
	fShown = ShowPoseView(fFolder, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPose* pose = OnlyPose();
	pose->MoveTo(YPoint(100, 100), fShown.view);
	EXPECT_FALSE(pose->HasLocation());
	EXPECT_FALSE(pose->NeedsSaveLocation());
	fShown.window->Unlock();
}

TEST_F(PoseTest, PoseListsFindPosesByNodeRefAndVolume)
{
	WriteFile(fFolder + "/before", "");
	std::filesystem::create_symlink(fFolder + "/before", fFolder + "/link");
	// A bare view: poses need one for their columns, not a window.
	YPoseView view(ModelOf(fFolder), YRect(0, 0, 99, 99), kListMode);
	PoseList poses(4, true);
	Model* file = ModelOf(fFolder + "/before");
	Model* link = ModelOf(fFolder + "/link");
	link->SetLinkTo(ModelOf(fFolder + "/before"));
	poses.AddItem(new YPose(link, &view));
	poses.AddItem(new YPose(file, &view));
	node_ref fileNode = *file->NodeRef();

	// Renamed, the entry is another ref of the same node.
	std::filesystem::rename(fFolder + "/before", fFolder + "/after");
	std::unique_ptr<Model> renamed(ModelOf(fFolder + "/after"));
	int32 index = -1;
	EXPECT_EQ(poses.FindPose(renamed.get(), &index), poses.ItemAt(1));
	EXPECT_EQ(index, 1);
	EXPECT_EQ(poses.FindPose(renamed->EntryRef()), nullptr);
	EXPECT_EQ(poses.FindPose(file->EntryRef()), poses.ItemAt(1));
	EXPECT_EQ(poses.FindPose(&fileNode), poses.ItemAt(1));
	// The first pose whose node, or whose link's target, it is.
	EXPECT_EQ(poses.DeepFindPose(&fileNode, &index), poses.ItemAt(0));
	EXPECT_EQ(index, 0);
	EXPECT_EQ(poses.FindVolumePose(fileNode.device), nullptr);
}

TEST_F(PoseTest, FreeSpaceIsAPercentageOrALowSpaceWarning)
{
	struct Case
	{
		off_t free, capacity;
		int32 stored;
	};
	const Case cases[] = {
	    {15 * kMiB, kGiB, -3},          // 1 %, under 20 MiB: a warning
	    {25 * kMiB, 2 * kGiB, 1},       // 1 %, but 25 MiB free
	    {0, kGiB, -2},                  // nothing free
	    {19 * kMiB, 200 * kMiB, -11},   // 9 %
	    {20 * kMiB, 200 * kMiB, 10},    // 10 %: no warning
	    {20 * kMiB + 1, 10 * kGiB, 0},  // just over 20 MiB
	    {kGiB * 1024, kGiB * 2048, 50}, // terabytes
	    {50, 99, 50},                   // a capacity under 100 bytes
	    {0, 0, kNoFreeSpaceBar},
	    {10, -1, kNoFreeSpaceBar},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.free);
		SCOPED_TRACE(c.capacity);
		EXPECT_EQ(YPose::FreeSpacePercent(c.free, c.capacity), c.stored);
	}
}

TEST_F(PoseTest, TheVolumeGaugeIsDrawnInItsColours)
{
	OrchardSettings settings;
	const rgb_color freeColor = make_color(0, 0, 255);
	const rgb_color usedColor = make_color(0, 200, 0);
	const rgb_color warningColor = make_color(200, 0, 0);
	settings.SetFreeSpaceColor(freeColor);
	settings.SetUsedSpaceColor(usedColor);
	settings.SetWarningSpaceColor(warningColor);

	// The rows inside the gauge: free space from the top, the rest used (or
	// short of space), of an icon drawn at (0, 0).
	auto expectGauge = [&](Canvas& canvas, icon_size size, int32 stored) {
		int32 right = size == Y_LARGE_ICON ? 31 : 16;
		int32 width = size == Y_LARGE_ICON ? 7 : 4;
		int32 inset = size == Y_LARGE_ICON ? 2 : 0;
		int32 height = size == Y_LARGE_ICON ? 23 : 12;
		int32 percent = stored > -1 ? stored : -2 - stored;
		int32 freeRows = std::clamp(int32(percent * height / 100.0), int32(0), height);
		int32 top = inset + 1;
		int32 bottom = right - 1 - inset - 1;
		int32 x = right - width + 1 + (width - 2) / 2;
		for (int32 y = top; y <= bottom; y++) {
			SCOPED_TRACE(y);
			rgb_color expected = y < top + freeRows ? freeColor
			                     : stored < -1      ? warningColor
			                                        : usedColor;
			EXPECT_TRUE(SameColor(canvas.At(x, y), expected));
		}
		// Left of the gauge the icon's place is untouched.
		EXPECT_TRUE(SameColor(canvas.At(right - width - 1, top + 1), make_color(128, 128, 128)));
	};

	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		for (int32 stored : {0, 37, 100, -3, -2}) {
			SCOPED_TRACE(size);
			SCOPED_TRACE(stored);
			Canvas canvas(32);
			YPose::DrawBar(YPoint(0, 0), canvas.view, size, stored);
			expectGauge(canvas, size, stored);
		}
	}

	// The pose of the volume the home lies on, drawn as its free space says.
	settings.SetShowVolumeSpaceBar(true);
	struct stat st;
	ASSERT_EQ(stat(test_home::Root().c_str(), &st), 0);
	YVolume volume(device_t(st.st_dev));
	ASSERT_EQ(volume.InitCheck(), Y_OK);
	YDirectory root;
	ASSERT_EQ(volume.GetRootDirectory(&root), Y_OK);
	YEntry rootEntry;
	ASSERT_EQ(root.GetEntry(&rootEntry), Y_OK);
	auto* model = new Model(&rootEntry);
	ASSERT_TRUE(model->IsVolume());
	YPoseView view(ModelOf(fFolder), YRect(0, 0, 99, 99), kIconMode);
	YPose pose(model, &view);
	settings.SetShowVolumeSpaceBar(false);
	int32 stored = YPose::CalcFreeSpace(volume.Device());
	EXPECT_EQ(pose.FreeSpacePercent(), stored);
	if (stored == kNoFreeSpaceBar)
		GTEST_SKIP() << "the home's volume shows no space bar";
	EXPECT_EQ(stored, YPose::FreeSpacePercent(volume.FreeBytes(), volume.Capacity()));
	Canvas canvas(32);
	pose.DrawBar(YPoint(0, 0), canvas.view, Y_LARGE_ICON);
	expectGauge(canvas, Y_LARGE_ICON, stored);
	// Hidden, the bar goes; shown again, it comes back.
	EXPECT_TRUE(pose.UpdateVolumeSpaceBar(false));
	EXPECT_EQ(pose.FreeSpacePercent(), kNoFreeSpaceBar);
	EXPECT_FALSE(pose.UpdateVolumeSpaceBar(false));
	EXPECT_TRUE(pose.UpdateVolumeSpaceBar(true));
}
