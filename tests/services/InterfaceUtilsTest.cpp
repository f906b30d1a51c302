// The interface helpers that need no screen: menu walks and marks, thrown
// status codes, the safe-mode test, walks over "refs", icons read from real
// files and attributes in a temporary home, paths, the debugging prints and
// the alpha fades of drag images.
#include "services/InterfaceUtils.h"

#include "TemporaryHome.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "interface/Bitmap.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/String.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

// An item that tells when it is deleted.
class CountedItem : public YMenuItem
{
public:
	CountedItem(const char* label, uint32 what, int* deleted)
	    : YMenuItem(label, new YMessage(what)), fDeleted(deleted)
	{
	}
	~CountedItem() override { ++*fDeleted; }

private:
	// Borrowed, never freed here. The destructor writes through it, so the counter has to outlive
	// the item.
	int* fDeleted;
};

// Alpha, Sub (Charlie, Delta), Bravo.
struct TestMenu
{
	explicit TestMenu(int* deleted) : menu("Top")
	{
		menu.AddItem(new YMenuItem("Alpha", new YMessage('tALF')));
		// Kept as a bare pointer so that tests can reach the submenu directly. Adding it to the
		// menu makes an item whose Submenu() is this same pointer, and that item sits at index 1
		// between Alpha and Bravo.
		sub = new YMenu("Sub");
		sub->AddItem(new CountedItem("Charlie", 'tCHA', deleted));
		sub->AddItem(new CountedItem("Delta", 'tDEL', deleted));
		menu.AddItem(sub);
		menu.AddItem(new YMenuItem("Bravo", new YMessage('tBRA')));
	}
	YMenu menu;
	YMenu* sub;
};

std::vector<std::string> Labels(YMenu* menu, bool recursive)
{
	std::vector<std::string> labels;
	// Returning null tells the walk to go on, so every visited label is collected. The return type
	// is spelled out because a bare nullptr would otherwise make the lambda return nullptr_t
	// instead of an item pointer.
	EachMenuItem(menu, recursive, [&](YMenuItem* item) -> YMenuItem* {
		labels.push_back(item->Label());
		return nullptr;
	});
	return labels;
}

TEST(MenuHelpersTest, MarkEnableAndDeleteByCodeAndLabel)
{
	// Declared before the menu on purpose: locals are destroyed in reverse order, so the counter
	// is still there if items go away together with the menu.
	int deleted = 0;
	TestMenu test(&deleted);
	// Valid only until DeleteSubmenu() below deletes the submenu's items, so it must not be used
	// after that call.
	YMenuItem* charlie = test.sub->ItemAt(0);

	// A four-character constant is an integer and picks the overload that looks for a message
	// code, while a string picks the one that looks for a label. Bravo lies in the top menu and
	// Charlie in the submenu, so both depths are covered.
	MarkNamedMenuItem(&test.menu, 'tBRA', true);
	MarkNamedMenuItem(&test.menu, "Charlie", true);
	EXPECT_TRUE(test.menu.FindItem("Bravo")->IsMarked());
	EXPECT_TRUE(charlie->IsMarked());
	MarkNamedMenuItem(&test.menu, 'tCHA', false);
	EXPECT_FALSE(charlie->IsMarked());

	EnableNamedMenuItem(&test.menu, "Alpha", false);
	EnableNamedMenuItem(&test.menu, 'tDEL', false);
	EXPECT_FALSE(test.menu.ItemAt(0)->IsEnabled());
	EXPECT_FALSE(test.sub->ItemAt(1)->IsEnabled());
	// Alpha was disabled by its label and is enabled again by its code, which shows that both ways
	// reach the same item.
	EnableNamedMenuItem(&test.menu, 'tALF', true);
	EXPECT_TRUE(test.menu.ItemAt(0)->IsEnabled());

	// No such item: nothing changes, nothing breaks.
	MarkNamedMenuItem(&test.menu, 'none', true);
	EnableNamedMenuItem(&test.menu, "None", false);
	EnableNamedMenuItem(nullptr, "Alpha", false);
	EXPECT_EQ(Labels(&test.menu, true),
	          (std::vector<std::string>{"Alpha", "Sub", "Charlie", "Delta", "Bravo"}));
	EXPECT_TRUE(test.menu.ItemAt(0)->IsEnabled());

	// The submenu's items are deleted; the item and its submenu stay.
	YMenuItem* subItem = test.menu.ItemAt(1);
	DeleteSubmenu(subItem);
	// Charlie and Delta are the two counted items, and each destructor adds one. A count of 2
	// means that both were really deleted and not just taken out of the menu.
	EXPECT_EQ(deleted, 2);
	EXPECT_EQ(test.sub->CountItems(), 0);
	EXPECT_EQ(subItem->Submenu(), test.sub);
	EXPECT_EQ(test.menu.CountItems(), 3);
	// Alpha has no submenu, so the call has nothing to delete and the top menu keeps its three
	// items.
	DeleteSubmenu(test.menu.ItemAt(0));
	EXPECT_EQ(test.menu.CountItems(), 3);
}

