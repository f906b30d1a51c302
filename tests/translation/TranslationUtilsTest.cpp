// Image files of every format the layer reads, written here byte by byte,
// loaded into bitmaps: their size and pixels, alpha kept, rows the right way
// up; and files that are damaged, cut short or no image at all, refused.
#include <gtest/gtest.h>

#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "PngWriter.h"
#include "TemporaryHome.h"
#include "interface/Bitmap.h"
#include "translation/TranslationUtils.h"

namespace {

typedef std::vector<uint8> Bytes;

// 0xAARRGGBB, as the bitmap keeps it.
uint32 Argb(uint8 a, uint8 r, uint8 g, uint8 b)
{
	return uint32(a) << 24 | uint32(r) << 16 | uint32(g) << 8 | b;
}

// The test picture: a 5 x 3 image whose pixel (x, y) has red 40 x, green
// 80 y, blue 200 and, where alpha is kept, alpha 255 - 50 x.
uint32 Expected(int32 x, int32 y, bool alpha)
{
	return Argb(alpha ? uint8(255 - 50 * x) : 255, uint8(40 * x), uint8(80 * y), 200);
}
const int32 kWidth = 5, kHeight = 3;

void Put16(Bytes* out, uint32 v)
{
	out->push_back(uint8(v));
	out->push_back(uint8(v >> 8));
}

void Put32(Bytes* out, uint32 v)
{
	Put16(out, v & 0xffff);
	Put16(out, v >> 16);
}

// ---- PNG: stored (uncompressed) deflate blocks ----

Bytes Png()
{
	Bytes raw;
	for (int32 y = 0; y < kHeight; y++) {
		raw.push_back(0); // no filter
		for (int32 x = 0; x < kWidth; x++) {
			uint32 c = Expected(x, y, true);
			for (int shift : {16, 8, 0, 24})
				raw.push_back(uint8(c >> shift));
		}
	}
	return png_writer::Png(kWidth, kHeight, 8, 6, png_writer::StoredZlib(raw)); // 8 bits, RGBA
}

// ---- BMP: 24 bits, rows bottom up, padded to 4 bytes ----

Bytes Bmp()
{
	int32 rowSize = (kWidth * 3 + 3) & ~3;
	Bytes bmp = {'B', 'M'};
	Put32(&bmp, 14 + 40 + rowSize * kHeight);
	Put32(&bmp, 0);
	Put32(&bmp, 14 + 40);
	Put32(&bmp, 40);
	Put32(&bmp, kWidth);
	Put32(&bmp, kHeight);
	Put16(&bmp, 1);
	Put16(&bmp, 24);
	for (int i = 0; i < 6; i++)
		Put32(&bmp, 0);
	for (int32 y = kHeight - 1; y >= 0; y--) {
		for (int32 x = 0; x < kWidth; x++) {
			uint32 c = Expected(x, y, false);
			bmp.insert(bmp.end(), {uint8(c), uint8(c >> 8), uint8(c >> 16)});
		}
		bmp.resize(bmp.size() + rowSize - kWidth * 3, 0);
	}
	return bmp;
}

// ---- GIF: four colours, LZW codes kept at three bits by a clear code
// before every two pixels ----

const uint32 kGifColors[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                              Argb(255, 255, 255, 255)};

int32 GifIndex(int32 x, int32 y)
{
	return (x + y) % 4;
}

Bytes Gif()
{
	Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
	Put16(&gif, kWidth);
	Put16(&gif, kHeight);
	gif.insert(gif.end(), {0x81, 0, 0}); // a global table of 4 colours
	for (uint32 c : kGifColors)
		gif.insert(gif.end(), {uint8(c >> 16), uint8(c >> 8), uint8(c)});
	gif.push_back(0x2c);
	Put16(&gif, 0);
	Put16(&gif, 0);
	Put16(&gif, kWidth);
	Put16(&gif, kHeight);
	gif.push_back(0);
	gif.push_back(2); // LZW minimum code size

	Bytes codes;
	uint32 buffer = 0;
	int bits = 0;
	auto putCode = [&](uint32 code) {
		buffer |= code << bits;
		bits += 3;
		while (bits >= 8) {
			codes.push_back(uint8(buffer));
			buffer >>= 8;
			bits -= 8;
		}
	};
	for (int32 i = 0; i < kWidth * kHeight; i++) {
		if (i % 2 == 0)
			putCode(4); // clear
		putCode(uint32(GifIndex(i % kWidth, i / kWidth)));
	}
	putCode(5); // end
	if (bits > 0)
		codes.push_back(uint8(buffer));
	gif.push_back(uint8(codes.size()));
	gif.insert(gif.end(), codes.begin(), codes.end());
	gif.insert(gif.end(), {0, 0x3b});
	return gif;
}

// ---- TGA: 32-bit true colour with alpha, plain or run-length encoded,
// rows bottom up or top down ----

Bytes TgaHeader(uint8 type, uint8 depth, uint8 descriptor, int32 width = kWidth,
                int32 height = kHeight)
{
	Bytes tga = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	Put16(&tga, uint16(width));
	Put16(&tga, uint16(height));
	tga.push_back(depth);
	tga.push_back(descriptor);
	return tga;
}

void PutTgaPixel(Bytes* out, uint32 c)
{
	out->insert(out->end(), {uint8(c), uint8(c >> 8), uint8(c >> 16), uint8(c >> 24)});
}

// The image given a colour map of `entries` entries of `depth` bits, which
// a true-colour image carries but does not use.
Bytes WithColorMap(Bytes tga, uint8 depth, uint16 entries)
{
	tga[1] = 1;
	tga[5] = uint8(entries);
	tga[6] = uint8(entries >> 8);
	tga[7] = depth;
	Bytes map(size_t(entries) * ((depth + 7) / 8), 0xA5);
	tga.insert(tga.begin() + 18, map.begin(), map.end());
	return tga;
}

Bytes Tga(bool encoded, bool topDown)
{
	Bytes tga = TgaHeader(encoded ? 10 : 2, 32, uint8(8 | (topDown ? 0x20 : 0)));
	for (int32 row = 0; row < kHeight; row++) {
		int32 y = topDown ? row : kHeight - 1 - row;
		if (!encoded) {
			for (int32 x = 0; x < kWidth; x++)
				PutTgaPixel(&tga, Expected(x, y, true));
			continue;
		}
		// Two raw pixels, then the third repeated as a run, then two raw.
		tga.push_back(1);
		PutTgaPixel(&tga, Expected(0, y, true));
		PutTgaPixel(&tga, Expected(1, y, true));
		tga.push_back(0x80);
		PutTgaPixel(&tga, Expected(2, y, true));
		tga.push_back(1);
		PutTgaPixel(&tga, Expected(3, y, true));
		PutTgaPixel(&tga, Expected(4, y, true));
	}
	return tga;
}

// A 16 x 16 JPEG: red on the left half, blue on the right.
const uint8 kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, 0x00, 0x64,
    0x00, 0x64, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02,
    0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04,
    0x04, 0x03, 0x04, 0x06, 0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06,
    0x07, 0x09, 0x07, 0x06, 0x06, 0x08, 0x0b, 0x08, 0x09, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x06, 0x08,
    0x0b, 0x0c, 0x0b, 0x0a, 0x0c, 0x09, 0x0a, 0x0a, 0x0a, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x02, 0x02,
    0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03, 0x05, 0x0a, 0x07, 0x06, 0x07, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05,
    0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21,
    0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23,
    0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17,
    0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7,
    0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5,
    0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff, 0xc4, 0x00, 0x1f, 0x01, 0x00, 0x03,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x11, 0x00,
    0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15,
    0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27,
    0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6,
    0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4,
    0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9,
    0xfa, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xf8,
    0xbe, 0xbe, 0x43, 0xaf, 0xaf, 0x2b, 0xe4, 0x3a, 0xfe, 0xa8, 0xfd, 0x99, 0x7f, 0xf3, 0x55, 0xff,
    0x00, 0xdc, 0x8f, 0xfe, 0xee, 0x1f, 0xda, 0x9f, 0xb4, 0x33, 0xfe, 0x69, 0x9f, 0xfb, 0x9d, 0xff,
    0x00, 0xdd, 0x43, 0xff, 0xd9};

