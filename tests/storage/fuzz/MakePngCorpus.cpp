// Writes the starting corpus of the PNG fuzz target: images of every colour
// type and depth the reader takes, compressed in stored, fixed and dynamic
// blocks, with a palette and transparency, and data that inflates to far
// more than its rows. Run once by hand; the files are kept in the repository.
#include "PngWriter.h"

#include <QByteArray>

#include <fstream>
#include <string>

using png_writer::Bytes;

namespace {

std::string folder;

void Write(const char* name, const Bytes& data)
{
	std::ofstream(folder + "/" + name, std::ios::binary)
	    .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Rows of varied bytes, each with the next of the five filters named.
Bytes Rows(uint32_t width, uint32_t height, int bitsPerPixel)
{
	size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
	Bytes rows;
	for (uint32_t y = 0; y < height; y++) {
		rows.push_back(uint8_t(y % 5));
		for (size_t x = 0; x < rowBytes; x++)
			rows.push_back(uint8_t(x * 7 + y * 13));
	}
	return rows;
}

Bytes Zlib(const Bytes& raw, int level)
{
	QByteArray packed =
	    qCompress(reinterpret_cast<const uchar*>(raw.data()), qsizetype(raw.size()), level);
	return Bytes(packed.begin() + 4, packed.end());
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	folder = argv[1];
	struct Kind
	{
		const char* name;
		uint8_t depth, colorType;
		int bitsPerPixel;
	};
	const Kind kinds[] = {
	    {"grey-1", 1, 0, 1},  {"grey-4", 4, 0, 4},    {"grey-16", 16, 0, 16},
	    {"rgb-8", 8, 2, 24},  {"rgb-16", 16, 2, 48},  {"grey-alpha-8", 8, 4, 16},
	    {"rgba-8", 8, 6, 32}, {"rgba-16", 16, 6, 64},
	};
	for (const Kind& kind : kinds) {
		Bytes rows = Rows(9, 7, kind.bitsPerPixel);
		Write((std::string(kind.name) + "-stored.png").c_str(),
		      png_writer::Png(9, 7, kind.depth, kind.colorType, png_writer::StoredZlib(rows)));
		Write((std::string(kind.name) + "-packed.png").c_str(),
		      png_writer::Png(9, 7, kind.depth, kind.colorType, Zlib(rows, 9)));
	}
	Bytes large = png_writer::Png(60, 40, 8, 6, Zlib(Rows(60, 40, 32), 6));
	Write("rgba-dynamic.png", large);

	// A palette of four colours with transparency, 2 bits a pixel.
	Bytes palette = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
	Bytes header;
	png_writer::PutBig32(&header, 6);
	png_writer::PutBig32(&header, 5);
	header.insert(header.end(), {2, 3, 0, 0, 0});
	png_writer::PutChunk(&palette, "IHDR", header);
	png_writer::PutChunk(&palette, "PLTE", Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
	png_writer::PutChunk(&palette, "tRNS", Bytes{255, 128, 0});
	png_writer::PutChunk(&palette, "IDAT", Zlib(Rows(6, 5, 2), 9));
	png_writer::PutChunk(&palette, "IEND", Bytes());
	Write("palette-2.png", palette);

	// Zeros: exactly the rows, and 64 times as many.
	Write("zeros.png", png_writer::Png(64, 64, 8, 6, png_writer::ZerosZlib(64 * (64 * 4 + 1))));
	Write("zeros-too-many.png",
	      png_writer::Png(64, 64, 8, 6, png_writer::ZerosZlib(64 * 64 * (64 * 4 + 1))));
	return 0;
}
