// Add-on images and the list of loaded objects, with real shared objects built
// for the test.
#include "kernel/Image.h"
#include "kernel/OS.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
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
	char folder[] = "/tmp/kernel-image-test-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string text = std::string(folder) + "/notes.so";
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
	    {folder, Y_NOT_AN_EXECUTABLE},
	    {text.c_str(), Y_NOT_AN_EXECUTABLE},
	    {kBrokenAddOnPath, Y_MISSING_SYMBOL},
	};
	for (const Case& test : cases)
		EXPECT_EQ(load_add_on(test.path), test.expected) << (test.path ? test.path : "null");

	unlink(text.c_str());
	rmdir(folder);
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