class TranslationTest : public testing::Test
{
protected:
	void SetUp() override { folder = test_home::FreshFolder("translation"); }
	void TearDown() override { std::filesystem::remove_all(folder); }

	std::string Write(const char* name, const Bytes& data)
	{
		std::string path = folder + "/" + name;
		std::ofstream(path.c_str(), std::ios::binary)
		    .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
		return path;
	}

	static uint32 PixelAt(const YBitmap& bitmap, int32 x, int32 y)
	{
		const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
		return reinterpret_cast<const uint32*>(row)[x];
	}

	std::string folder;
};

} // namespace

TEST_F(TranslationTest, EveryFormatLoadsIntoABitmapWithItsPixels)
{
	struct Case
	{
		const char* name;
		Bytes data;
		bool alpha;
	};
	const Case cases[] = {
	    {"picture.png", Png(), true},
	    {"picture.bmp", Bmp(), false},
	    {"plain-bottom-up.tga", Tga(false, false), true},
	    {"encoded-top-down.tga", Tga(true, true), true},
	    // The format comes from the data, not the name.
	    {"misnamed.tga", Png(), true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<YBitmap> bitmap(
		    YTranslationUtils::GetBitmap(Write(c.name, c.data).c_str()));
		ASSERT_NE(bitmap, nullptr);
		EXPECT_EQ(bitmap->ColorSpace(), Y_RGBA32);
		EXPECT_EQ(bitmap->Bounds(), YRect(0, 0, kWidth - 1, kHeight - 1));
		for (int32 y = 0; y < kHeight; y++) {
			for (int32 x = 0; x < kWidth; x++)
				EXPECT_EQ(PixelAt(*bitmap, x, y), Expected(x, y, c.alpha)) << x << "," << y;
		}
	}

	std::unique_ptr<YBitmap> gif(YTranslationUtils::GetBitmap(Write("picture.gif", Gif()).c_str()));
	ASSERT_NE(gif, nullptr);
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++)
			EXPECT_EQ(PixelAt(*gif, x, y), kGifColors[GifIndex(x, y)]) << x << "," << y;
	}

	// A photograph keeps its colours, near enough.
	std::unique_ptr<YBitmap> jpeg(YTranslationUtils::GetBitmap(
	    Write("photo.jpg", Bytes(kJpeg, kJpeg + sizeof(kJpeg))).c_str()));
	ASSERT_NE(jpeg, nullptr);
	EXPECT_EQ(jpeg->Bounds(), YRect(0, 0, 15, 15));
	auto near = [](uint32 pixel, uint32 expected) {
		for (int shift : {24, 16, 8, 0}) {
			if (std::abs(int32((pixel >> shift) & 0xff) - int32((expected >> shift) & 0xff)) > 24)
				return false;
		}
		return true;
	};
	EXPECT_TRUE(near(PixelAt(*jpeg, 2, 8), Argb(255, 255, 0, 0)))
	    << std::hex << PixelAt(*jpeg, 2, 8);
	EXPECT_TRUE(near(PixelAt(*jpeg, 13, 8), Argb(255, 0, 0, 255)))
	    << std::hex << PixelAt(*jpeg, 13, 8);
}

