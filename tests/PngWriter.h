// Writing PNG files byte by byte for the tests of the image readers: chunks
// with their checksums, image data in stored zlib blocks, and zlib streams of
// zeros that inflate to far more than they take (one Huffman code of one bit
// for a 258-byte copy), as a hostile file would carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png_writer {

typedef std::vector<uint8_t> Bytes;

inline void PutBig32(Bytes* out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out->push_back(uint8_t(value >> shift));
}

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
	uint32_t crc = 0xffffffff;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
	}
	return crc ^ 0xffffffff;
}

inline uint32_t Adler32(const Bytes& data)
{
	uint32_t a = 1, b = 0;
	for (uint8_t byte : data) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	return b << 16 | a;
}

inline void PutChunk(Bytes* out, const char* type, const Bytes& data)
{
	PutBig32(out, uint32_t(data.size()));
	Bytes body(type, type + 4);
	body.insert(body.end(), data.begin(), data.end());
	out->insert(out->end(), body.begin(), body.end());
	PutBig32(out, Crc32(body.data(), body.size()));
}

// The data in stored (uncompressed) deflate blocks, in a zlib stream.
inline Bytes StoredZlib(const Bytes& raw)
{
	Bytes zlib = {0x78, 0x01};
	size_t at = 0;
	do {
		size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
		zlib.push_back(at + length == raw.size() ? 1 : 0);
		zlib.push_back(uint8_t(length));
		zlib.push_back(uint8_t(length >> 8));
		zlib.push_back(uint8_t(~length));
		zlib.push_back(uint8_t(~length >> 8));
		zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + length));
		at += length;
	} while (at < raw.size());
	PutBig32(&zlib, Adler32(raw));
	return zlib;
}

// A zlib stream of `size` zero bytes (at least 1) in one dynamic block: a
// literal zero, then copies of 258 bytes at distance 1 in two bits each.
inline Bytes ZerosZlib(uint64_t size)
{
	Bytes zlib = {0x78, 0x01};
	uint32_t buffer = 0;
	int count = 0;
	auto put = [&](uint32_t value, int bits) { // lowest bit first
		for (int i = 0; i < bits; i++) {
			buffer |= ((value >> i) & 1) << count;
			if (++count == 8) {
				zlib.push_back(uint8_t(buffer));
				buffer = 0;
				count = 0;
			}
		}
	};
	auto code = [&](uint32_t value, int bits) { // a Huffman code, highest bit first
		for (int i = bits - 1; i >= 0; i--)
			put((value >> i) & 1, 1);
	};
	put(1, 1);  // the last block
	put(2, 2);  // dynamic codes
	put(29, 5); // 286 literal and length codes
	put(0, 5);  // one distance code
	put(14, 4); // 18 code length codes
	// In their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 18 has one
	// bit (code 0), 1 and 2 have two (codes 10 and 11).
	const uint32_t lengthLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
	for (uint32_t length : lengthLengths)
		put(length, 3);
	auto zeros = [&](uint32_t times) { // code 18: 11 to 138 zero lengths
		code(0, 1);
		put(times - 11, 7);
	};
	// Literal 0 and the end in two bits, the copy of 258 (285) in one; the
	// one distance code (distance 1) in one.
	code(3, 2); // length 2
	zeros(138);
	zeros(117);
	code(3, 2); // 256: length 2
	zeros(28);
	code(2, 2); // 285: length 1
	code(2, 2); // the distance code: length 1
	uint64_t copies = (size - 1) / 258;
	uint64_t rest = (size - 1) % 258;
	code(2, 2); // literal 0
	for (uint64_t i = 0; i < copies; i++)
		put(0, 2); // copy 258, distance 1
	for (uint64_t i = 0; i < rest; i++)
		code(2, 2);
	code(3, 2); // end
	if (count > 0)
		zlib.push_back(uint8_t(buffer));
	PutBig32(&zlib, uint32_t((size % 65521) << 16 | 1));
	return zlib;
}

// A PNG file of one image data chunk: width x height, the bit depth and
// colour type, no interlacing.
inline Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                 const Bytes& zlib)
{
	Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
	Bytes header;
	PutBig32(&header, width);
	PutBig32(&header, height);
	header.insert(header.end(), {depth, colorType, 0, 0, 0});
	PutChunk(&png, "IHDR", header);
	PutChunk(&png, "IDAT", zlib);
	PutChunk(&png, "IEND", Bytes());
	return png;
}

} // namespace png_writer