TEST(MenuHelpersTest, EachMenuItemWalksInOrderAndStopsAtAResult)
{
	int deleted = 0;
	TestMenu test(&deleted);
	EXPECT_EQ(Labels(&test.menu, false), (std::vector<std::string>{"Alpha", "Sub", "Bravo"}));
	EXPECT_EQ(Labels(&test.menu, true),
	          (std::vector<std::string>{"Alpha", "Sub", "Charlie", "Delta", "Bravo"}));

	int calls = 0;
	// Takes and returns const pointers to go through the const form of the walk. A non-null return
	// ends the walk and becomes its result.
	auto findDelta = [&](const YMenuItem* item) -> const YMenuItem* {
		calls++;
		return strcmp(item->Label(), "Delta") == 0 ? item : nullptr;
	};
	const YMenu* constMenu = &test.menu;
	EXPECT_EQ(EachMenuItem(constMenu, true, findDelta), test.sub->ItemAt(1));
	// The recursive walk visits Alpha, Sub, Charlie and Delta, then stops, so Bravo is never seen.
	// The flat walk further down visits Alpha, Sub and Bravo, finds no Delta and returns null
	// after 3 calls.
	EXPECT_EQ(calls, 4);
	calls = 0;
	EXPECT_EQ(EachMenuItem(constMenu, false, findDelta), nullptr);
	EXPECT_EQ(calls, 3);
	// The callback would return the first item it got, so a null result shows that a null menu is
	// never walked. The cast gives nullptr a menu type to choose the overload by.
	EXPECT_EQ(
	    EachMenuItem(static_cast<YMenu*>(nullptr), true, [](YMenuItem* item) { return item; }),
	    nullptr);
}

// The smallest object ThrowOnInitCheckError() can work with: all it has to offer is an InitCheck()
// that returns a status.
struct Checked
{
	status_t status;
	status_t InitCheck() const { return status; }
};

// The int32 a call throws, or none.
template <class Call> std::optional<int32> Thrown(Call call)
{
	// A handler for int32 matches only that exact type, as C++ does no integer conversions when it
	// looks for a handler. An error thrown as another type would pass through here and fail the
	// test.
	try {
		call();
	} catch (int32 error) {
		return error;
	}
	return std::nullopt;
}

