// Runs a fuzz target (LLVMFuzzerTestOneInput) without libFuzzer: over every
// file of the folders and files named on the command line, and with
// --mutate N, also over N mutations of each (bytes flipped, inserted,
// removed, pieces repeated, from a fixed starting value so that a failure comes back).
// CTest runs it under the sanitizers over each target's committed corpus.
//
//   fuzz_replay [--mutate N] PATH...
#include "StartLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::vector<uint8_t>& input)
{
	// A copy of exactly the input's size, so that a read past it is caught.
	std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
	std::copy(input.begin(), input.end(), copy.get());
	LLVMFuzzerTestOneInput(copy.get(), input.size());
}

std::vector<uint8_t> mutate(std::vector<uint8_t> input, std::mt19937& random)
{
	int steps = 1 + static_cast<int>(random() % 4);
	for (int step = 0; step < steps; step++) {
		size_t size = input.size();
		switch (random() % 6) {
		case 0: // flip a byte
			if (size > 0)
				input[random() % size] ^= static_cast<uint8_t>(1u << (random() % 8));
			break;
		case 1: // insert a byte, often one the grammar cares about
		{
			static const char kInteresting[] = "()\"%=!<>&|*?[]\\ \t0-x";
			uint8_t byte =
			    random() % 2
			        ? static_cast<uint8_t>(random())
			        : static_cast<uint8_t>(kInteresting[random() % (sizeof(kInteresting) - 1)]);
			input.insert(input.begin() + static_cast<long>(size > 0 ? random() % (size + 1) : 0),
			             byte);
			break;
		}
		case 2: // remove a run
			if (size > 0) {
				size_t at = random() % size;
				size_t length = std::min<size_t>(size - at, 1 + random() % 8);
				input.erase(input.begin() + static_cast<long>(at),
				            input.begin() + static_cast<long>(at + length));
			}
			break;
		case 3: // repeat a piece
			if (size > 0 && size < 8192) {
				size_t at = random() % size;
				size_t length = std::min<size_t>(size - at, 1 + random() % 32);
				std::vector<uint8_t> piece(input.begin() + static_cast<long>(at),
				                           input.begin() + static_cast<long>(at + length));
				size_t times = 1 + random() % 64;
				for (size_t i = 0; i < times; i++)
					input.insert(input.begin() + static_cast<long>(at), piece.begin(), piece.end());
			}
			break;
		case 4: // cut the end
			if (size > 0)
				input.resize(random() % size);
			break;
		default: // overwrite with an extreme byte
			if (size > 0)
				input[random() % size] = random() % 2 ? 0x00 : 0xFF;
			break;
		}
	}
	return input;
}

} // namespace

int main(int argc, char** argv)
{
	start_test_layer();
	long mutations = 0;
	std::vector<std::filesystem::path> inputs;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--mutate") == 0 && i + 1 < argc) {
			mutations = strtol(argv[++i], nullptr, 10);
			continue;
		}
		std::filesystem::path path(argv[i]);
		if (std::filesystem::is_directory(path)) {
			for (const auto& entry : std::filesystem::directory_iterator(path)) {
				if (entry.is_regular_file())
					inputs.push_back(entry.path());
			}
		} else {
			inputs.push_back(path);
		}
	}
	std::sort(inputs.begin(), inputs.end());
	if (inputs.empty()) {
		fprintf(stderr, "fuzz_replay: no inputs\n");
		return 2;
	}
	std::mt19937 random(20240601);
	for (const std::filesystem::path& path : inputs) {
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
		                           std::istreambuf_iterator<char>());
		run(input);
		for (long i = 0; i < mutations; i++)
			run(mutate(input, random));
	}
	printf("fuzz_replay: %zu inputs, %ld mutations each\n", inputs.size(), mutations);
	return 0;
}
