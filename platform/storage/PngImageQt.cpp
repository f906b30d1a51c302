// The layer's own PNG reader. Its zlib inflater is its own too, so that the
// image data is inflated to exactly the size the header calls for and no
// further: a small file whose data would inflate to gigabytes costs no more
// than its rows.
#include "storage/PngImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace YPrivate {

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A file past this is no icon or picture of ours.
const size_t kMaxPngFile = 16 * 1024 * 1024;

uint32 read32(const unsigned char* bytes)
{
	return (static_cast<uint32>(bytes[0]) << 24) | (static_cast<uint32>(bytes[1]) << 16) |
	       (static_cast<uint32>(bytes[2]) << 8) | bytes[3];
}

int paeth(int a, int b, int c)
{
	int p = a + b - c;
	int pa = abs(p - a);
	int pb = abs(p - b);
	int pc = abs(p - c);
	if (pa <= pb && pa <= pc)
		return a;
	return pb <= pc ? b : c;
}

struct Header
{
	uint32 width = 0;
	uint32 height = 0;
	int depth = 0;
	int colorType = 0;
	int channels = 0;
};

bool read_header(const unsigned char* data, uint32 length, Header* header)
{
	if (length != 13)
		return false;
	header->width = read32(data);
	header->height = read32(data + 4);
	header->depth = data[8];
	header->colorType = data[9];
	// Compression and filter method 0, no interlacing.
	if (data[10] != 0 || data[11] != 0 || data[12] != 0)
		return false;
	if (header->width == 0 || header->height == 0 || header->width > kMaxPngSide ||
	    header->height > kMaxPngSide)
		return false;
	int depth = header->depth;
	switch (header->colorType) {
	case 0: // grey
		header->channels = 1;
		return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
	case 3: // palette
		header->channels = 1;
		return depth == 1 || depth == 2 || depth == 4 || depth == 8;
	case 2: // RGB
		header->channels = 3;
		return depth == 8 || depth == 16;
	case 4: // grey and alpha
		header->channels = 2;
		return depth == 8 || depth == 16;
	case 6: // RGBA
		header->channels = 4;
		return depth == 8 || depth == 16;
	default:
		return false;
	}
}

bool unfilter(std::vector<unsigned char>& raw, size_t rowBytes, size_t bytesPerPixel, uint32 height)
{
	std::vector<unsigned char> previous(rowBytes, 0);
	for (uint32 y = 0; y < height; y++) {
		unsigned char* row = raw.data() + y * (rowBytes + 1);
		unsigned char filter = row[0];
		unsigned char* line = row + 1;
		for (size_t x = 0; x < rowBytes; x++) {
			int left = x >= bytesPerPixel ? line[x - bytesPerPixel] : 0;
			int up = previous[x];
			int upLeft = x >= bytesPerPixel ? previous[x - bytesPerPixel] : 0;
			switch (filter) {
			case 0:
				break;
			case 1:
				line[x] = static_cast<unsigned char>(line[x] + left);
				break;
			case 2:
				line[x] = static_cast<unsigned char>(line[x] + up);
				break;
			case 3:
				line[x] = static_cast<unsigned char>(line[x] + (left + up) / 2);
				break;
			case 4:
				line[x] = static_cast<unsigned char>(line[x] + paeth(left, up, upLeft));
				break;
			default:
				return false;
			}
		}
		memcpy(previous.data(), line, rowBytes);
	}
	return true;
}

// ---- Inflating (RFC 1950 and 1951) ------------------------------------------

// Reads the stream's bits, lowest first. Past the end it reads zeros, and
// Overrun() tells that a bit past the end was used.
class BitReader
{
public:
	BitReader(const uint8* data, size_t length) : fData(data), fLength(length) {}

	uint32 Peek(int count)
	{
		Fill();
		return static_cast<uint32>(fBuffer & ((uint64(1) << count) - 1));
	}

	void Skip(int count)
	{
		fBuffer >>= count;
		fCount -= count;
		fConsumed += static_cast<uint64>(count);
	}

	uint32 Bits(int count)
	{
		uint32 value = Peek(count);
		Skip(count);
		return value;
	}

	// Drops what is left of the byte being read.
	void Align()
	{
		Fill();
		Skip(static_cast<int>((8 - fConsumed % 8) % 8));
	}