TEST(StatusHelpersTest, ErrorsAreThrownAsInt32)
{
	for (status_t status : {Y_OK, Y_ERROR, Y_BAD_VALUE, Y_ENTRY_NOT_FOUND}) {
		// Stays empty for Y_OK, where nothing may be thrown. For the other codes it holds the
		// status itself, so one comparison covers both outcomes.
		std::optional<int32> expected;
		if (status != Y_OK)
			expected = status;
		EXPECT_EQ(Thrown([&] { ThrowOnError(status); }), expected) << status;
		EXPECT_EQ(Thrown([&] { _ThrowOnError(status, "call()", __FILE__, __LINE__); }), expected);
		Checked object{status};
		EXPECT_EQ(Thrown([&] { ThrowOnInitCheckError(&object); }), expected);
	}
	// A null object has no status to ask for, so the fixed value -1 is thrown. The cast is needed
	// because a bare nullptr does not tell which object type is meant.
	EXPECT_EQ(Thrown([] { ThrowOnInitCheckError(static_cast<Checked*>(nullptr)); }), -1);

	EXPECT_EQ(Thrown([] { ThrowIfNotSize(0); }), std::nullopt);
	EXPECT_EQ(Thrown([] { ThrowIfNotSize(1024); }), std::nullopt);
	// Negative sizes are error codes, while 0 and above pass. The argument is an ssize_t, which
	// may be wider than int32, so the code has to be thrown as an int32 for Thrown() to catch it.
	EXPECT_EQ(Thrown([] { ThrowIfNotSize(static_cast<ssize_t>(Y_BAD_DATA)); }), Y_BAD_DATA);
}

TEST(SafeModeTest, OnlyTheExactWordCounts)
{
	const char* saved = getenv("SAFEMODE");
	// Copied at once, because the setenv() and unsetenv() calls below may invalidate the string
	// getenv() returned. From then on the old pointer is only compared with null.
	std::string keep = saved != nullptr ? saved : "";
	struct Case
	{
		const char* value;
		bool safe;
	};
	for (const Case& c : {Case{nullptr, false}, Case{"yes", true}, Case{"YES", false},
	                      Case{"yes ", false}, Case{"no", false}, Case{"", false}}) {
		if (c.value != nullptr)
			setenv("SAFEMODE", c.value, 1);
		else
			unsetenv("SAFEMODE");
		EXPECT_EQ(BootedInSafeMode(), c.safe) << (c.value != nullptr ? c.value : "(unset)");
	}
	// Puts the environment back for the tests that follow, and keeps a variable that was unset
	// apart from one that was set but empty. The checks above are EXPECTs, so a failed one still
	// gets here.
	if (saved != nullptr)
		setenv("SAFEMODE", keep.c_str(), 1);
	else
		unsetenv("SAFEMODE");
}

// Refs of three real files, in order.
class RefsTest : public testing::Test
{
protected:
	void SetUp() override
	{
		std::string folder = test_home::FreshFolder("refs");
		for (const char* name : {"one", "two", "three", "other"}) {
			std::string path = folder + "/" + name;
			std::ofstream(path) << name;
			entry_ref ref;
			// A failed ASSERT in SetUp() makes gtest skip the test body, so no test runs with refs
			// that were not filled in.
			ASSERT_EQ(YEntry(path.c_str()).GetRef(&ref), Y_OK);
			if (strcmp(name, "other") == 0)
				other = ref;
			else
				refs.push_back(ref);
		}
		// Only "one", "two" and "three" go into the message. The ref named "other" belongs to a
		// real file too but stays out, which gives ContainsEntryRef() a valid ref to reject.
		for (const entry_ref& ref : refs)
			message.AddRef("refs", &ref);
	}

	static entry_ref* Collect(entry_ref* ref, void* data)
	{
		// Stores a copy, so the list does not depend on how long the walk keeps its ref. Returning
		// null keeps the walk going.
		static_cast<std::vector<entry_ref>*>(data)->push_back(*ref);
		return nullptr;
	}
	// Keeps the first ref named "two" and stops there.
	static const entry_ref* FindTwo(const entry_ref* ref, void* data)
	{
		if (strcmp(ref->name, "two") != 0)
			return nullptr;
		*static_cast<entry_ref*>(data) = *ref;
		return static_cast<entry_ref*>(data);
	}

	YMessage message{'tREF'};
	std::vector<entry_ref> refs;
	entry_ref other;
};

