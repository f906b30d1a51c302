// Archiving: the class name in an archive, and making objects again through
// the registry of Instantiate functions.
#include "app/Archivable.h"

#include "TemporaryHome.h"
#include "app/Handler.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "support/Errors.h"

#include "kernel/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class Shape : public YArchivable
{
public:
	explicit Shape(int32 sides) : fSides(sides) {}
	explicit Shape(YMessage* archive) : YArchivable(archive), fSides(0)
	{
		archive->FindInt32("sides", &fSides);
	}
	status_t Archive(YMessage* into, bool deep) const override
	{
		status_t status = YArchivable::Archive(into, deep);
		return status == Y_OK ? into->AddInt32("sides", fSides) : status;
	}
	static YArchivable* Instantiate(YMessage* archive)
	{
		return validate_instantiation(archive, "(anonymous namespace)::Shape") ? new Shape(archive)
		                                                                       : nullptr;
	}
	int32 fSides;
};

TEST(ArchivableTest, ArchivesNameTheClassAndMakeItAgain)
{
	YMessage archive;
	Shape triangle(3);
	ASSERT_EQ(triangle.Archive(&archive, true), Y_OK);
	const char* name;
	ASSERT_EQ(archive.FindString("class", &name), Y_OK);
	EXPECT_STREQ(name, "(anonymous namespace)::Shape");
	// Archiving twice names the class once.
	triangle.Archive(&archive, true);
	type_code type;
	int32 count;
	archive.GetInfo("class", &type, &count);
	EXPECT_EQ(count, 1);

	EXPECT_TRUE(validate_instantiation(&archive, "(anonymous namespace)::Shape"));
	EXPECT_FALSE(validate_instantiation(&archive, "Circle"));
	EXPECT_EQ(instantiate_object(&archive), nullptr); // not registered yet
	register_instantiation_func("(anonymous namespace)::Shape", Shape::Instantiate);
	EXPECT_NE(find_instantiation_func("(anonymous namespace)::Shape"), nullptr);
	std::unique_ptr<YArchivable> made(instantiate_object(&archive));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(static_cast<Shape*>(made.get())->fSides, 3);

	// An archive that names an add-on makes nothing, even of a known class,
	// unless the add-on check allows it: with none installed, nothing is.
	YMessage named(archive);
	named.AddString("add_on", "application/x-vnd.Some-App");
	image_id image = 0;
	EXPECT_EQ(instantiate_object(&named, &image), nullptr);
	EXPECT_EQ(image, Y_ERROR);
	set_add_on_check_hook([](const char* addOn) {
		return strcmp(addOn, "application/x-vnd.Some-App") == 0 ? Y_ADD_ON_IS_PROGRAM
		                                                        : Y_ADD_ON_LOADABLE;
	});
	made.reset(instantiate_object(&named, &image));
	EXPECT_NE(made, nullptr);
	EXPECT_EQ(image, Y_ERROR);
	// An add-on that may be loaded but cannot be makes nothing.
	archive.AddString("add_on", "/nonexistent/add-on.so");
	EXPECT_EQ(instantiate_object(&archive, &image), nullptr);
	set_add_on_check_hook(nullptr);
	EXPECT_EQ(instantiate_object(&named, &image), nullptr);
}

// The add-on check is given the file that will be loaded, and nothing done to
// the archive's path after the check changes what is loaded: here a link in
// the allowed folder, re-pointed by the check itself to a copy outside it.
struct SwapCheck
{
	static add_on_verdict Check(const char* addOn)
	{
		checked = addOn;
		std::string moved = link + ".new";
		symlink(outside.c_str(), moved.c_str());
		rename(moved.c_str(), link.c_str());
		return checked.compare(0, allowed.size() + 1, allowed + "/") == 0 ? Y_ADD_ON_LOADABLE
		                                                                  : Y_ADD_ON_REFUSED;
	}
	static inline std::string allowed, link, outside, checked;
};

TEST(ArchivableTest, TheAddOnCheckedIsTheAddOnLoaded)
{
	std::string folder = test_home::FreshFolder("swapped-add-on");
	SwapCheck::allowed = folder + "/allowed";
	std::filesystem::create_directory(SwapCheck::allowed);
	std::string inside = SwapCheck::allowed + "/add-on.so";
	SwapCheck::outside = folder + "/outside.so";
	SwapCheck::link = SwapCheck::allowed + "/link.so";
	std::filesystem::copy_file(KERNEL_TEST_ADD_ON_PATH, inside);
	std::filesystem::copy_file(KERNEL_TEST_ADD_ON_PATH, SwapCheck::outside);
	ASSERT_EQ(symlink(inside.c_str(), SwapCheck::link.c_str()), 0);

	register_instantiation_func("(anonymous namespace)::Shape", Shape::Instantiate);
	YMessage archive;
	Shape(4).Archive(&archive, true);
	archive.AddString("add_on", SwapCheck::link.c_str());
	set_add_on_check_hook(SwapCheck::Check);
	image_id image = Y_ERROR;
	std::unique_ptr<YArchivable> made(instantiate_object(&archive, &image));
	EXPECT_NE(made, nullptr);
	EXPECT_EQ(SwapCheck::checked, inside);
	ASSERT_GT(image, 0);
	image_info info;
	ASSERT_EQ(get_image_info(image, &info), Y_OK);
	EXPECT_EQ(std::string(info.name), inside);
	void* answer = nullptr;
	ASSERT_EQ(get_image_symbol(image, "kernel_test_add_on_answer", Y_SYMBOL_TYPE_TEXT, &answer),
	          Y_OK);
	ASSERT_EQ(find_image_for_address(answer, &info), Y_OK);
	EXPECT_EQ(std::string(info.name), inside);
	EXPECT_EQ(unload_add_on(image), Y_OK);

	// Now the link leads outside: the check sees that, and nothing is loaded.
	image = Y_ERROR;
	made.reset(instantiate_object(&archive, &image));
	EXPECT_EQ(made, nullptr);
	EXPECT_EQ(SwapCheck::checked, SwapCheck::outside);
	EXPECT_EQ(image, Y_ERROR);
	set_add_on_check_hook(nullptr);
	std::filesystem::remove_all(folder);
}

TEST(ArchivableTest, HandlersKeepTheirName)
{
	YHandler handler("named");
	YMessage archive;
	ASSERT_EQ(handler.Archive(&archive), Y_OK);
	std::unique_ptr<YArchivable> made(YHandler::Instantiate(&archive));
	ASSERT_NE(made, nullptr);
	EXPECT_STREQ(static_cast<YHandler*>(made.get())->Name(), "named");
}

} // namespace