	// Copies whole bytes, at a byte boundary (after Align); false when the
	// stream ends first.
	bool CopyBytes(uint8* to, size_t count)
	{
		for (; count > 0 && fCount >= 8; count--) {
			*to++ = static_cast<uint8>(fBuffer);
			Skip(8);
		}
		if (count > fLength - fPosition)
			return false;
		memcpy(to, fData + fPosition, count);
		fPosition += count;
		fConsumed += 8 * static_cast<uint64>(count);
		return true;
	}

	bool Overrun() const { return fConsumed > 8 * static_cast<uint64>(fLength); }

private:
	// At least 57 bits in the buffer, zeros past the end.
	void Fill()
	{
		while (fCount <= 56) {
			uint64 byte = fPosition < fLength ? fData[fPosition++] : 0;
			fBuffer |= byte << fCount;
			fCount += 8;
		}
	}

	const uint8* fData;
	size_t fLength;
	size_t fPosition = 0;
	uint64 fBuffer = 0;
	int fCount = 0;
	uint64 fConsumed = 0;
};

constexpr int kMaxCodeBits = 15;

// A canonical Huffman code as a table indexed by the next kMaxCodeBits (or
// fewer) bits of the stream: each entry the symbol << 4 | its code's length,
// 0 where no code begins.
class HuffmanCode
{
public:
	// From the code lengths of the symbols, as the stream gives them. An
	// over-full code is refused, and an incomplete one too unless it may be
	// and is a single code of one bit (or none at all), as zlib allows.
	bool Build(const uint8* lengths, int count, bool mayBeIncomplete)
	{
		int perLength[kMaxCodeBits + 1] = {};
		for (int i = 0; i < count; i++)
			perLength[lengths[i]]++;
		perLength[0] = 0;
		fBits = 0;
		int left = 1;
		for (int length = 1; length <= kMaxCodeBits; length++) {
			if (perLength[length] != 0)
				fBits = length;
			left = left * 2 - perLength[length];
			if (left < 0)
				return false;
		}
		if (left > 0 && !(mayBeIncomplete && fBits <= 1))
			return false;
		fTable.assign(size_t(1) << std::max(fBits, 1), 0);
		int next[kMaxCodeBits + 2] = {};
		for (int length = 1; length <= kMaxCodeBits; length++)
			next[length + 1] = (next[length] + perLength[length]) << 1;
		for (int symbol = 0; symbol < count; symbol++) {
			int length = lengths[symbol];
			if (length == 0)
				continue;
			uint32 code = static_cast<uint32>(next[length]++);
			uint32 reversed = 0;
			for (int bit = 0; bit < length; bit++)
				reversed |= ((code >> bit) & 1) << (length - 1 - bit);
			for (size_t at = reversed; at < fTable.size(); at += size_t(1) << length)
				fTable[at] = static_cast<uint16>(symbol << 4 | length);
		}
		return true;
	}

	// The next symbol, or -1 where the bits begin no code.
	int Decode(BitReader& bits) const
	{
		uint16 entry = fTable[bits.Peek(std::max(fBits, 1))];
		if (entry == 0)
			return -1;
		bits.Skip(entry & 15);
		return entry >> 4;
	}

private:
	std::vector<uint16> fTable;
	int fBits = 0;
};

const uint16 kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8 kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16 kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8 kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Inflates one stream into out, which holds exactly the bytes the stream
// must make: a stream that would make more, or fewer, is damaged.
class Inflater
{
public:
	Inflater(const uint8* data, size_t length, std::vector<uint8>* out)
	    : fBits(data, length), fOut(*out)
	{
	}

	bool Run()
	{
		// The zlib header: deflate, a window of at most 32 KiB, no dictionary.
		uint32 method = fBits.Bits(8);
		uint32 flags = fBits.Bits(8);
		if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 ||
		    (flags & 0x20) != 0)
			return false;
		bool last = false;
		while (!last) {
			last = fBits.Bits(1) != 0;
			bool done;
			switch (fBits.Bits(2)) {
			case 0:
				done = Stored();
				break;
			case 1:
				done = Fixed();
				break;
			case 2:
				done = Dynamic();
				break;
			default:
				done = false;
				break;
			}
			if (!done || fBits.Overrun())
				return false;
		}
		if (fAt != fOut.size())
			return false;
		fBits.Align();
		uint32 checksum = fBits.Bits(16);
		checksum = (checksum & 0xFF) << 24 | (checksum & 0xFF00) << 8;
		uint32 low = fBits.Bits(16);
		checksum |= (low & 0xFF) << 8 | low >> 8;
		return !fBits.Overrun() && checksum == Adler32();
	}