TEST_F(RefsTest, EachEntryRefGivesTheRefsInOrderUpToTheMaximum)
{
	struct Case
	{
		int32 maxCount;
		size_t given;
	};
	// A negative maximum means no limit, one above the number of refs gives all three, and 0 gives
	// none. With 2 only "one" and "two" are seen.
	for (const Case& c : {Case{-1, 3}, Case{5, 3}, Case{2, 2}, Case{0, 0}}) {
		std::vector<entry_ref> seen;
		EXPECT_EQ(EachEntryRef(&message, Collect, &seen, c.maxCount), nullptr);
		// An ASSERT, since the loop below uses the same index in refs and must not run past its
		// three entries.
		ASSERT_EQ(seen.size(), c.given) << c.maxCount;
		for (size_t i = 0; i < seen.size(); i++)
			EXPECT_EQ(seen[i], refs[i]);
	}
	std::vector<entry_ref> all;
	EachEntryRef(&message, Collect, &all);
	EXPECT_EQ(all.size(), 3u);

	entry_ref found;
	const YMessage* constMessage = &message;
	// The result is whatever the callback returned. FindTwo() returns its data pointer, so the
	// address of found is expected here and not that of a ref inside the message.
	EXPECT_EQ(EachEntryRef(constMessage, FindTwo, &found), &found);
	EXPECT_EQ(found, refs[1]);
	// The first ref alone holds no "two".
	EXPECT_EQ(EachEntryRef(constMessage, FindTwo, &found, 1), nullptr);

	YMessage empty('tNON');
	std::vector<entry_ref> none;
	EXPECT_EQ(EachEntryRef(&empty, Collect, &none), nullptr);
	EXPECT_TRUE(none.empty());
}

TEST_F(RefsTest, ContainsEntryRefComparesEveryRef)
{
	for (const entry_ref& ref : refs)
		EXPECT_TRUE(ContainsEntryRef(&message, &ref)) << ref.name;
	EXPECT_FALSE(ContainsEntryRef(&message, &other));
	YMessage empty('tNON');
	EXPECT_FALSE(ContainsEntryRef(&empty, &refs[0]));
	EXPECT_FALSE(ContainsEntryRef(nullptr, &refs[0]));
}

// A file in the home, and bitmaps whose every byte starts as a marker.
class IconReadersTest : public testing::Test
{
protected:
	// Has to differ from the values the tests write as icon data (42, 7, 9, 5 and 20), or Count()
	// could not tell written bytes from untouched ones.
	static constexpr uint8 kUntouched = 0x11;

	void SetUp() override
	{
		path = test_home::FreshFolder("icons") + "/app";
		std::ofstream(path) << "#!/bin/sh\n";
	}
	static std::unique_ptr<YBitmap> Marked(int32 side)
	{
		// The edges of a rect are inclusive, so side - 1 gives side pixels. At one byte per pixel,
		// 32 gives 32 * 32 = 1024 bytes and 16 gives 256, the counts used in the tests.
		auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, side - 1, side - 1), Y_CMAP8);
		memset(bitmap->Bits(), kUntouched, bitmap->BitsLength());
		return bitmap;
	}
	// The number of bytes of the bitmap holding that value.
	static int32 Count(const YBitmap* bitmap, uint8 value)
	{
		const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
		int32 count = 0;
		for (int32 i = 0; i < bitmap->BitsLength(); i++)
			count += bits[i] == value ? 1 : 0;
		return count;
	}
	void Write(const char* attribute, type_code type, size_t length, uint8 value)
	{
		std::vector<uint8> data(length, value);
		// Opens the file anew by its path, apart from any file or node the test holds open. Those
		// are expected to see the new attribute without being reopened.
		YNode node(path.c_str());
		ASSERT_EQ(node.WriteAttr(attribute, type, 0, data.data(), data.size()),
		          static_cast<ssize_t>(length));
	}

	std::string path;
};

