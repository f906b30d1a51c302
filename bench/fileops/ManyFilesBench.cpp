// Copies a folder of many small files, each with two typed attributes, on the
// disk of /tmp: with the engine, with cp -a, and with plain C doing the same
// work (for each file: open, copy_file_range, the extended attributes, the
// mode and the times), in turns, and prints the times: the engine's aim is
// within 1.2 times cp -a's. Usage: fileops_many_files_bench [files] [rounds]
// (default 20000 files of 4 KiB, 5 rounds); everything is made in /tmp and
// removed.
#include "BenchHome.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include "PlainCopy.h"

int main(int argc, char** argv)
{
	int files = argc > 1 ? atoi(argv[1]) : 20000;
	int rounds = argc > 2 ? atoi(argv[2]) : 5;
	if (files <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: %s [files] [rounds]\n", argv[0]);
		return 2;
	}
	bench::Home home(64 << 20);
	std::string source = home.Root() + "/source";
	std::filesystem::create_directories(source);
	std::string contents(4096, 'c');
	for (int index = 0; index < files; index++) {
		std::string path = source + "/file " + std::to_string(index);
		std::ofstream(path, std::ios::binary) << contents;
		YNode node(path.c_str());
		char text[] = "a typed attribute";
		int32 number = index;
		if (node.WriteAttr("test:text", Y_STRING_TYPE, 0, text, sizeof(text)) != sizeof(text) ||
		    node.WriteAttr("test:number", Y_INT32_TYPE, 0, &number, sizeof(number)) !=
		        sizeof(number)) {
			fprintf(stderr, "cannot write attributes in %s\n", path.c_str());
			return 1;
		}
	}
	bench::flush(home.Root());

	std::string target = home.Root() + "/copy";
	bench::Figures figures[3];
	bool good = bench::time_tools(
	    rounds,
	    [&] {
		    std::error_code error;
		    std::filesystem::remove_all(target, error);
		    std::filesystem::create_directories(target);
		    bench::flush(home.Root());
	    },
	    [&](int tool) {
		    bool done = tool == 0   ? bench::engine_copy({source}, target)
		                : tool == 1 ? bench::run({"cp", "-a", source, target + "/source"}) == 0
		                            : plain_copy_folder(source, target + "/source");
		    size_t copied = 0;
		    std::error_code error;
		    for (auto& entry : std::filesystem::directory_iterator(target + "/source", error)) {
			    (void)entry;
			    copied++;
		    }
		    return done && copied == static_cast<size_t>(files);
	    },
	    figures);
	if (!good)
		return 1;
	const bench::Figures& engine = figures[0];
	const bench::Figures& cp = figures[1];
	const bench::Figures& plain = figures[2];
	printf("%d files of 4 KiB with two typed attributes, %d rounds; ms (best / median)\n", files,
	       rounds);
	printf("engine %7.0f / %7.0f   cp -a %7.0f / %7.0f   plain C %7.0f / %7.0f   "
	       "engine/cp -a %.2f / %.2f (aim <= 1.2)\n",
	       engine.Best() * 1000, engine.Median() * 1000, cp.Best() * 1000, cp.Median() * 1000,
	       plain.Best() * 1000, plain.Median() * 1000, engine.Best() / cp.Best(),
	       engine.Median() / cp.Median());
	return 0;
}