private:
	bool Stored()
	{
		fBits.Align();
		uint32 length = fBits.Bits(16);
		if ((fBits.Bits(16) ^ 0xFFFF) != length || length > fOut.size() - fAt)
			return false;
		if (!fBits.CopyBytes(fOut.data() + fAt, length))
			return false;
		fAt += length;
		return true;
	}

	bool Fixed()
	{
		static const std::array<HuffmanCode, 2> sCodes = [] {
			// Complete codes, with the two symbols of each that mean nothing.
			uint8 lengths[288 + 32];
			std::fill(lengths, lengths + 144, 8);
			std::fill(lengths + 144, lengths + 256, 9);
			std::fill(lengths + 256, lengths + 280, 7);
			std::fill(lengths + 280, lengths + 288, 8);
			std::fill(lengths + 288, lengths + 320, 5);
			std::array<HuffmanCode, 2> codes;
			codes[0].Build(lengths, 288, false);
			codes[1].Build(lengths + 288, 32, false);
			return codes;
		}();
		return Codes(sCodes[0], sCodes[1]);
	}

	bool Dynamic()
	{
		int literals = static_cast<int>(fBits.Bits(5)) + 257;
		int distances = static_cast<int>(fBits.Bits(5)) + 1;
		int lengthCodes = static_cast<int>(fBits.Bits(4)) + 4;
		if (literals > 286 || distances > 30)
			return false;
		static const uint8 kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
		                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
		uint8 lengthLengths[19] = {};
		for (int i = 0; i < lengthCodes; i++)
			lengthLengths[kOrder[i]] = static_cast<uint8>(fBits.Bits(3));
		HuffmanCode lengthCode;
		if (!lengthCode.Build(lengthLengths, 19, false))
			return false;
		uint8 lengths[286 + 30] = {};
		int total = literals + distances;
		for (int i = 0; i < total;) {
			int symbol = lengthCode.Decode(fBits);
			if (symbol < 0 || fBits.Overrun())
				return false;
			if (symbol < 16) {
				lengths[i++] = static_cast<uint8>(symbol);
				continue;
			}
			uint8 repeated = 0;
			int times;
			if (symbol == 16) {
				if (i == 0)
					return false;
				repeated = lengths[i - 1];
				times = 3 + static_cast<int>(fBits.Bits(2));
			} else if (symbol == 17) {
				times = 3 + static_cast<int>(fBits.Bits(3));
			} else {
				times = 11 + static_cast<int>(fBits.Bits(7));
			}
			if (times > total - i)
				return false;
			std::fill(lengths + i, lengths + i + times, repeated);
			i += times;
		}
		// A block with no end is no block.
		if (lengths[256] == 0)
			return false;
		HuffmanCode literalCode, distanceCode;
		if (!literalCode.Build(lengths, literals, true) ||
		    !distanceCode.Build(lengths + literals, distances, true))
			return false;
		return Codes(literalCode, distanceCode);
	}

	bool Codes(const HuffmanCode& literalCode, const HuffmanCode& distanceCode)
	{
		for (;;) {
			int symbol = literalCode.Decode(fBits);
			if (symbol < 0 || fBits.Overrun())
				return false;
			if (symbol < 256) {
				if (fAt == fOut.size())
					return false;
				fOut[fAt++] = static_cast<uint8>(symbol);
				continue;
			}
			if (symbol == 256)
				return true;
			symbol -= 257;
			if (symbol >= 29)
				return false;
			size_t length = kLengthBase[symbol] + fBits.Bits(kLengthExtra[symbol]);
			int code = distanceCode.Decode(fBits);
			if (code < 0 || code >= 30)
				return false;
			size_t distance = kDistanceBase[code] + fBits.Bits(kDistanceExtra[code]);
			if (distance > fAt || length > fOut.size() - fAt)
				return false;
			for (size_t i = 0; i < length; i++, fAt++)
				fOut[fAt] = fOut[fAt - distance];
		}
	}

	uint32 Adler32() const
	{
		uint32 a = 1, b = 0;
		for (size_t at = 0; at < fOut.size();) {
			// At most this many bytes before the sums must be reduced.
			size_t end = std::min(fOut.size(), at + 5552);
			for (; at < end; at++) {
				a += fOut[at];
				b += a;
			}
			a %= 65521;
			b %= 65521;
		}
		return b << 16 | a;
	}

	BitReader fBits;
	std::vector<uint8>& fOut;
	size_t fAt = 0;
};

