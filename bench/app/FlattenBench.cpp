// A message of 1 MiB flattened into a buffer and read back into a message,
// beside two memcpy calls moving the same number of bytes (into the buffer
// and out of it). Three shapes: one data field of 1 MiB; one field of
// 131,072 int64 items; 4,096 fields of 256 bytes each.
// Usage: app_flatten_bench [repetitions per round] (default 200).
#include "BenchFigures.h"
#include "app/Message.h"
#include "support/Errors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using app_bench::seconds_since;

namespace {

// An odd number of rounds leaves one true middle time: the median of 7 sorted times is the one at
// index 3.
const int kRounds = 7;
const size_t kMiB = 1024 * 1024;

// One case to measure: the label that starts its result line and the message that is flattened.
struct Shape
{
	const char* name;
	YMessage message;
};

std::vector<Shape> shapes()
{
	std::vector<Shape> made(3);
	std::vector<char> bytes(kMiB);
	// The pattern repeats after 256 bytes, and as 131 is odd, each byte value occurs once in every
	// 256.
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<char>(i * 131);

	made[0].name = "one 1 MiB data field";
	made[0].message.what = 'big1';
	made[0].message.AddData("data", Y_RAW_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()));

	made[1].name = "131,072 int64 items";
	made[1].message.what = 'arr1';
	// 1,048,576 / 8 gives 131,072 items, all added under the one name "values".
	for (int64 i = 0; i < int64(kMiB / 8); i++)
		made[1].message.AddInt64("values", i * 7);

	made[2].name = "4,096 fields of 256 bytes";
	made[2].message.what = 'many';
	for (int i = 0; i < 4096; i++) {
		char name[32];
		snprintf(name, sizeof(name), "field %04d", i);
		// The slices end exactly at the end of the data: the last starts at 4095 * 256 = 1,048,320
		// and takes the final 256 bytes.
		made[2].message.AddData(name, Y_RAW_TYPE, bytes.data() + i * 256, 256);
	}
	return made;
}

} // namespace

int main(int argc, char** argv)
{
	// Text that is no number gives 0 from atoi and so ends at the usage line.
	int repetitions = argc > 1 ? atoi(argv[1]) : 200;
	if (repetitions <= 0) {
		fprintf(stderr, "usage: %s [repetitions per round]\n", argv[0]);
		return 2;
	}
	printf("%d flatten+unflatten cycles per round, best and median of %d rounds\n", repetitions,
	       kRounds);
	for (Shape& shape : shapes()) {
		// The flattened size, not 1 MiB, sets the length of all three buffers, so both sides move
		// the same number of bytes.
		ssize_t size = shape.message.FlattenedSize();
		if (size < 0)
			abort();
		std::vector<char> buffer(static_cast<size_t>(size));
		std::vector<char> source(static_cast<size_t>(size), 'x');
		std::vector<char> target(static_cast<size_t>(size));
		YMessage back;
		std::vector<double> ours, floor, flattenOnly;
		for (int round = 0; round < kRounds; round++) {
			auto start = std::chrono::steady_clock::now();
			for (int i = 0; i < repetitions; i++) {
				// Asking for the size is part of the timed work; a size other than the first would
				// no longer fit the buffer and ends the run.
				ssize_t needed = shape.message.FlattenedSize();
				if (needed != size || shape.message.Flatten(buffer.data(), needed) != Y_OK)
					abort();
			}
			flattenOnly.push_back(seconds_since(start) / repetitions);

			// The full cycle is timed in its own loop, flattening again, rather than added up from
			// the loop above.
			start = std::chrono::steady_clock::now();
			for (int i = 0; i < repetitions; i++) {
				ssize_t needed = shape.message.FlattenedSize();
				if (needed != size || shape.message.Flatten(buffer.data(), needed) != Y_OK ||
				    back.Unflatten(buffer.data(), needed) != Y_OK)
					abort();
			}
			ours.push_back(seconds_since(start) / repetitions);

			start = std::chrono::steady_clock::now();
			for (int i = 0; i < repetitions; i++) {
				memcpy(buffer.data(), source.data(), source.size());
				// Keeps the compiler from merging the two copies.
				asm volatile("" : : "r"(buffer.data()) : "memory");
				memcpy(target.data(), buffer.data(), buffer.size());
				asm volatile("" : : "r"(target.data()) : "memory");
			}
			floor.push_back(seconds_since(start) / repetitions);
		}
		// Compares just the command and the number of field names of the last message read back,
		// outside the timed loops.
		if (back.what != shape.message.what ||
		    back.CountNames(Y_ANY_TYPE) != shape.message.CountNames(Y_ANY_TYPE))
			abort();
		app_bench::Figures cycle = app_bench::figures(ours);
		app_bench::Figures copies = app_bench::figures(floor);
		// The ratio is the copies' time over the cycle's, so higher is better: copies of 80 us
		// beside a cycle of 100 us give 0.80.
		printf("%-27s %zd bytes: ours %.0f us (median %.0f; flattening alone %.0f), two memcpy "
		       "%.0f us (median %.0f), ratio %.2f (median %.2f; aim at least 0.8)\n",
		       shape.name, size, cycle.best * 1e6, cycle.median * 1e6,
		       app_bench::figures(flattenOnly).best * 1e6, copies.best * 1e6, copies.median * 1e6,
		       copies.best / cycle.best, copies.median / cycle.median);
	}
	return 0;
}
