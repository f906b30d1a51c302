// The icon cache on real files, attributes and MIME types in a temporary
// home, drawn on offscreen bitmaps; the program's own icons come from the
// resources packed into this test's file.
#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "interface/Bitmap.h"
#include "interface/View.h"
#include "services/IconCache.h"
#include "services/ImageResources.h"
#include "services/Model.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

// An 8-bit icon of one colour index, with a transparent top left pixel.
YIconData SolidIcon(icon_size size, uint8 index)
{
	// One byte per pixel in rows without padding, so 1024 bytes at 32 pixels a side and 256 at 16.
	// A test that wants the colour must read a pixel other than (0, 0).
	std::vector<uint8> bits(size * size, index);
	bits[0] = Y_TRANSPARENT_8_BIT;
	return YIconData(size, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

std::string MakeFile(const std::string& folder, const std::string& name, const char* type)
{
	std::string path = folder + "/" + name;
	std::ofstream(path) << "data";
	// With a null type the file gets no type from here, which leaves an icon set on the node as
	// the one thing a test adds to it.
	if (type != nullptr) {
		YNode node(path.c_str());
		YNodeInfo info(&node);
		info.SetType(type);
	}
	return path;
}

// Draws the Model's icon on a fresh offscreen bitmap and answers the pixel
// index at (x, y).
class Surface
{
public:
	// A YRect includes its right and bottom edges, so size - 1 gives size pixels a side. The
	// bitmap is made to accept views, as AddChild needs.
	explicit Surface(icon_size size)
	    : fBitmap(YRect(0, 0, size - 1, size - 1), Y_CMAP8, true),
	      fView(new YView(fBitmap.Bounds(), "surface", 0, 0))
	{
		fBitmap.AddChild(fView);
		// Transparent pixels of an icon leave the surface as it was.
		fView->SetDrawingMode(Y_OP_OVER);
	}
	uint8 Draw(Model* model, IconDrawMode mode, icon_size size, int x = 5, int y = 5)
	{
		// The bitmap stays locked while its view draws. Clearing it first keeps an earlier icon
		// from showing through, and makes 0 the value read at a transparent pixel. Sync has the
		// drawing finished before the bits are read.
		fBitmap.Lock();
		memset(fBitmap.Bits(), 0, fBitmap.BitsLength());
		IconCache::sIconCache->Draw(model, fView, YPoint(0, 0), mode, size);
		fView->Sync();
		fBitmap.Unlock();
		// Rows are BytesPerRow() apart, which can be more than the width in pixels, so the offset
		// must not be worked out from size.
		return static_cast<const uint8*>(fBitmap.Bits())[y * fBitmap.BytesPerRow() + x];
	}

private:
	YBitmap fBitmap;
	YView* fView;
};

// Gives each test a new cache in the global pointer that Surface draws through, so icons and entry
// counts don't carry over from one test to the next. Models held in a test's body are destroyed
// before TearDown deletes the cache.
class IconCacheTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IconCache::sIconCache = new IconCache;
		fFolder = test_home::FreshFolder("icons");
	}
	void TearDown() override
	{
		delete IconCache::sIconCache;
		IconCache::sIconCache = nullptr;
	}
	std::unique_ptr<Model> ModelOf(const std::string& path)
	{
		YEntry entry(path.c_str());
		entry_ref ref;
		entry.GetRef(&ref);
		auto model = std::make_unique<Model>(&ref);
		// EXPECT and not ASSERT, because a failed ASSERT returns without a value and this method
		// must return the Model.
		EXPECT_EQ(model->InitCheck(), Y_OK);
		return model;
	}
	std::string fFolder;
};

