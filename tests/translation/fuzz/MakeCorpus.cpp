// Writes the starting corpus of the image fuzz target: TGA images of every
// kind (colour-mapped, true colour with and without a colour map, grey,
// plain and run-length encoded) and small PNG, BMP and GIF files. Run once
// by hand; the files are kept in the repository.
#include "PngWriter.h"

#include <fstream>
#include <string>

using png_writer::Bytes;

namespace {

std::string folder;

void Write(const std::string& name, const Bytes& data)
{
	std::ofstream(folder + "/" + name, std::ios::binary)
	    .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void Put16(Bytes* out, uint32_t v)
{
	out->push_back(uint8_t(v));
	out->push_back(uint8_t(v >> 8));
}

// A TGA header, with a colour map of `entries` entries of `mapDepth` bits.
Bytes Tga(uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t entries, uint8_t mapDepth)
{
	Bytes tga = {0, uint8_t(entries > 0 ? 1 : 0), type, 0, 0};
	Put16(&tga, entries);
	tga.push_back(mapDepth);
	Put16(&tga, 0);
	Put16(&tga, 0);
	Put16(&tga, 4); // 4 x 3
	Put16(&tga, 3);
	tga.push_back(depth);
	tga.push_back(descriptor);
	for (uint32_t i = 0; i < entries * ((mapDepth + 7u) / 8u); i++)
		tga.push_back(uint8_t(i * 29));
	return tga;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	folder = argv[1];
	for (uint8_t depth : {15, 16, 24, 32}) {
		size_t bytes = (depth + 7u) / 8u;
		Bytes plain = Tga(2, depth, depth == 32 ? 0x28 : 0, 0, 0);
		for (size_t i = 0; i < 12 * bytes; i++)
			plain.push_back(uint8_t(i * 17));
		Write("true-colour-" + std::to_string(depth) + ".tga", plain);
		// Run-length encoded: a run of 5, then 7 raw pixels.
		Bytes encoded = Tga(10, depth, 0, 0, 0);
		encoded.push_back(0x84);
		encoded.insert(encoded.end(), bytes, 0x5A);
		encoded.push_back(0x06);
		for (size_t i = 0; i < 7 * bytes; i++)
			encoded.push_back(uint8_t(i * 3));
		Write("true-colour-" + std::to_string(depth) + "-encoded.tga", encoded);
	}
	// A true-colour image with a colour map it does not use, of 8-bit entries.
	Bytes carrying = Tga(2, 16, 1, 3, 8);
	for (int i = 0; i < 12; i++)
		Put16(&carrying, 0xfc00);
	Write("true-colour-with-map.tga", carrying);
	for (uint8_t mapDepth : {15, 24, 32}) {
		Bytes mapped = Tga(1, 8, 0, 6, mapDepth);
		for (int i = 0; i < 12; i++)
			mapped.push_back(uint8_t(i % 6));
		Write("colour-mapped-" + std::to_string(mapDepth) + ".tga", mapped);
	}
	Bytes grey = Tga(11, 8, 0x20, 0, 0);
	grey.push_back(0x8B);
	grey.push_back(0x80);
	Write("grey-encoded.tga", grey);

	Bytes rows;
	for (int y = 0; y < 3; y++) {
		rows.push_back(uint8_t(y));
		for (int x = 0; x < 16; x++)
			rows.push_back(uint8_t(x * 16 + y));
	}
	Write("picture.png", png_writer::Png(4, 3, 8, 6, png_writer::StoredZlib(rows)));
	Write("zeros.png", png_writer::Png(64, 64, 8, 6, png_writer::ZerosZlib(64 * (64 * 4 + 1))));

	// 24-bit BMP, 2 x 2, rows padded to 4 bytes.
	Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
	             2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
	             0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
	for (int row = 0; row < 2; row++)
		bmp.insert(bmp.end(), {0, 0, 255, 0, 255, 0, 0, 0});
	Write("picture.bmp", bmp);

	// GIF: 2 x 1, two colours.
	Bytes gif = {'G', 'I',  'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255,  0,    0, 0,   0,
	             255, 0x2c, 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3b};
	Write("picture.gif", gif);
	return 0;
}
