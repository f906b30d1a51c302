/*
 * Exercises two in-memory streams: YMallocIO, which grows its own storage, and YMemoryIO, which
 * works inside a buffer the caller supplies. Read, Write and Seek share one position, so the order
 * of calls within a test matters; ReadAt takes an offset and leaves that position alone. Transfers
 * return a byte count or a status code, and each test then compares the resulting bytes and size.
 * The YMemoryIO tests run on a fixture whose guard bytes reveal writes outside the buffer.
 */
#include "support/DataIO.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Contents(const YMallocIO& io)
{
	// Built from pointer and length, because the zero bytes that fill gaps would end a plain C
	// string early.
	return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

TEST(MallocIOTest, WritesReadsAndSeeks)
{
	YMallocIO io;
	EXPECT_EQ(io.Buffer(), nullptr);
	EXPECT_EQ(io.Write("hello", 5), 5);
	EXPECT_EQ(io.Write(" world", 6), 6);
	EXPECT_EQ(io.Position(), 11);
	EXPECT_EQ(Contents(io), "hello world");

	// The end is 11, so -5 lands on 6, where "world" starts.
	EXPECT_EQ(io.Seek(-5, SEEK_END), 6);
	char buffer[16] = {};
	EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 5); // up to the end
	EXPECT_STREQ(buffer, "world");
	EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0);

	EXPECT_EQ(io.Seek(0, SEEK_SET), 0);
	EXPECT_EQ(io.Write("J", 1), 1); // overwrites in place
	// The one-byte write left the position at 1, so three further is 4. The ReadAt below must not
	// disturb it: the checks after the bad seeks expect 4 again.
	EXPECT_EQ(io.Seek(3, SEEK_CUR), 4);
	EXPECT_EQ(io.ReadAt(0, buffer, 5), 5);
	EXPECT_EQ(std::string(buffer, 5), "Jello");
	EXPECT_EQ(io.BufferLength(), 11u);

	// Bad positions move nothing.
	EXPECT_EQ(io.Seek(-1, SEEK_SET), Y_BAD_VALUE);
	// Position 4 plus the largest offset does not fit in 64 bits, so the sum must be refused, not
	// wrapped.
	EXPECT_EQ(io.Seek(Y_INT64_MAX, SEEK_CUR), Y_BAD_VALUE);
	EXPECT_EQ(io.Seek(0, 99), Y_BAD_VALUE);
	EXPECT_EQ(io.Position(), 4);
	EXPECT_EQ(io.ReadAt(-1, buffer, 1), Y_BAD_VALUE);
	EXPECT_EQ(io.WriteAt(-1, "x", 1), Y_BAD_VALUE);
}

TEST(MallocIOTest, WritingPastTheEndFillsTheGapWithZeros)
{
	YMallocIO io;
	EXPECT_EQ(io.Seek(4, SEEK_SET), 4); // past the end: allowed
	EXPECT_EQ(io.BufferLength(), 0u);
	EXPECT_EQ(io.Write("ab", 2), 2);
	EXPECT_EQ(Contents(io), std::string("\0\0\0\0ab", 6));
	// The data ends at 6, so bytes 6 to 9 become zeros and the size becomes 11.
	EXPECT_EQ(io.WriteAt(10, "c", 1), 1);
	EXPECT_EQ(Contents(io), std::string("\0\0\0\0ab\0\0\0\0c", 11));
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), Y_OK);
	EXPECT_EQ(size, 11);
}

TEST(MallocIOTest, GrowsInBlocksOfAnySize)
{
	// The 500 pieces come to 1890 bytes: less than one block of 4096, but several of 256, and
	// hundreds of 1 or 3.
	for (size_t blockSize : {1, 3, 256, 4096}) {
		YMallocIO io;
		io.SetBlockSize(blockSize);
		std::string expected;
		for (int i = 0; i < 500; i++) {
			std::string piece = std::to_string(i) + ";";
			ASSERT_EQ(io.Write(piece.data(), piece.size()), ssize_t(piece.size()));
			expected += piece;
		}
		EXPECT_EQ(Contents(io), expected) << blockSize;
	}
}