// The zlib stream inflated into exactly size bytes, or false.
bool inflate_exactly(const std::vector<uint8>& stream, size_t size, std::vector<uint8>* out)
{
	out->assign(size, 0);
	return Inflater(stream.data(), stream.size(), out).Run();
}

} // namespace

status_t decode_png(const void* data, size_t length, RgbaImage* image)
{
	const unsigned char* bytes = static_cast<const unsigned char*>(data);
	if (data == nullptr || length < 8 || memcmp(bytes, kSignature, 8) != 0)
		return Y_BAD_DATA;
	Header header;
	bool haveHeader = false;
	std::vector<uint32> palette;
	bool haveKey = false;
	uint16 key[3] = {0, 0, 0}; // the transparent colour of grey and RGB images
	std::vector<uint8> compressed;
	size_t offset = 8;
	bool ended = false;
	while (!ended) {
		if (length - offset < 12)
			return Y_BAD_DATA;
		uint32 chunkLength = read32(bytes + offset);
		const unsigned char* type = bytes + offset + 4;
		const unsigned char* chunk = bytes + offset + 8;
		if (chunkLength > length - offset - 12)
			return Y_BAD_DATA;
		offset += 12 + chunkLength;
		if (memcmp(type, "IHDR", 4) == 0) {
			if (haveHeader || !read_header(chunk, chunkLength, &header))
				return Y_BAD_DATA;
			haveHeader = true;
		} else if (!haveHeader) {
			return Y_BAD_DATA;
		} else if (memcmp(type, "PLTE", 4) == 0) {
			if (chunkLength % 3 != 0 || chunkLength / 3 > 256)
				return Y_BAD_DATA;
			for (uint32 i = 0; i < chunkLength; i += 3)
				palette.push_back(0xFF000000u | (static_cast<uint32>(chunk[i]) << 16) |
				                  (static_cast<uint32>(chunk[i + 1]) << 8) | chunk[i + 2]);
		} else if (memcmp(type, "tRNS", 4) == 0) {
			if (header.colorType == 3) {
				for (uint32 i = 0; i < chunkLength && i < palette.size(); i++)
					palette[i] = (palette[i] & 0x00FFFFFF) | (static_cast<uint32>(chunk[i]) << 24);
			} else if (header.colorType == 0 && chunkLength == 2) {
				key[0] = static_cast<uint16>((chunk[0] << 8) | chunk[1]);
				haveKey = true;
			} else if (header.colorType == 2 && chunkLength == 6) {
				for (int i = 0; i < 3; i++)
					key[i] = static_cast<uint16>((chunk[2 * i] << 8) | chunk[2 * i + 1]);
				haveKey = true;
			}
		} else if (memcmp(type, "IDAT", 4) == 0) {
			compressed.insert(compressed.end(), chunk, chunk + chunkLength);
		} else if (memcmp(type, "IEND", 4) == 0) {
			ended = true;
		}
	}
	if (!haveHeader || compressed.empty() || (header.colorType == 3 && palette.empty()))
		return Y_BAD_DATA;

	size_t bitsPerPixel = static_cast<size_t>(header.depth) * header.channels;
	size_t rowBytes = (header.width * bitsPerPixel + 7) / 8;
	size_t expected = (rowBytes + 1) * header.height;
	// The header's size, checked against the limits already, is all the data
	// is inflated to.
	std::vector<unsigned char> raw;
	if (!inflate_exactly(compressed, expected, &raw))
		return Y_BAD_DATA;
	size_t bytesPerPixel = std::max<size_t>(1, bitsPerPixel / 8);
	if (!unfilter(raw, rowBytes, bytesPerPixel, header.height))
		return Y_BAD_DATA;

	image->width = static_cast<int32>(header.width);
	image->height = static_cast<int32>(header.height);
	image->pixels.assign(static_cast<size_t>(header.width) * header.height, 0);
	const int depth = header.depth;
	const int maxSample = (1 << std::min(depth, 8)) - 1;
	for (uint32 y = 0; y < header.height; y++) {
		const unsigned char* line = raw.data() + y * (rowBytes + 1) + 1;
		for (uint32 x = 0; x < header.width; x++) {
			// Samples in 8 bits (the high byte of 16-bit ones), and the raw
			// values for the transparent-colour test.
			uint16 rawSample[4] = {0, 0, 0, 0};
			unsigned char sample[4] = {0, 0, 0, 255};
			for (int c = 0; c < header.channels; c++) {
				if (depth < 8) {
					size_t bit = static_cast<size_t>(x) * depth;
					int value =
					    (line[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & maxSample;
					rawSample[c] = static_cast<uint16>(value);
					sample[c] = static_cast<unsigned char>(
					    header.colorType == 3 ? value : value * 255 / maxSample);
				} else if (depth == 8) {
					sample[c] = line[x * header.channels + c];
					rawSample[c] = sample[c];
				} else {
					const unsigned char* at = line + (x * header.channels + c) * 2;
					sample[c] = at[0];
					rawSample[c] = static_cast<uint16>((at[0] << 8) | at[1]);
				}
			}
			uint32 pixel;
			switch (header.colorType) {
			case 3:
				pixel = sample[0] < palette.size() ? palette[sample[0]] : 0;
				break;
			case 0:
				pixel = 0xFF000000u | (sample[0] * 0x010101u);
				if (haveKey && rawSample[0] == key[0])
					pixel = 0;
				break;
			case 4:
				pixel = (static_cast<uint32>(sample[1]) << 24) | (sample[0] * 0x010101u);
				break;
			case 2:
				pixel = 0xFF000000u | (static_cast<uint32>(sample[0]) << 16) |
				        (static_cast<uint32>(sample[1]) << 8) | sample[2];
				if (haveKey && rawSample[0] == key[0] && rawSample[1] == key[1] &&
				    rawSample[2] == key[2])
					pixel = 0;
				break;
			default:
				pixel = (static_cast<uint32>(sample[3]) << 24) |
				        (static_cast<uint32>(sample[0]) << 16) |
				        (static_cast<uint32>(sample[1]) << 8) | sample[2];
				break;
			}
			image->pixels[static_cast<size_t>(y) * header.width + x] = pixel;
		}
	}
	return Y_OK;
}

status_t read_png_file(const std::string& path, RgbaImage* image)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return Y_ENTRY_NOT_FOUND;
	std::vector<char> data;
	char buffer[65536];
	while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
		data.insert(data.end(), buffer, buffer + in.gcount());
		if (data.size() > kMaxPngFile)
			return Y_BAD_DATA;
	}
	return decode_png(data.data(), data.size(), image);
}

