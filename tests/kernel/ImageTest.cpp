// Add-on images and the list of loaded objects, with real shared objects built
// for the test.
#include "kernel/Image.h"

#include "TemporaryHome.h"
#include "kernel/OS.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kAddOnPath = KERNEL_TEST_ADD_ON_PATH;
constexpr const char* kBrokenAddOnPath = KERNEL_TEST_BROKEN_ADD_ON_PATH;

typedef int32 (*answer_function)(int32);

std::string program_path()
{
	char path[PATH_MAX] = {};
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	return std::string(path, length > 0 ? length : 0);
}

bool holds(const void* start, int32 size, const void* address)
{
	auto at = static_cast<const char*>(address);
	auto from = static_cast<const char*>(start);
	return at >= from && at < from + size;
}

TEST(ImageTest, LoadsAnAddOnAndCallsItsSymbols)
{
	image_id image = load_add_on(kAddOnPath);
	ASSERT_GT(image, 0) << kAddOnPath;

	void* location = nullptr;
	ASSERT_EQ(get_image_symbol(image, "kernel_test_add_on_answer", Y_SYMBOL_TYPE_TEXT, &location),
	          Y_OK);
	EXPECT_EQ(reinterpret_cast<answer_function>(location)(8), 50);
	ASSERT_EQ(get_image_symbol(image, "kernel_test_add_on_value", Y_SYMBOL_TYPE_DATA, &location),
	          Y_OK);
	EXPECT_EQ(*static_cast<int32*>(location), 1234);
	EXPECT_EQ(get_image_symbol(image, "no_such_symbol", Y_SYMBOL_TYPE_ANY, &location),
	          Y_MISSING_SYMBOL);
	EXPECT_EQ(get_image_symbol(image, nullptr, Y_SYMBOL_TYPE_ANY, &location), Y_BAD_VALUE);

	ASSERT_EQ(unload_add_on(image), Y_OK);
	EXPECT_EQ(unload_add_on(image), Y_BAD_IMAGE_ID);
	EXPECT_EQ(get_image_symbol(image, "kernel_test_add_on_answer", Y_SYMBOL_TYPE_TEXT, &location),
	          Y_BAD_IMAGE_ID);
}

// Files that are no add-on: a missing file, a folder, text, an object that
// needs what nobody provides.
TEST(ImageTest, LoadingWhatIsNoAddOnFailsClearly)
{
	const std::string folder = test_home::FreshFolder("not-add-ons");
	std::string text = folder + "/notes.so";
	FILE* file = fopen(text.c_str(), "w");
	ASSERT_NE(file, nullptr);
	fputs("not an object\n", file);
	fclose(file);

	struct Case
	{
		const char* path;
		status_t expected;
	};
	const Case cases[] = {
	    {nullptr, Y_BAD_VALUE},
	    {"", Y_BAD_VALUE},
	    {"/nonexistent/add-on.so", Y_ENTRY_NOT_FOUND},
	    {folder.c_str(), Y_NOT_AN_EXECUTABLE},
	    {text.c_str(), Y_NOT_AN_EXECUTABLE},
	    {kBrokenAddOnPath, Y_MISSING_SYMBOL},
	};
	for (const Case& test : cases)
		EXPECT_EQ(load_add_on(test.path), test.expected) << (test.path ? test.path : "null");

	unlink(text.c_str());
	rmdir(folder.c_str());
}

TEST(ImageTest, TheImageListHoldsTheProgramAndTheAddOn)
{
	image_id image = load_add_on(kAddOnPath);
	ASSERT_GT(image, 0);
	void* function = nullptr;
	void* data = nullptr;
	ASSERT_EQ(get_image_symbol(image, "kernel_test_add_on_answer", Y_SYMBOL_TYPE_TEXT, &function),
	          Y_OK);
	ASSERT_EQ(get_image_symbol(image, "kernel_test_add_on_value", Y_SYMBOL_TYPE_DATA, &data), Y_OK);

	image_info info;
	int32 cookie = 0;
	int count = 0;
	bool foundAddOn = false;
	while (get_next_image_info(0, &cookie, &info) == Y_OK) {
		if (count++ == 0) {
			EXPECT_EQ(info.type, Y_APP_IMAGE);
			EXPECT_EQ(std::string(info.name), program_path());
		}
		if (info.id == image) {
			foundAddOn = true;
			EXPECT_EQ(info.type, Y_ADD_ON_IMAGE);
			EXPECT_STREQ(info.name, kAddOnPath);
			EXPECT_TRUE(holds(info.text, info.text_size, function));
			EXPECT_TRUE(holds(info.data, info.data_size, data));
		}
	}
	EXPECT_TRUE(foundAddOn);
	EXPECT_GT(count, 2);
	// The walk ends and stays ended.
	EXPECT_EQ(get_next_image_info(0, &cookie, &info), Y_BAD_VALUE);
	cookie = 0;
	EXPECT_EQ(get_next_image_info(current_team() + 1, &cookie, &info), Y_BAD_TEAM_ID);

	ASSERT_EQ(find_image_for_address(function, &info), Y_OK);
	EXPECT_EQ(info.id, image);
	EXPECT_STREQ(info.name, kAddOnPath);
	ASSERT_EQ(find_image_for_address(data, &info), Y_OK);
	EXPECT_EQ(info.id, image);
	ASSERT_EQ(find_image_for_address(reinterpret_cast<const void*>(&program_path), &info), Y_OK);
	EXPECT_EQ(info.type, Y_APP_IMAGE);
	image_id program = info.id;
	EXPECT_EQ(find_image_for_address(nullptr, &info), Y_BAD_ADDRESS);

	// Ids stay with their objects from one walk to the next.
	ASSERT_EQ(get_image_info(program, &info), Y_OK);
	EXPECT_EQ(std::string(info.name), program_path());
	ASSERT_EQ(get_image_info(image, &info), Y_OK);
	EXPECT_STREQ(info.name, kAddOnPath);

	ASSERT_EQ(unload_add_on(image), Y_OK);
	EXPECT_EQ(get_image_info(image, &info), Y_BAD_IMAGE_ID);
}

} // namespace

