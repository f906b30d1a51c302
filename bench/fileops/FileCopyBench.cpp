// Copies one large file on one device (the disk of /tmp) and between two
// (onto a memory file system) with the engine, with cp, and with plain C
// doing the same work (copy_file_range on one device, read and write of
// 128 KiB between two), in turns, and prints the speeds: the engine's aim is
// at least 0.95 of cp's. Usage: fileops_file_copy_bench [MiB] [rounds]
// (default 1024 MiB, 5 rounds); everything is made in /tmp and removed.
#include "BenchHome.h"
#include "PlainCopy.h"

namespace {

void write_source(const std::string& path, long long size)
{
	std::ofstream file(path, std::ios::binary);
	std::vector<unsigned long long> block(1 << 17);
	unsigned long long state = 88172645463325252ull;
	for (long long done = 0; done < size;) {
		for (unsigned long long& word : block) {
			state ^= state << 13;
			state ^= state >> 7;
			state ^= state << 17;
			word = state;
		}
		long long length = std::min<long long>(size - done, block.size() * 8);
		file.write(reinterpret_cast<const char*>(block.data()), length);
		done += length;
	}
}

} // namespace

int main(int argc, char** argv)
{
	long long mebibytes = argc > 1 ? atoll(argv[1]) : 1024;
	int rounds = argc > 2 ? atoi(argv[2]) : 5;
	if (mebibytes <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: %s [MiB] [rounds]\n", argv[0]);
		return 2;
	}
	long long size = mebibytes * 1024 * 1024;
	bench::Home home(2 * size + (64 << 20));
	std::string source = home.Root() + "/source.bin";
	write_source(source, size);
	bench::flush(home.Root());
	// In the page cache, as the same file is for every copy below.
	{
		std::ifstream warm(source, std::ios::binary);
		std::vector<char> block(1 << 20);
		while (warm.read(block.data(), block.size()))
			;
	}

	struct Target
	{
		const char* label;
		std::string folder;
		bool inKernel;
	} targets[] = {{"one device", home.Root() + "/one", true},
	               {"two devices", home.Other().empty() ? "" : home.Other() + "/two", false}};
	printf("one file of %lld MiB, %d rounds; MB/s (best / median)\n", mebibytes, rounds);
	for (const Target& target : targets) {
		if (target.folder.empty()) {
			printf("%-12s no second device here\n", target.label);
			continue;
		}
		std::filesystem::create_directories(target.folder);
		std::string copied = target.folder + "/source.bin";
		bench::Figures figures[3];
		bool good = bench::time_tools(
		    rounds,
		    [&] {
			    std::filesystem::remove(copied);
			    bench::flush(target.folder);
		    },
		    [&](int tool) {
			    bool done = tool == 0   ? bench::engine_copy({source}, target.folder)
			                : tool == 1 ? bench::run({"cp", source, copied}) == 0
			                            : plain_copy_file(source, copied, target.inKernel);
			    return done && std::filesystem::file_size(copied) == static_cast<uintmax_t>(size);
		    },
		    figures);
		if (!good)
			return 1;
		// MB/s: the best run is the shortest.
		auto speed = [size](double seconds) { return size / seconds / 1e6; };
		const bench::Figures& engine = figures[0];
		const bench::Figures& cp = figures[1];
		const bench::Figures& plain = figures[2];
		printf("%-12s engine %7.0f / %7.0f   cp %7.0f / %7.0f   plain C %7.0f / %7.0f   "
		       "engine/cp %.2f / %.2f (aim >= 0.95)\n",
		       target.label, speed(engine.Best()), speed(engine.Median()), speed(cp.Best()),
		       speed(cp.Median()), speed(plain.Best()), speed(plain.Median()),
		       cp.Best() / engine.Best(), cp.Median() / engine.Median());
		std::filesystem::remove(copied);
	}
	return 0;
}
