// The layer's PNG reader: images compressed by a real zlib (stored, fixed and
// dynamic blocks) with every row filter, and data that is damaged, short, or
// would inflate to far more than its header's size, refused without that
// memory ever being taken.
#include "storage/PngImage.h"

#include "PeakMemory.h"
#include "PngWriter.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using png_writer::Bytes;

namespace {

// A picture of varied colours: pixel (x, y) of an RGBA image.
uint32 Pixel(uint32 x, uint32 y)
{
	uint32 alpha = (x * 37 + y * 11) & 0xFF;
	return alpha << 24 | ((x * 5) & 0xFF) << 16 | ((y * 3 + x) & 0xFF) << 8 | ((x ^ y) & 0xFF);
}

int Paeth(int a, int b, int c)
{
	int p = a + b - c;
	int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
	return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// The rows of the RGBA picture, each with the next of the five filters.
Bytes FilteredRows(uint32 width, uint32 height)
{
	const size_t rowBytes = width * 4;
	Bytes rows;
	Bytes previous(rowBytes, 0);
	for (uint32 y = 0; y < height; y++) {
		Bytes line;
		for (uint32 x = 0; x < width; x++) {
			uint32 c = Pixel(x, y);
			line.insert(line.end(), {uint8(c >> 16), uint8(c >> 8), uint8(c), uint8(c >> 24)});
		}
		uint8 filter = uint8(y % 5);
		rows.push_back(filter);
		for (size_t i = 0; i < rowBytes; i++) {
			int left = i >= 4 ? line[i - 4] : 0;
			int up = previous[i];
			int upLeft = i >= 4 ? previous[i - 4] : 0;
			int predicted[5] = {0, left, up, (left + up) / 2, Paeth(left, up, upLeft)};
			rows.push_back(uint8(line[i] - predicted[filter]));
		}
		previous = line;
	}
	return rows;
}

// The data compressed by Qt's zlib at the level (0 stores it), as a zlib stream.
Bytes Compressed(const Bytes& raw, int level)
{
	QByteArray packed =
	    qCompress(reinterpret_cast<const uchar*>(raw.data()), qsizetype(raw.size()), level);
	return Bytes(packed.begin() + 4, packed.end()); // after Qt's size prefix
}

status_t Decode(const Bytes& png, YPrivate::RgbaImage* image)
{
	return YPrivate::decode_png(png.data(), png.size(), image);
}

} // namespace

TEST(PngImageTest, ImagesOfEveryKindOfBlockAndFilterDecode)
{
	struct Case
	{
		const char* what;
		uint32 width, height;
		int level;
	};
	const Case cases[] = {
	    {"stored", 40, 30, 0}, {"small, fixed codes", 3, 5, 9},           {"fast", 200, 150, 1},
	    {"best", 200, 150, 9}, {"largest", YPrivate::kMaxPngSide, 10, 6},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Bytes png = png_writer::Png(c.width, c.height, 8, 6,
		                            Compressed(FilteredRows(c.width, c.height), c.level));
		YPrivate::RgbaImage image;
		ASSERT_EQ(Decode(png, &image), Y_OK);
		ASSERT_EQ(image.width, int32(c.width));
		ASSERT_EQ(image.height, int32(c.height));
		size_t wrong = 0;
		for (uint32 y = 0; y < c.height; y++) {
			for (uint32 x = 0; x < c.width; x++)
				wrong += image.pixels[y * c.width + x] != Pixel(x, y);
		}
		EXPECT_EQ(wrong, 0u);
	}
}

TEST(PngImageTest, DataThatIsNotExactlyTheRowsIsRefused)
{
	const uint32 side = 16;
	Bytes rows = FilteredRows(side, side);
	Bytes good = Compressed(rows, 9);
	Bytes shortRows(rows.begin(), rows.end() - 1);
	Bytes longRows = rows;
	longRows.push_back(0);
	Bytes badChecksum = good;
	ASSERT_GT(badChecksum.size(), 4u);
	badChecksum[badChecksum.size() - 1] ^= 1;
	Bytes badHeader = good;
	badHeader[1] ^= 1; // no multiple of 31 any more
	Bytes dictionary = png_writer::StoredZlib(rows);
	dictionary[1] = 0xBC; // says it needs a preset dictionary
	Bytes reservedBlock = png_writer::StoredZlib(rows);
	reservedBlock[2] = 0x07; // the last block, of the reserved type
	Bytes wrongComplement = png_writer::StoredZlib(rows);
	wrongComplement[5] ^= 1;
	struct Case
	{
		const char* what;
		Bytes zlib;
	};
	const Case cases[] = {
	    {"a row short", Compressed(shortRows, 9)},
	    {"a byte more than the rows", Compressed(longRows, 9)},
	    {"a byte more, stored", png_writer::StoredZlib(longRows)},
	    {"zeros far past the rows", png_writer::ZerosZlib(64 << 20)},
	    {"the checksum wrong", badChecksum},
	    {"the stream's header wrong", badHeader},
	    {"a preset dictionary", dictionary},
	    {"a reserved block type", reservedBlock},
	    {"a stored length without its complement", wrongComplement},
	    {"cut in the checksum", Bytes(good.begin(), good.end() - 2)},
	    {"cut in the middle", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
	    {"nothing", Bytes()},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YPrivate::RgbaImage image;
		EXPECT_EQ(Decode(png_writer::Png(side, side, 8, 6, c.zlib), &image), Y_BAD_DATA);
	}
	YPrivate::RgbaImage image;
	EXPECT_EQ(Decode(png_writer::Png(side, side, 8, 6, good), &image), Y_OK);
}

// A 1 MB file whose data inflates to 1 GiB, under a header of the largest
// size taken: only what the header's rows need is ever inflated.
TEST(PngImageTest, DataInflatingToAGibibyteTakesNoMoreThanItsRows)
{
	const uint32 side = YPrivate::kMaxPngSide;
	Bytes png = png_writer::Png(side, side, 8, 6, png_writer::ZerosZlib(uint64(1) << 30));
	ASSERT_LT(png.size(), size_t(2) << 20);
	int64 growth = test_memory::peak_growth([&] {
		YPrivate::RgbaImage image;
		if (Decode(png, &image) != Y_BAD_DATA)
			_exit(2);
	});
	// The image itself, its rows and the data: well under 64 MiB.
	EXPECT_GE(growth, 0);
	EXPECT_LT(growth, int64(64) << 20);

	// Zeros of exactly the rows' size are a (blank) image.
	png = png_writer::Png(side, side, 8, 6, png_writer::ZerosZlib(uint64(side * 4 + 1) * side));
	YPrivate::RgbaImage image;
	ASSERT_EQ(Decode(png, &image), Y_OK);
	EXPECT_EQ(image.pixels.size(), size_t(side) * side);
	EXPECT_EQ(image.pixels[12345], 0u);
}
