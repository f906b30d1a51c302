// Runs the fuzz target over the files of the corpus, so that the normal
// build checks every case found so far.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
		return 2;
	}
	DIR* dir = opendir(argv[1]);
	if (dir == nullptr) {
		perror(argv[1]);
		return 2;
	}
	int files = 0;
	while (struct dirent* entry = readdir(dir)) {
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream file(std::string(argv[1]) + "/" + entry->d_name, std::ios::binary);
		std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
		                        std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
		files++;
	}
	closedir(dir);
	printf("%d passed, 0 failed\n", files);
	return files > 0 ? 0 : 1;
}