TEST(ImageResourcesTest, ProgramIconsArePackedAndChecked)
{
	YImageResources* resources = GetOrchardResources();
	ASSERT_NE(resources, nullptr);
	YBitmap large(YRect(0, 0, 31, 31), Y_CMAP8);
	YBitmap mini(YRect(0, 0, 15, 15), Y_CMAP8);
	for (int32 id : {1, 2, 3, 1001, 1003, 1004, 1014, 1019, 1033, 1051}) {
		EXPECT_EQ(resources->GetIconResource(id, Y_LARGE_ICON, &large), Y_OK) << id;
		EXPECT_EQ(resources->GetIconResource(id, Y_MINI_ICON, &mini), Y_OK) << id;
	}
	// A size that is neither 32 nor 16, and an id with no icon, both answer -1.
	EXPECT_EQ(resources->GetIconResource(1001, static_cast<icon_size>(24), &large), -1);
	EXPECT_EQ(resources->GetIconResource(9999, Y_LARGE_ICON, &large), -1);

	// FinishResources takes back what ViewResources handed out; any other YResources object is
	// refused with this status.
	YResources foreign;
	EXPECT_EQ(resources->FinishResources(&foreign), static_cast<status_t>(0x80000005));
	YResources* own = resources->ViewResources();
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(resources->FinishResources(own), Y_OK);

	// Each thread writes its own element of a vector that doesn't grow meanwhile, so the slots
	// need no lock. They are read after all the threads are joined.
	std::vector<YImageResources*> seen(4);
	std::vector<std::thread> threads;
	for (auto& slot : seen)
		threads.emplace_back([&slot] { slot = GetOrchardResources(); });
	for (auto& thread : threads)
		thread.join();
	for (YImageResources* instance : seen)
		EXPECT_EQ(instance, resources);
}

// Every source in its order, at both sizes, normal and selected.
TEST_F(IconCacheTest, SourcesInOrderAtBothSizes)
{
	const char* type = "application/x-orchard-icontest";
	const char* app = "application/x-vnd.orchard-icontest-app";
	YMimeType mime(type);
	mime.Install();
	YMimeType appType(app);
	appType.Install();
	// The type's icon is index 40 and the file's own is 20, so the drawn pixel tells which source
	// answered.
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		YIconData icon = SolidIcon(size, 40);
		mime.SetIcon(&icon, size);
	}

	std::string own = MakeFile(fFolder, "own", type);
	{
		YNode node(own.c_str());
		YNodeInfo info(&node);
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			YIconData icon = SolidIcon(size, 20);
			info.SetIcon(&icon, size);
		}
	}
	std::string typed = MakeFile(fFolder, "typed", type);
	// This type is not installed here and gets no icon, so the look-up has to fall through to a
	// later source.
	std::string untyped = MakeFile(fFolder, "untyped", "application/x-orchard-none");

	struct Case
	{
		std::string path;
		IconSource source;
		uint8 index;
	};
	// The file "own" has both icons within reach, 20 on its node and 40 through its type; drawing
	// 20 shows that the node is asked first.
	const Case cases[] = {{own, kIconFromNode, 20}, {typed, kIconFromType, 40}};
	for (const Case& c : cases) {
		auto model = ModelOf(c.path);
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			Surface surface(size);
			EXPECT_EQ(surface.Draw(model.get(), kNormalIcon, size), c.index) << c.path;
			EXPECT_EQ(model->IconFrom(), c.source) << c.path;
			// The selected form must have another colour, while its transparent pixel still leaves
			// the cleared surface at 0.
			uint8 selected = surface.Draw(model.get(), kSelectedIcon, size);
			EXPECT_NE(selected, c.index) << c.path;
			EXPECT_EQ(surface.Draw(model.get(), kSelectedIcon, size, 0, 0), 0) << "transparent";
		}
	}

	auto fallback = ModelOf(untyped);
	Surface surface(Y_LARGE_ICON);
	// Which icon the fallback draws is left open: the test asks just for some visible pixel near
	// the middle.
	uint8 pixel = surface.Draw(fallback.get(), kNormalIcon, Y_LARGE_ICON, 12, 16);
	EXPECT_NE(pixel, 0);

	// Drawing the same files again from new Models must leave both counts unchanged. So far the
	// untyped file was drawn in normal mode alone, so its selected draw also checks that a second
	// mode adds no entry.
	int32 nodes = IconCache::sIconCache->CountNodeEntries();
	int32 shared = IconCache::sIconCache->CountSharedEntries();
	for (const std::string& path : {own, typed, untyped}) {
		auto model = ModelOf(path);
		surface.Draw(model.get(), kNormalIcon, Y_LARGE_ICON);
		surface.Draw(model.get(), kSelectedIcon, Y_LARGE_ICON);
	}
	EXPECT_EQ(IconCache::sIconCache->CountNodeEntries(), nodes);
	EXPECT_EQ(IconCache::sIconCache->CountSharedEntries(), shared);
}