TEST_F(TranslationTest, DamagedOrForeignFilesGiveNoBitmap)
{
	Bytes png = Png();
	Bytes bmp = Bmp();
	Bytes badDepth = bmp;
	badDepth[28] = 7; // bits per pixel
	Bytes badCrc = png;
	badCrc[png.size() - 20] ^= 0xff; // inside the image data
	Bytes tga = Tga(true, false);
	Bytes badIndex = TgaHeader(1, 8, 0, 1, 1);
	badIndex[1] = 1; // a colour map of one 24-bit entry
	badIndex[5] = 1;
	badIndex[7] = 24;
	badIndex.insert(badIndex.end(), {1, 2, 3, 7}); // the pixel names entry 7
	Bytes huge = TgaHeader(2, 32, 8, 65535, 65535);
	PutTgaPixel(&huge, 0);
	struct Case
	{
		const char* name;
		Bytes data;
	};
	const Case cases[] = {
	    {"empty.png", Bytes()},
	    {"text.png", Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'}},
	    {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2)},
	    {"bad-crc.png", badCrc},
	    {"cut-header.bmp", Bytes(bmp.begin(), bmp.begin() + 30)},
	    {"bad-depth.bmp", badDepth},
	    {"cut.tga", Bytes(tga.begin(), tga.end() - 3)},
	    {"bad-index.tga", badIndex},
	    {"huge.tga", huge},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(YTranslationUtils::GetBitmap(Write(c.name, c.data).c_str()), nullptr);
	}
	EXPECT_EQ(YTranslationUtils::GetBitmap((folder + "/missing.png").c_str()), nullptr);
	EXPECT_EQ(YTranslationUtils::GetBitmap(folder.c_str()), nullptr);
	EXPECT_EQ(YTranslationUtils::GetBitmap(nullptr), nullptr);
}

