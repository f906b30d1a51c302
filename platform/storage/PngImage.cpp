// The layer's own PNG reader: it checks every chunk and inflates the image
// data through zlib to exactly the size the header calls for.
#include "storage/PngImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

namespace YPrivate {

namespace {

// Turns PNG data, from memory or a file, into rows of 32-bit ARGB pixels, and fits such an image
// into a square. decode_png walks the chunks first, gathering header, palette, transparent colour
// and compressed data. It then inflates the joined data, undoes the row filters in place and
// converts the samples to pixels. The sizes in the later steps all derive from the header, so its
// checks must come before them. read_png_file only loads the bytes and hands them on, while
// scale_image works on an already decoded image.
const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A file past this is no icon or picture of ours.
const size_t kMaxPngFile = 16 * 1024 * 1024;

// Big-endian, as PNG stores its integers. The casts come before the shifts because a byte promoted
// to int could overflow when shifted by 24.
uint32 read32(const unsigned char* bytes)
{
	return (static_cast<uint32>(bytes[0]) << 24) | (static_cast<uint32>(bytes[1]) << 16) |
	       (static_cast<uint32>(bytes[2]) << 8) | bytes[3];
}

// Picks whichever of left (a), up (b) and upper left (c) is nearest to a + b - c. Ties go to a,
// then b, and the order must match the encoder's. With 10, 20 and 15 the estimate is 15, so c is
// returned.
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
	// Not stored in the file: read_header derives it from colorType.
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
	// These limits also bound the memory used later: at most 1024 rows of 1024 * 8 + 1 bytes
	// before conversion.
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

// Rebuilds the rows in place. Each row is one filter byte followed by rowBytes of data, and the
// filter bytes stay in raw, so readers must step over them.
bool unfilter(std::vector<unsigned char>& raw, size_t rowBytes, size_t bytesPerPixel, uint32 height)
{
	// The first row has no row above it, which the filters treat as zeros.
	std::vector<unsigned char> previous(rowBytes, 0);
	for (uint32 y = 0; y < height; y++) {
		unsigned char* row = raw.data() + y * (rowBytes + 1);
		unsigned char filter = row[0];
		unsigned char* line = row + 1;
		for (size_t x = 0; x < rowBytes; x++) {
			// line is rewritten from left to right, so this byte is already restored, as the
			// filters require.
			int left = x >= bytesPerPixel ? line[x - bytesPerPixel] : 0;
			int up = previous[x];
			int upLeft = x >= bytesPerPixel ? previous[x - bytesPerPixel] : 0;
			switch (filter) {
			case 0:
				break;
			case 1:
				// The cast keeps the sum modulo 256: 200 + 100 gives 44.
				line[x] = static_cast<unsigned char>(line[x] + left);
				break;
			case 2:
				line[x] = static_cast<unsigned char>(line[x] + up);
				break;
			case 3:
				// The average is taken in int, so left + up doesn't wrap before it is halved: 200
				// and 100 give 150.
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

// The zlib stream inflated into exactly size bytes, or false. The output
// buffer is the size the header calls for plus one byte: a stream that would
// make more stops there and is refused, so a small file whose data would
// inflate to gigabytes costs no more than its rows.
bool inflate_exactly(const std::vector<uint8>& stream, size_t size, std::vector<uint8>* out)
{
	out->assign(size + 1, 0);
	z_stream z;
	// Zeroed allocator fields make zlib use its default allocation functions.
	memset(&z, 0, sizeof(z));
	if (inflateInit(&z) != Z_OK)
		return false;
	const uint8* in = stream.data();
	size_t inLeft = stream.size();
	uint8* to = out->data();
	size_t outLeft = out->size();
	int result;
	// avail_in and avail_out are 32-bit: feed both in slices.
	do {
		uInt inSlice = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
		uInt outSlice = static_cast<uInt>(std::min<size_t>(outLeft, 1u << 30));
		z.next_in = const_cast<Bytef*>(in);
		z.avail_in = inSlice;
		z.next_out = to;
		z.avail_out = outSlice;
		// When the input runs out before the stream ends, this returns something other than Z_OK,
		// which ends the loop.
		result = inflate(&z, Z_NO_FLUSH);
		in += inSlice - z.avail_in;
		inLeft -= inSlice - z.avail_in;
		to += outSlice - z.avail_out;
		outLeft -= outSlice - z.avail_out;
	} while (result == Z_OK && outLeft > 0);
	inflateEnd(&z);
	// Only the spare byte may be left over. More left means the stream made too little, none left
	// means it made too much.
	if (result != Z_STREAM_END || outLeft != 1)
		return false;
	out->resize(size);
	return true;
}

} // namespace

// Writes to image only once all checks have passed, so on an error the caller's image is
// unchanged.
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
		// A chunk takes 12 bytes besides its data: length, type and checksum, four each. offset
		// never passes length, so the subtraction can't wrap.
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
			// Gives the palette entries their alpha in order. Entries beyond the chunk stay
			// opaque, and surplus bytes are ignored.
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
			// One zlib stream may be split across several IDAT chunks at any byte, so they are
			// joined before inflating.
			compressed.insert(compressed.end(), chunk, chunk + chunkLength);
		} else if (memcmp(type, "IEND", 4) == 0) {
			ended = true;
		}
	}
	if (!haveHeader || compressed.empty() || (header.colorType == 3 && palette.empty()))
		return Y_BAD_DATA;

	size_t bitsPerPixel = static_cast<size_t>(header.depth) * header.channels;
	// Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
	size_t rowBytes = (header.width * bitsPerPixel + 7) / 8;
	size_t expected = (rowBytes + 1) * header.height;
	// The header's size, checked against the limits already, is all the data
	// is inflated to.
	std::vector<unsigned char> raw;
	if (!inflate_exactly(compressed, expected, &raw))
		return Y_BAD_DATA;
	// The filters work on bytes, so pixels smaller than a byte use the neighbouring byte, a
	// distance of 1.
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
					// The leftmost pixel sits in the highest bits. At depth 2, x = 5 gives bit 10:
					// byte 1, shifted right by 8 - 2 - 2 = 4.
					int value =
					    (line[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & maxSample;
					rawSample[c] = static_cast<uint16>(value);
					// Grey is stretched to the full range, so 2 at depth 2 becomes 2 * 255 / 3 =
					// 170. A palette index must stay as it is.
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
				// An index past the palette's end gives a transparent pixel rather than an error.
				pixel = sample[0] < palette.size() ? palette[sample[0]] : 0;
				break;
			case 0:
				pixel = 0xFF000000u | (sample[0] * 0x010101u);
				// Compares the raw value, since different 16-bit greys can share the same high
				// byte.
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
			// Only colour type 6 gets here, as read_header refuses the rest.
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
	// The last, short read puts the stream in a failed state but still delivers bytes, which
	// gcount() reveals.
	while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
		data.insert(data.end(), buffer, buffer + in.gcount());
		// Checked inside the loop, so reading stops at most one buffer past the limit.
		if (data.size() > kMaxPngFile)
			return Y_BAD_DATA;
	}
	return decode_png(data.data(), data.size(), image);
}

// The longer side fills the square and the rest stays transparent: 200 x 100 at size 32 becomes 32
// x 16, starting at row 8.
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
	// A very thin picture would round to nothing, so each side keeps at least one pixel.
	int32 width = std::max(1, static_cast<int32>(image.width * scale + 0.5));
	int32 height = std::max(1, static_cast<int32>(image.height * scale + 0.5));
	int32 left = (size - width) / 2;
	int32 top = (size - height) / 2;
	for (int32 y = 0; y < height; y++) {
		int32 y0 = static_cast<int32>(static_cast<int64>(y) * image.height / height);
		// When enlarging, both bounds can fall on the same source row. Taking at least one row
		// keeps count above zero.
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
					// Weighting keeps transparent pixels from tinting the result: one opaque red
					// and one fully transparent pixel average to alpha 127 with red still 255.
					r += ((p >> 16) & 0xFF) * alpha;
					g += ((p >> 8) & 0xFF) * alpha;
					b += (p & 0xFF) * alpha;
					count++;
				}
			}
			uint32 pixel = 0;
			// With no alpha at all, the divisions by a would be divisions by zero, and the pixel
			// stays 0.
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