namespace {

// Two copies of the test add-on (two files, the same code) in a folder of
// their own, and which of them holds a given address.
class AddOnCopies : public testing::Test
{
protected:
	void SetUp() override
	{
		folder = test_home::FreshFolder("add-on-copies");
		first = folder + "/first.so";
		second = folder + "/second.so";
		for (const std::string& copy : {first, second})
			std::filesystem::copy_file(kAddOnPath, copy);
	}
	void TearDown() override { std::filesystem::remove_all(folder); }

	// The file whose loaded code answers the add-on's function.
	static std::string FileOfAnswer(image_id image)
	{
		void* function = nullptr;
		if (get_image_symbol(image, "kernel_test_add_on_answer", Y_SYMBOL_TYPE_TEXT, &function) !=
		    Y_OK)
			return "no symbol";
		image_info info;
		if (find_image_for_address(function, &info) != Y_OK || info.id != image)
			return "no image";
		return info.name;
	}

	static size_t OpenDescriptors()
	{
		size_t count = 0;
		for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
			Y_UNUSED(entry);
			count++;
		}
		return count;
	}

	static bool Listed(const std::string& path)
	{
		image_info info;
		int32 cookie = 0;
		while (get_next_image_info(0, &cookie, &info) == Y_OK) {
			if (path == info.name)
				return true;
		}
		return false;
	}

	std::string folder;
	std::string first;
	std::string second;
};

// What is loaded is the file that was opened, whatever its path names by the
// time of the load.
TEST_F(AddOnCopies, TheFileOpenedIsTheFileLoaded)
{
	std::string link = folder + "/link.so";
	ASSERT_EQ(symlink(first.c_str(), link.c_str()), 0);
	YPrivate::AddOnFile file;
	ASSERT_EQ(file.Open(link.c_str()), Y_OK);
	// The opened file's own path, the link resolved.
	EXPECT_EQ(file.Path(), first);
	// The link re-pointed, and the file itself replaced by another, after the open.
	std::string moved = link + ".new";
	ASSERT_EQ(symlink(second.c_str(), moved.c_str()), 0);
	ASSERT_EQ(rename(moved.c_str(), link.c_str()), 0);
	std::string aside = folder + "/aside.so";
	ASSERT_EQ(rename(first.c_str(), aside.c_str()), 0);
	ASSERT_EQ(symlink(second.c_str(), first.c_str()), 0);

	image_id image = file.Load();
	ASSERT_GT(image, 0);
	EXPECT_EQ(file.Load(), Y_NO_INIT); // once
	EXPECT_EQ(FileOfAnswer(image), first);
	EXPECT_FALSE(Listed(second));
	EXPECT_EQ(unload_add_on(image), Y_OK);

	// A path that no longer names the file it was opened as is refused,
	// and what is not a regular file is never opened for reading.
	YPrivate::AddOnFile gone;
	EXPECT_EQ(gone.Open("/dev/null"), Y_NOT_AN_EXECUTABLE);
	EXPECT_EQ(gone.Open(folder.c_str()), Y_NOT_AN_EXECUTABLE);
	EXPECT_EQ(gone.Load(), Y_NO_INIT);
}

// The loader knows an object by the names it was loaded under; a name of a
// descriptor that an earlier add-on used must not bring that add-on back in
// place of another file, also when the earlier one stays loaded after its
// unload (here because someone else holds it too).
TEST_F(AddOnCopies, AddOnsLoadedOneAfterAnotherAreEachThemselves)
{
	size_t descriptors = OpenDescriptors();
	image_id one = load_add_on(first.c_str());
	ASSERT_GT(one, 0);
	EXPECT_EQ(FileOfAnswer(one), first);
	image_id two = load_add_on(second.c_str());
	ASSERT_GT(two, 0);
	EXPECT_NE(two, one);
	EXPECT_EQ(FileOfAnswer(two), second);
	EXPECT_EQ(unload_add_on(two), Y_OK);
	EXPECT_FALSE(Listed(second));

	void* elsewhere = dlopen(first.c_str(), RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(elsewhere, nullptr);
	EXPECT_EQ(unload_add_on(one), Y_OK);
	two = load_add_on(second.c_str());
	ASSERT_GT(two, 0);
	EXPECT_EQ(FileOfAnswer(two), second);
	// The same file loaded twice is one object under two ids.
	image_id again = load_add_on(second.c_str());
	ASSERT_GT(again, 0);
	void* a = nullptr;
	void* b = nullptr;
	get_image_symbol(two, "kernel_test_add_on_value", Y_SYMBOL_TYPE_DATA, &a);
	get_image_symbol(again, "kernel_test_add_on_value", Y_SYMBOL_TYPE_DATA, &b);
	EXPECT_EQ(a, b);
	EXPECT_EQ(unload_add_on(again), Y_OK);
	EXPECT_EQ(unload_add_on(two), Y_OK);
	dlclose(elsewhere);
	// Every descriptor is let go once nothing is loaded through it.
	image_id last = load_add_on(second.c_str());
	ASSERT_GT(last, 0);
	EXPECT_EQ(unload_add_on(last), Y_OK);
	EXPECT_EQ(OpenDescriptors(), descriptors);
}

} // namespace