// A true-colour image may carry a colour map of any depth; it is passed over,
// never read as colours (a map of 8-bit entries read as 32-bit ones ran past
// the end of the file).
TEST_F(TranslationTest, ATrueColourImagesColourMapIsPassedOver)
{
	for (uint8 depth : {8, 1, 24, 32, 64}) {
		SCOPED_TRACE(int(depth));
		std::unique_ptr<YBitmap> bitmap(YTranslationUtils::GetBitmap(
		    Write("mapped.tga", WithColorMap(Tga(false, false), depth, 3)).c_str()));
		ASSERT_NE(bitmap, nullptr);
		for (int32 y = 0; y < kHeight; y++) {
			for (int32 x = 0; x < kWidth; x++)
				EXPECT_EQ(PixelAt(*bitmap, x, y), Expected(x, y, true)) << x << "," << y;
		}
	}
	// One 16-bit pixel with its alpha bit right after one map entry of 8
	// bits: the file ends two bytes after the entry.
	Bytes small = TgaHeader(2, 16, 1, 1, 1);
	Put16(&small, 0xfc00); // opaque red
	std::unique_ptr<YBitmap> red(
	    YTranslationUtils::GetBitmap(Write("small.tga", WithColorMap(small, 8, 1)).c_str()));
	ASSERT_NE(red, nullptr);
	EXPECT_EQ(PixelAt(*red, 0, 0), Argb(255, 255, 0, 0));
}

// Images that say they are larger than a bitmap can be are refused from
// their header, before any of their data is decoded, whatever the host's
// readers would allow: a 1 MB PNG of 16384 x 16384 zeros (1 GiB of pixels)
// takes next to no memory.
TEST_F(TranslationTest, ImagesLargerThanABitmapAreRefusedBeforeDecoding)
{
	struct Case
	{
		const char* name;
		uint32 width, height;
	};
	const Case cases[] = {
	    {"gibibyte.png", 16384, 16384},
	    {"too-wide.png", 16385, 1},
	    {"too-high.png", 1, 16385},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = Write(
		    c.name, png_writer::Png(c.width, c.height, 8, 6,
		                            png_writer::ZerosZlib(uint64(c.width * 4 + 1) * c.height)));
		int64 growth = test_memory::peak_growth([&] {
			// No limit of the host's readers' own to stop it.
			QImageReader::setAllocationLimit(0);
			if (YTranslationUtils::GetBitmap(path.c_str()) != nullptr)
				_exit(2);
		});
		EXPECT_GE(growth, 0);
		EXPECT_LT(growth, int64(64) << 20);
	}
	// TGA says its size in its header too.
	Bytes wide = TgaHeader(2, 32, 8, 16385, 1);
	wide.resize(wide.size() + 16385 * 4, 0);
	EXPECT_EQ(YTranslationUtils::GetBitmap(Write("too-wide.tga", wide).c_str()), nullptr);
}
