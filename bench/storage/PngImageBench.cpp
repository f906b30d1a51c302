// Decodes a 1024 x 1024 RGBA picture (the largest the reader takes, of
// varied pixels, compressed by zlib at its default level) through
// decode_png, beside zlib inflating the same image data alone (qUncompress,
// the part of the work that was zlib's before the reader inflated for
// itself), and decode_png of the same rows stored, not compressed (what
// the reader does besides inflating). Usage: storage_png_image_bench.
#include "PngWriter.h"
#include "storage/PngImage.h"
#include "storage/StorageKit.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using png_writer::Bytes;

namespace {

const int kRounds = 15;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

} // namespace

int main()
{
	YPrivate::start_storage_kit();
	const uint32_t side = YPrivate::kMaxPngSide;
	Bytes rows;
	for (uint32_t y = 0; y < side; y++) {
		rows.push_back(uint8_t(y % 5));
		for (uint32_t x = 0; x < side; x++) {
			uint32_t noise = (x * 2654435761u) ^ (y * 40503u);
			rows.insert(rows.end(), {uint8_t(x + y), uint8_t(x >> 2), uint8_t(noise >> 28),
			                         uint8_t(255 - (y >> 2))});
		}
	}
	QByteArray packed =
	    qCompress(reinterpret_cast<const uchar*>(rows.data()), qsizetype(rows.size()));
	Bytes zlib(packed.begin() + 4, packed.end());
	Bytes png = png_writer::Png(side, side, 8, 6, zlib);
	Bytes stored = png_writer::Png(side, side, 8, 6, png_writer::StoredZlib(rows));

	std::vector<double> ours, floor, rest;
	for (int round = 0; round < kRounds; round++) {
		auto start = std::chrono::steady_clock::now();
		YPrivate::RgbaImage image;
		status_t status = YPrivate::decode_png(png.data(), png.size(), &image);
		ours.push_back(seconds_since(start));
		start = std::chrono::steady_clock::now();
		QByteArray inflated = qUncompress(packed);
		floor.push_back(seconds_since(start));
		start = std::chrono::steady_clock::now();
		YPrivate::RgbaImage plain;
		status_t plainStatus = YPrivate::decode_png(stored.data(), stored.size(), &plain);
		rest.push_back(seconds_since(start));
		if (status != Y_OK || plainStatus != Y_OK || size_t(inflated.size()) != rows.size()) {
			fprintf(stderr, "decoding failed\n");
			return 1;
		}
	}
	double megabytes = double(rows.size()) / (1 << 20);
	printf("picture: %u x %u RGBA, %zu bytes of PNG, %.1f MiB of rows\n", side, side, png.size(),
	       megabytes);
	printf("decode_png (inflate, unfilter, pixels): median %.1f ms, best %.1f ms (%.0f MiB/s)\n",
	       median(ours) * 1000, *std::min_element(ours.begin(), ours.end()) * 1000,
	       megabytes / median(ours));
	printf("zlib inflate alone (qUncompress):       median %.1f ms, best %.1f ms (%.0f MiB/s)\n",
	       median(floor) * 1000, *std::min_element(floor.begin(), floor.end()) * 1000,
	       megabytes / median(floor));
	printf("decode_png of the rows stored:          median %.1f ms, best %.1f ms\n",
	       median(rest) * 1000, *std::min_element(rest.begin(), rest.end()) * 1000);
	printf("ratio (ours / inflate alone, medians): %.2f; ours less the stored decode: %.2f\n",
	       median(ours) / median(floor), (median(ours) - median(rest)) / median(floor));
	return 0;
}