TEST_F(IconCacheTest, RedrawnAfterIconChanges)
{
	const char* type = "application/x-orchard-changing";
	YMimeType mime(type);
	mime.Install();
	YIconData first = SolidIcon(Y_LARGE_ICON, 50);
	mime.SetIcon(&first, Y_LARGE_ICON);
	std::string path = MakeFile(fFolder, "changing", type);
	auto model = ModelOf(path);
	Surface surface(Y_LARGE_ICON);
	EXPECT_EQ(surface.Draw(model.get(), kNormalIcon, Y_LARGE_ICON), 50);

	YIconData second = SolidIcon(Y_LARGE_ICON, 60);
	mime.SetIcon(&second, Y_LARGE_ICON);
	// The cache holds the icon it drew before, so it has to be told after the new one is stored;
	// told earlier, it could read the old icon again.
	IconCache::sIconCache->IconChanged(type, nullptr);
	EXPECT_EQ(surface.Draw(model.get(), kNormalIcon, Y_LARGE_ICON), 60);

	{
		YNode node(path.c_str());
		YNodeInfo info(&node);
		YIconData own = SolidIcon(Y_LARGE_ICON, 70);
		info.SetIcon(&own, Y_LARGE_ICON);
	}
	// The file's own icon now outranks its type's, so the pixel goes from 60 to 70 and the Model's
	// source becomes the node.
	IconCache::sIconCache->IconChanged(model.get());
	EXPECT_EQ(surface.Draw(model.get(), kNormalIcon, Y_LARGE_ICON), 70);
	EXPECT_EQ(model->IconFrom(), kIconFromNode);

	// A hit needs an opaque pixel: (0, 0) is transparent, (5, 5) is coloured, and x = 32 lies one
	// past the last column, 31.
	EXPECT_FALSE(
	    IconCache::sIconCache->IconHitTest(YPoint(0, 0), model.get(), kNormalIcon, Y_LARGE_ICON));
	EXPECT_TRUE(
	    IconCache::sIconCache->IconHitTest(YPoint(5, 5), model.get(), kNormalIcon, Y_LARGE_ICON));
	EXPECT_FALSE(
	    IconCache::sIconCache->IconHitTest(YPoint(32, 5), model.get(), kNormalIcon, Y_LARGE_ICON));
}

// A cache makes the selected form of its icons from its own table, whether
// or not it is the process's cache (here there is none at all).
TEST_F(IconCacheTest, SelectedIconsAreMadeByTheirOwnCache)
{
	std::string path = MakeFile(fFolder, "own", nullptr);
	{
		YNode node(path.c_str());
		YNodeInfo info(&node);
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			YIconData icon = SolidIcon(size, 20);
			ASSERT_EQ(info.SetIcon(&icon, size), Y_OK);
		}
	}
	// Cleared as well as deleted, because TearDown deletes this pointer again, which does nothing
	// on null.
	delete IconCache::sIconCache;
	IconCache::sIconCache = nullptr;

	IconCache cache;
	for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
		SCOPED_TRACE(size);
		YBitmap normal(YRect(0, 0, size - 1, size - 1), Y_CMAP8);
		// Fills the bitmap with the index of the file's icon, so any pixel of the selected bitmap,
		// here the first, gives the value that the drawn icon must match later.
		memset(normal.Bits(), 20, normal.BitsLength());
		LazyBitmapAllocator allocator(size);
		const YBitmap* made = cache.MakeSelectedIcon(&normal, size, &allocator);
		const uint8 highlighted = static_cast<const uint8*>(made->Bits())[0];
		// Were the two indexes equal, the comparison below could not tell a selected icon from a
		// normal one, so the test stops here.
		ASSERT_NE(highlighted, 20);

		auto model = ModelOf(path);
		struct Drawn
		{
			int calls = 0;
			uint8 pixel = 0;
		} drawn;
		// The function passed in reads the bitmap instead of drawing it, so the view can be null.
		// The lambda captures nothing and gets its results out through the untyped parameter,
		// which must point to a Drawn.
		cache.SyncDraw(
		    model.get(), nullptr, YPoint(0, 0), kSelectedIcon, size,
		    [](YView*, YPoint, YBitmap* bitmap, void* parameter) {
			    Drawn* drawn = static_cast<Drawn*>(parameter);
			    drawn->calls++;
			    drawn->pixel =
			        static_cast<const uint8*>(bitmap->Bits())[5 * bitmap->BytesPerRow() + 5];
		    },
		    &drawn);
		EXPECT_EQ(drawn.calls, 1);
		// The icon read from the file and the one made directly from a bitmap must come out in the
		// same selected colour.
		EXPECT_EQ(drawn.pixel, highlighted);
		EXPECT_EQ(model->IconFrom(), kIconFromNode);
	}
}

} // namespace
