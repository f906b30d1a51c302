// Resources: a program whose resources the build packed and appended, read
// by type and id or name; damaged files; the packer's errors.
#include "Subprocess.h"
#include "StorageTestSupport.h"

#include "app/Message.h"
#include "storage/File.h"
#include "storage/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using storage_test::make_folder;
using storage_test::read_file;
using storage_test::write_file;

namespace {

using test_process::capture;


// Reads the resources by id, by name and by index, then runs the carrier so that it reads itself.
// The ASSERT lines come before the lines that use the pointer or size they check, since a failed
// EXPECT would go on and read through it.
TEST(ResourcesTest, PackedResourcesLoadByIdAndName)
{
	YFile file(RESOURCE_CARRIER_PATH, Y_READ_ONLY);
	YResources resources(&file);
	ASSERT_EQ(resources.InitCheck(), Y_OK);
	EXPECT_EQ(resources.CountResources(), 5);

	size_t size = 0;
	const uint8* large = static_cast<const uint8*>(resources.LoadResource('ICON', 1001, &size));
	ASSERT_NE(large, nullptr);
	ASSERT_EQ(size, 1024u);
	EXPECT_EQ(large[0], 0x10);
	// As 32 rows of 32 bytes, 1024 in all, byte 33 = 1 * 32 + 1 is the second of the second row,
	// while 0 and 1023 are opposite corners.
	EXPECT_EQ(large[33], 0x3F);
	EXPECT_EQ(large[1023], 0x10);
	const uint8* mini =
	    static_cast<const uint8*>(resources.LoadResource('MICN', "Generic file", &size));
	ASSERT_NE(mini, nullptr);
	EXPECT_EQ(size, 256u);
	// The same place in 16 rows of 16 bytes: 1 * 16 + 1 = 17.
	EXPECT_EQ(mini[17], 0x3F);

	const char* greeting =
	    static_cast<const char*>(resources.LoadResource('CSTR', "greeting", &size));
	ASSERT_NE(greeting, nullptr);
	EXPECT_STREQ(greeting, "Hello, \"world\"");
	// The size counts the terminating null: 14 characters and 1 make 15.
	EXPECT_EQ(size, strlen(greeting) + 1);
	EXPECT_TRUE(resources.HasResource('RAWT', -3));
	EXPECT_FALSE(resources.HasResource('ICON', 1002));
	EXPECT_EQ(resources.LoadResource('ICON', "Generic", &size), nullptr);

	// The bitmap is an archive a YBitmap restores.
	const char* archived = static_cast<const char*>(resources.LoadResource('MSGG', 1039, &size));
	ASSERT_NE(archived, nullptr);
	YMessage bitmap;
	ASSERT_EQ(bitmap.Unflatten(archived, static_cast<ssize_t>(size)), Y_OK);
	int32 space = 0, rowBytes = 0;
	EXPECT_EQ(bitmap.FindInt32("_cspace", &space), Y_OK);
	EXPECT_EQ(space, 0x2008);
	EXPECT_EQ(bitmap.FindInt32("_rowbytes", &rowBytes), Y_OK);
	EXPECT_EQ(rowBytes, 8);
	const void* pixels;
	ssize_t pixelBytes = 0;
	ASSERT_EQ(bitmap.FindData("_data", 'RAWT', &pixels, &pixelBytes), Y_OK);
	// At 8 bytes a row this is two rows of two 32-bit pixels.
	ASSERT_EQ(pixelBytes, 16);
	EXPECT_EQ(static_cast<const uint32*>(pixels)[0], 0xFFFF0000u);

	type_code type;
	int32 id;
	const char* name;
	// Indexes start at 0, so with five resources 4 is the last and 5 is refused. The negative id
	// must come back with its sign.
	ASSERT_TRUE(resources.GetResourceInfo(4, &type, &id, &name, &size));
	EXPECT_EQ(type, 'RAWT');
	EXPECT_EQ(id, -3);
	EXPECT_STREQ(name, "raw");
	EXPECT_FALSE(resources.GetResourceInfo(5, &type, &id, &name, &size));

	// The program still runs and finds its own resources.
	int status = -1;
	// The program looks the string up by id 7, not by name as above, so both keys must lead to the
	// same resource.
	EXPECT_EQ(capture({RESOURCE_CARRIER_PATH}, &status), "5 Hello, \"world\"\n");
	EXPECT_EQ(status, 0);
}

// Packs the manifest once, proves the result readable, then derives the damaged files from that
// good copy, so that a failure below comes from the damage.
TEST(ResourcesTest, DamagedFilesAreErrors)
{
	std::string folder = make_folder();
	std::string packed = folder + "/packed.rsrc";
	int status = -1;
	capture({RESOURCE_PACKER_PATH, RESOURCE_MANIFEST_PATH, "-o", packed}, &status);
	ASSERT_EQ(status, 0);
	std::string good = read_file(packed);
	{
		YFile file(packed.c_str(), Y_READ_ONLY);
		YResources resources(&file);
		EXPECT_EQ(resources.InitCheck(), Y_OK);
		EXPECT_EQ(resources.CountResources(), 5);
	}
	// Every cut and every broken byte of the index: an error or a sound
	// reading, never a read out of bounds.
	std::string damaged = folder + "/damaged";
	// The cuts run 0, 3, 6 up to 141, below 16 + 120 + 8 = 144. The whole packed file must be
	// longer than that, or substr would return it uncut and it would open.
	for (size_t cut = 0; cut < 16 + 5 * 24 + 8; cut += 3) {
		write_file(damaged, good.substr(0, cut));
		YFile file(damaged.c_str(), Y_READ_ONLY);
		YResources resources(&file);
		EXPECT_NE(resources.InitCheck(), Y_OK) << cut;
	}
	// XOR with a nonzero value changes the byte whatever it was. No status is expected, because
	// some changed bytes still leave a readable index; the load then follows the changed entries.
	for (size_t at = 8; at < 16 + 5 * 24; at++) {
		std::string broken = good;
		broken[at] = static_cast<char>(broken[at] ^ 0xA5);
		write_file(damaged, broken);
		YFile file(damaged.c_str(), Y_READ_ONLY);
		YResources resources(&file);
		size_t size;
		if (resources.InitCheck() == Y_OK)
			resources.LoadResource('ICON', 1001, &size);
	}
	// A trailer that claims more than the file holds.
	std::string trailer = std::string("\xff\xff\xff\x00\x00\x00\x00\x00", 8) + "ORCHREND";
	// The number needs its explicit length of 8, as its zero bytes would end a C string. In either
	// byte order it is far more than the 28 bytes of this file.
	write_file(damaged, "ELF and more" + trailer);
	YFile file(damaged.c_str(), Y_READ_ONLY);
	YResources resources(&file);
	EXPECT_EQ(resources.InitCheck(), Y_BAD_DATA);
	write_file(damaged, "no resources at all");
	YFile plain(damaged.c_str(), Y_READ_ONLY);
	// The same object is pointed at another file; after the failure it must hold nothing to load,
	// and the load accepts a null size.
	EXPECT_EQ(resources.SetTo(&plain), Y_BAD_DATA);
	EXPECT_EQ(resources.LoadResource('ICON', 1001, nullptr), nullptr);
}

// Each manifest overwrites the one before in the same folder, and the packer must exit with 1 for
// it.
TEST(ResourcesTest, ThePackerRefusesBadManifests)
{
	std::string folder = make_folder();
	write_file(folder + "/short.hex", "00 11 22");
	const char* manifests[] = {
	    "ICON 1 - hex:short.hex\n",                   // an icon of the wrong size
	    "CSTR x - text:\"a\"\n",                      // no id
	    "CSTR 1 \"open - text:\"a\"\n",               // an unclosed name
	    "CSTR 1 - text:\"a\"\nCSTR 1 - text:\"b\"\n", // the same type and id twice
	    "CSTR 1 - file:missing\n",
	    "CSTR 1 - image:short.hex\n",
	    "TOOLONG 1 - text:\"a\"\n",
	};
	for (const char* manifest : manifests) {
		write_file(folder + "/manifest", manifest);
		int status = -1;
		capture({RESOURCE_PACKER_PATH, folder + "/manifest", "-o", folder + "/out"}, &status);
		EXPECT_EQ(status, 1) << manifest;
	}
}

} // namespace