TEST_F(IconReadersTest, AppIconsAreReadWholeOrNotAtAll)
{
	YFile file(path.c_str(), Y_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), Y_OK);
	auto large = Marked(32);
	auto mini = Marked(16);
	EXPECT_EQ(GetAppIconFromAttr(&file, large.get(), Y_LARGE_ICON), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(GetAppIconFromAttr(&file, mini.get(), Y_MINI_ICON), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(Count(large.get(), kUntouched), 1024);

	Write(Y_LARGE_ICON_ATTRIBUTE, Y_LARGE_ICON_TYPE, 1024, 42);
	Write(Y_MINI_ICON_ATTRIBUTE, Y_MINI_ICON_TYPE, 256, 7);
	EXPECT_EQ(GetAppIconFromAttr(&file, large.get(), Y_LARGE_ICON), Y_OK);
	EXPECT_EQ(Count(large.get(), 42), 1024);
	EXPECT_EQ(GetAppIconFromAttr(&file, mini.get(), Y_MINI_ICON), Y_OK);
	EXPECT_EQ(Count(mini.get(), 7), 256);

	// A mini icon read into a large bitmap fills its left top corner only.
	auto corner = Marked(32);
	EXPECT_EQ(GetAppIconFromAttr(&file, corner.get(), Y_MINI_ICON), Y_OK);
	EXPECT_EQ(Count(corner.get(), 7), 256);
	// A row of the large bitmap is 32 bytes long. Bytes 0 to 15 hold the first row of the mini
	// icon and byte 16 is the first one beside it, so the icon must be copied row by row and not
	// as one run of 256 bytes.
	EXPECT_EQ(static_cast<const uint8*>(corner->Bits())[15], 7);
	EXPECT_EQ(static_cast<const uint8*>(corner->Bits())[16], kUntouched);

	// An oversized mini attribute gives the mini icon's 256 bytes and no more.
	Write(Y_MINI_ICON_ATTRIBUTE, Y_MINI_ICON_TYPE, 1024, 9);
	auto exact = Marked(16);
	EXPECT_EQ(GetAppIconFromAttr(&file, exact.get(), Y_MINI_ICON), Y_OK);
	EXPECT_EQ(Count(exact.get(), 9), 256);

	// A short attribute leaves the bitmap as it was.
	Write(Y_MINI_ICON_ATTRIBUTE, Y_MINI_ICON_TYPE, 100, 5);
	Write(Y_LARGE_ICON_ATTRIBUTE, Y_LARGE_ICON_TYPE, 1023, 5);
	auto untouchedMini = Marked(16);
	auto untouchedLarge = Marked(32);
	EXPECT_EQ(GetAppIconFromAttr(&file, untouchedMini.get(), Y_MINI_ICON), Y_BAD_DATA);
	EXPECT_EQ(GetAppIconFromAttr(&file, untouchedLarge.get(), Y_LARGE_ICON), Y_BAD_DATA);
	EXPECT_EQ(Count(untouchedMini.get(), kUntouched), 256);
	EXPECT_EQ(Count(untouchedLarge.get(), kUntouched), 1024);

	EXPECT_EQ(GetAppIconFromAttr(nullptr, large.get(), Y_LARGE_ICON), Y_BAD_VALUE);
	EXPECT_EQ(GetAppIconFromAttr(&file, nullptr, Y_LARGE_ICON), Y_BAD_VALUE);
}

TEST_F(IconReadersTest, FileIconsComeFromTheNodesOwnIcon)
{
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);
	auto bitmap = Marked(32);
	// Any negative status will do: the file has no icon of its own yet, and the bitmap must come
	// back unchanged.
	EXPECT_LT(GetFileIconFromAttr(&node, bitmap.get(), Y_LARGE_ICON), 0);
	EXPECT_EQ(Count(bitmap.get(), kUntouched), 1024);

	std::vector<uint8> bits(256, 20);
	YIconData icon(Y_MINI_ICON, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
	YNodeInfo info(&node);
	ASSERT_EQ(info.SetIcon(&icon, Y_MINI_ICON), Y_OK);
	auto mini = Marked(16);
	EXPECT_EQ(GetFileIconFromAttr(&node, mini.get(), Y_MINI_ICON), Y_OK);
	EXPECT_EQ(Count(mini.get(), 20), 256);
	// Only the mini icon was set. Asking for the large one still fails, so the mini icon does not
	// stand in for it.
	EXPECT_LT(GetFileIconFromAttr(&node, bitmap.get(), Y_LARGE_ICON), 0);
}

TEST(StringHelpersTest, TruncateLeafKeepsThePathUpToTheLastSlash)
{
	struct Case
	{
		const char* path;
		const char* leafless;
	};
	// The last slash itself is kept, so a path that ends in one stays whole, as does a name
	// without any slash.
	for (const Case& c : {Case{"/boot/home/file.txt", "/boot/home/"}, Case{"/file", "/"},
	                      Case{"/boot/home/", "/boot/home/"}, Case{"name", "name"}, Case{"", ""}}) {
		YString path(c.path);
		TruncateLeaf(&path);
		EXPECT_STREQ(path.String(), c.leafless) << c.path;
	}
	TruncateLeaf(nullptr);
}

TEST(DebugPrintTest, ColoursAndHexDumps)
{
	testing::internal::CaptureStdout();
	PrintToStream(make_color(1, 0xab, 0x10, 0xff));
	// The components are printed in hex without padding: 1 stays "1" and 0x10 becomes "10".
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "r:1, g:ab, b:10, a:ff\n");

	struct Case
	{
		std::string data;
		std::string dump;
	};
	// Each of the 16 places in a line takes three characters, two digits and a separator. Three
	// bytes leave 13 places to fill with blanks, so that the text column lines up.
	const std::string blanks13(13 * 3, ' ');
	// A comma follows a byte when more data comes after it, even across lines: the 16th byte ends
	// in a comma in the 18-byte case but in a blank in the 16-byte one. A space is shown as a dot
	// in the text column, like the newline. Empty data prints nothing.
	const Case cases[] = {
	    {"AB\n", "0x000000: 41,42,0a " + blanks13 + " 'AB.'\n"},
	    {"0123456789abcdef",
	     "0x000000: 30,31,32,33,34,35,36,37,38,39,61,62,63,64,65,66  '0123456789abcdef'\n"},
	    {"0123456789abcdef x",
	     "0x000000: 30,31,32,33,34,35,36,37,38,39,61,62,63,64,65,66, '0123456789abcdef'\n"
	     "0x000010: 20,78 " +
	         std::string(14 * 3, ' ') + " '.x'\n"},
	    {"", ""},
	};
	for (const Case& c : cases) {
		testing::internal::CaptureStdout();
		HexDump(c.data.data(), static_cast<int32>(c.data.size()));
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.dump) << c.data;
	}
}