RgbaImage scale_image(const RgbaImage& image, int32 size)
{
	RgbaImage result;
	result.width = size;
	result.height = size;
	result.pixels.assign(static_cast<size_t>(size) * size, 0);
	if (image.width <= 0 || image.height <= 0 || size <= 0)
		return result;
	int32 longer = std::max(image.width, image.height);
	// The picture's extent inside the square, and where it starts.
	double scale = static_cast<double>(size) / longer;
	int32 width = std::max(1, static_cast<int32>(image.width * scale + 0.5));
	int32 height = std::max(1, static_cast<int32>(image.height * scale + 0.5));
	int32 left = (size - width) / 2;
	int32 top = (size - height) / 2;
	for (int32 y = 0; y < height; y++) {
		int32 y0 = static_cast<int32>(static_cast<int64>(y) * image.height / height);
		int32 y1 =
		    std::max(y0 + 1, static_cast<int32>(static_cast<int64>(y + 1) * image.height / height));
		for (int32 x = 0; x < width; x++) {
			int32 x0 = static_cast<int32>(static_cast<int64>(x) * image.width / width);
			int32 x1 = std::max(
			    x0 + 1, static_cast<int32>(static_cast<int64>(x + 1) * image.width / width));
			// Average over the source pixels, each colour weighted by its alpha.
			uint64 a = 0, r = 0, g = 0, b = 0, count = 0;
			for (int32 sy = y0; sy < y1; sy++) {
				for (int32 sx = x0; sx < x1; sx++) {
					uint32 p = image.pixels[static_cast<size_t>(sy) * image.width + sx];
					uint32 alpha = p >> 24;
					a += alpha;
					r += ((p >> 16) & 0xFF) * alpha;
					g += ((p >> 8) & 0xFF) * alpha;
					b += (p & 0xFF) * alpha;
					count++;
				}
			}
			uint32 pixel = 0;
			if (a > 0) {
				pixel = (static_cast<uint32>(a / count) << 24) |
				        (static_cast<uint32>(r / a) << 16) | (static_cast<uint32>(g / a) << 8) |
				        static_cast<uint32>(b / a);
			}
			result.pixels[static_cast<size_t>(top + y) * size + left + x] = pixel;
		}
	}
	return result;
}

} // namespace YPrivate
