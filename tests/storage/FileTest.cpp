/*
 * Checks YFile on real files: which open modes succeed and what they then permit, how the position
 * moves, and how links, folders and FIFOs are treated. The fixture writes a ten-byte file before
 * each test. Results are read back with read_file, apart from the YFile under test, so a write
 * counts only once it shows in the file.
 */
#include "StorageTestSupport.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using storage_test::read_file;
using storage_test::write_file;

namespace {

class FileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fFolder = storage_test::make_folder();
		fPath = fFolder + "/file";
		write_file(fPath, "0123456789");
	}

	std::string fFolder;
	std::string fPath;
};

TEST_F(FileTest, OpenModes)
{
	// The order matters for "missing": the read-only case must come before the one that creates
	// it.
	const struct
	{
		const char* name;
		uint32 mode;
		status_t status;
		bool readable;
		bool writable;
	} cases[] = {
	    {"file", Y_READ_ONLY, Y_OK, true, false},
	    {"file", Y_WRITE_ONLY, Y_OK, false, true},
	    {"file", Y_READ_WRITE, Y_OK, true, true},
	    {"missing", Y_READ_ONLY, Y_ENTRY_NOT_FOUND, false, false},
	    {"missing", Y_READ_WRITE | Y_CREATE_FILE, Y_OK, true, true},
	    {"file", Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS, Y_FILE_EXISTS, false, false},
	    {".", Y_READ_ONLY, Y_OK, false, false}, // a folder, for its attributes
	    {".", Y_READ_WRITE, Y_IS_A_DIRECTORY, false, false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(std::string(test.name) + " " + std::to_string(test.mode));
		YFile file((fFolder + "/" + test.name).c_str(), test.mode);
		ASSERT_EQ(file.InitCheck(), test.status);
		// Opening a folder for reading succeeds, but the readable and writable columns do not
		// describe it, so its case stops here.
		if (test.status != Y_OK || std::string(test.name) == ".")
			continue;
		EXPECT_EQ(file.IsReadable(), test.readable);
		EXPECT_EQ(file.IsWritable(), test.writable);
		char byte;
		EXPECT_EQ(file.Read(&byte, 1) >= 0, test.readable);
		EXPECT_EQ(file.WriteAt(20, "z", 1) == 1, test.writable);
	}
	char byte;
	YFile folder(fFolder.c_str(), Y_READ_ONLY);
	EXPECT_LT(folder.Read(&byte, 1), 0);
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
	YFile file(fPath.c_str(), Y_READ_WRITE);
	char buffer[16] = {};
	EXPECT_EQ(file.Read(buffer, 4), 4);
	EXPECT_EQ(std::string(buffer, 4), "0123");
	EXPECT_EQ(file.Position(), 4);
	// Two before the end of ten bytes is 8, so the write below replaces "89" and leaves the size
	// alone.
	EXPECT_EQ(file.Seek(-2, SEEK_END), 8);
	EXPECT_EQ(file.Write("AB", 2), 2);
	EXPECT_EQ(read_file(fPath), "01234567AB");
	EXPECT_EQ(file.ReadAt(1, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "123");
	EXPECT_EQ(file.Seek(-100, SEEK_SET), Y_BAD_VALUE);
	ASSERT_EQ(file.SetSize(3), Y_OK);
	off_t size;
	ASSERT_EQ(file.GetSize(&size), Y_OK);
	EXPECT_EQ(size, 3);
	// The write left the position at 10 and the refused seek must not have reset it, so it lies
	// beyond the new size of 3. That reads as 0 bytes, not as an error.
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0); // past the end

	YFile erased(fPath.c_str(), Y_WRITE_ONLY | Y_ERASE_FILE);
	EXPECT_EQ(read_file(fPath), "");
	YFile appending(fPath.c_str(), Y_WRITE_ONLY | Y_OPEN_AT_END);
	EXPECT_EQ(appending.WriteAt(0, "a", 1), 1);
	// The file was empty when opened, so a position fixed at that moment would be 0 and overwrite
	// the "a". Getting "ab" shows that the write goes to the current end.
	EXPECT_EQ(appending.Write("b", 1), 1);
	EXPECT_EQ(read_file(fPath), "ab");
}

TEST_F(FileTest, LinksAreFollowedAndFifosNeverBlock)
{
	ASSERT_EQ(symlink("file", (fFolder + "/link").c_str()), 0);
	YFile viaLink((fFolder + "/link").c_str(), Y_READ_ONLY);
	ASSERT_EQ(viaLink.InitCheck(), Y_OK);
	char buffer[4];
	EXPECT_EQ(viaLink.Read(buffer, 4), 4);

	// Creating through a dangling link makes the file it names.
	ASSERT_EQ(symlink("made", (fFolder + "/dangling").c_str()), 0);
	YFile made((fFolder + "/dangling").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
	ASSERT_EQ(made.InitCheck(), Y_OK);
	EXPECT_EQ(access((fFolder + "/made").c_str(), F_OK), 0);

	ASSERT_EQ(mkfifo((fFolder + "/fifo").c_str(), 0600), 0);
	// Nobody holds the other end of this FIFO, so a plain blocking open would hang the test
	// instead of failing.
	EXPECT_EQ(YFile((fFolder + "/fifo").c_str(), Y_READ_ONLY).InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YFile((fFolder + "/fifo").c_str(), Y_WRITE_ONLY | Y_CREATE_FILE).InitCheck(),
	          Y_BAD_VALUE);
}

} // namespace