// ---- Fades ---------------------------------------------------------------------

constexpr uint32 kColour = 0x00123456;

std::vector<uint32> Pixels(int32 width, int32 height, uint32 alpha)
{
	// Alpha takes the top byte and the colour the lower 24 bits, the layout that Alphas() takes
	// apart again.
	return std::vector<uint32>(size_t(width * height), (alpha << 24) | kColour);
}

std::vector<uint32> Alphas(const std::vector<uint32>& pixels)
{
	std::vector<uint32> alphas;
	for (uint32 pixel : pixels) {
		// Checked for each pixel on the way, so every fade test also proves that only the alpha
		// byte changes.
		EXPECT_EQ(pixel & 0x00FFFFFF, kColour);
		alphas.push_back(pixel >> 24);
	}
	return alphas;
}

TEST(FadeTest, HorizontalFadesEachRowAcrossTheBand)
{
	struct Case
	{
		int32 from, to;
		uint32 alpha;
		std::vector<uint32> row; // every row of the 5 x 2 bitmap
	};
	// Inside the band alpha becomes alpha * distance from "from" / band length. From 0 to 3 with
	// alpha 200, column 1 gets 200 * 1 / 3 = 66 and column 2 gets 133. From 1 to 9 with 160,
	// column 2 gets 160 * 1 / 8 = 20, and the band is cut off at the right edge. Columns outside
	// the band keep their alpha. An empty band or a negative end changes nothing.
	const Case cases[] = {
	    {0, 4, 200, {0, 50, 100, 150, 200}},
	    {4, 0, 200, {200, 150, 100, 50, 0}},
	    // Truncated products.
	    {0, 3, 200, {0, 66, 133, 200, 200}},
	    // From the right edge itself: the band reaches one column past the
	    // bitmap, which is left alone.
	    {5, 1, 200, {200, 200, 150, 100, 50}},
	    {1, 9, 160, {160, 0, 20, 40, 60}},
	    {2, 2, 200, {200, 200, 200, 200, 200}},
	    {-1, 3, 200, {200, 200, 200, 200, 200}},
	    {0, -3, 200, {200, 200, 200, 200, 200}},
	};
	for (const Case& c : cases) {
		std::vector<uint32> pixels = Pixels(5, 2, c.alpha);
		FadeRGBA32Horizontal(pixels.data(), 5, 2, c.from, c.to);
		std::vector<uint32> expected = c.row;
		expected.insert(expected.end(), c.row.begin(), c.row.end());
		EXPECT_EQ(Alphas(pixels), expected) << c.from << " to " << c.to;
	}
}