TEST(MallocIOTest, SetSizeCutsAndZeroFills)
{
	YMallocIO io;
	io.Write("abcdef", 6);
	EXPECT_EQ(io.SetSize(3), Y_OK);
	EXPECT_EQ(Contents(io), "abc");
	EXPECT_EQ(io.Position(), 6); // stays
	EXPECT_EQ(io.SetSize(5), Y_OK);
	EXPECT_EQ(Contents(io), std::string("abc\0\0", 5)); // the cut bytes do not come back
	EXPECT_EQ(io.SetSize(-1), Y_BAD_VALUE);
	EXPECT_EQ(io.SetSize(0), Y_OK);
	EXPECT_EQ(io.BufferLength(), 0u);
	EXPECT_EQ(io.Write("x", 1), 1); // at position 6 still
	EXPECT_EQ(Contents(io), std::string("\0\0\0\0\0\0x", 7));
}

// A caller's buffer with guard bytes on both sides, to catch writes outside it.
class MemoryIOTest : public testing::Test
{
protected:
	void SetUp() override
	{
		memset(fMemory, '#', sizeof(fMemory));
		memcpy(Buffer(), "01234567", kSize);
	}
	char* Buffer() { return fMemory + 4; }
	void ExpectGuardsIntact()
	{
		EXPECT_EQ(std::string(fMemory, 4), "####");
		EXPECT_EQ(std::string(fMemory + 4 + kSize, 4), "####");
	}

	static constexpr size_t kSize = 8;
	// Four guard bytes, the eight of the buffer, then four more guards.
	char fMemory[kSize + 8];
};

TEST_F(MemoryIOTest, WritesAreClampedToTheBuffer)
{
	YMemoryIO io(Buffer(), kSize);
	EXPECT_EQ(io.Seek(4, SEEK_SET), 4);
	EXPECT_EQ(io.Write("abcdefgh", 8), 4); // what fits
	EXPECT_EQ(io.Position(), 8);
	EXPECT_EQ(io.Write("x", 1), Y_DEVICE_FULL);
	EXPECT_EQ(io.WriteAt(100, "x", 1), Y_DEVICE_FULL);
	// An empty write succeeds even though the buffer is full.
	EXPECT_EQ(io.WriteAt(0, "x", 0), 0);
	EXPECT_EQ(std::string(Buffer(), kSize), "0123abcd");
	ExpectGuardsIntact();

	char read[16] = {};
	EXPECT_EQ(io.ReadAt(6, read, sizeof(read)), 2);
	EXPECT_STREQ(read, "cd");
	EXPECT_EQ(io.ReadAt(8, read, 1), 0);
}

TEST_F(MemoryIOTest, SetSizeStaysInsideTheBuffer)
{
	YMemoryIO io(Buffer(), kSize);
	EXPECT_EQ(io.SetSize(3), Y_OK);
	char read[16] = {};
	EXPECT_EQ(io.ReadAt(0, read, sizeof(read)), 3);
	EXPECT_EQ(io.Seek(0, SEEK_END), 3);
	EXPECT_EQ(io.SetSize(kSize + 1), Y_BAD_VALUE);
	// A write after a gap past the data zeroes the gap, and the data grows again.
	EXPECT_EQ(io.WriteAt(5, "Z", 1), 1);
	// The data ended at 3, so bytes 3 and 4 are zeroed and Z goes to 5. The old 6 and 7 remain in
	// memory, but lie beyond the size of 6.
	EXPECT_EQ(std::string(Buffer(), kSize), std::string("012\0\0Z67", kSize));
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), Y_OK);
	EXPECT_EQ(size, 6);
	// Growing from 6 to 8 must clear those leftovers, or old bytes would reappear as data.
	EXPECT_EQ(io.SetSize(kSize), Y_OK);
	EXPECT_EQ(std::string(Buffer(), kSize), std::string("012\0\0Z\0\0", kSize));
	ExpectGuardsIntact();
}

TEST_F(MemoryIOTest, ReadOnlyBufferIsNeverWritten)
{
	const char* constant = Buffer();
	// The const pointer selects the read-only constructor. The memory itself is writable, so a
	// stray write would show up in the last check.
	YMemoryIO io(static_cast<const void*>(constant), kSize);
	EXPECT_EQ(io.Write("x", 1), Y_NOT_ALLOWED);
	EXPECT_EQ(io.WriteAt(0, "x", 1), Y_NOT_ALLOWED);
	EXPECT_EQ(io.SetSize(2), Y_NOT_ALLOWED);
	EXPECT_EQ(io.Position(), 0);
	char read[4] = {};
	EXPECT_EQ(io.Read(read, 3), 3);
	EXPECT_STREQ(read, "012");
	EXPECT_EQ(std::string(Buffer(), kSize), "01234567");
}

} // namespace