TEST(FadeTest, VerticalFadesRowsFromTheTopOrTowardsTheBottom)
{
	struct Case
	{
		int32 from, to;
		std::vector<uint32> column; // alpha of each row of the 2 x 5 bitmap
	};
	// The same rule applied to rows. From 5 to 3 the band is 2 long, so row 4, at distance 1, gets
	// 200 * 1 / 2 = 100, while row 3, at distance 2, keeps 200.
	const Case cases[] = {
	    {0, 4, {0, 50, 100, 150, 200}},
	    // From the height: the band ends at the last row.
	    {5, 3, {200, 200, 200, 200, 100}},
	    {5, 1, {200, 200, 150, 100, 50}},
	    {0, 2, {0, 100, 200, 200, 200}},
	    {3, 3, {200, 200, 200, 200, 200}},
	    {-5, 0, {200, 200, 200, 200, 200}},
	};
	for (const Case& c : cases) {
		std::vector<uint32> pixels = Pixels(2, 5, 200);
		FadeRGBA32Vertical(pixels.data(), 2, 5, c.from, c.to);
		std::vector<uint32> expected;
		// The bitmap is two pixels wide and stored row by row, so each row's alpha is expected
		// twice in succession.
		for (uint32 alpha : c.column)
			expected.insert(expected.end(), {alpha, alpha});
		EXPECT_EQ(Alphas(pixels), expected) << c.from << " to " << c.to;
	}
}

TEST(FadeTest, TransparentPixelsStayAsTheyAre)
{
	std::vector<uint32> pixels = Pixels(4, 4, 255);
	// Row 0, column 1: the vertical fade would bring an ordinary pixel here down to alpha 0. The
	// next one, index 4, is row 1, column 0, and has alpha 0 from the start with a colour of its
	// own, which must survive as well.
	pixels[1] = Y_TRANSPARENT_MAGIC_RGBA32;
	pixels[4] = 0x00ABCDEF;
	FadeRGBA32Horizontal(pixels.data(), 4, 4, 0, 3);
	FadeRGBA32Vertical(pixels.data(), 4, 4, 0, 3);
	EXPECT_EQ(pixels[1], Y_TRANSPARENT_MAGIC_RGBA32);
	EXPECT_EQ(pixels[4], 0x00ABCDEFu);
	// Faded twice: 255 * 2/3 = 170, then 170 * 2/3 = 113.
	EXPECT_EQ(pixels[2 * 4 + 2] >> 24, 113u);
	// The last row and column lie at the full end of both bands, where the factor is 3/3, so the
	// alpha stays 255.
	EXPECT_EQ(pixels[3 * 4 + 3] >> 24, 255u);
}

} // namespace
