// Deletes a tree of many small files (in folders of 100, each file with a
// typed attribute) on the disk of /tmp: with the engine's delete operation,
// with rm -rf, and with plain C doing the same work (a depth-first walk that
// unlinks each file and removes each folder), in turns, and prints the
// times beside each other. Usage: fileops_delete_bench [files] [rounds]
// (default 20000 files, 5 rounds); everything is made in /tmp and removed.
#include "BenchHome.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <ftw.h>

namespace {

bool build_tree(const std::string& root, int files)
{
	for (int index = 0; index < files; index++) {
		std::string folder = root + "/folder " + std::to_string(index / 100);
		if (index % 100 == 0)
			std::filesystem::create_directories(folder);
		std::string path = folder + "/file " + std::to_string(index);
		std::ofstream(path, std::ios::binary) << "contents";
		YNode node(path.c_str());
		int32 number = index;
		if (node.WriteAttr("test:number", Y_INT32_TYPE, 0, &number, sizeof(number)) !=
		    sizeof(number))
			return false;
	}
	return true;
}

bool engine_delete(const std::string& root)
{
	entry_ref ref;
	if (get_ref_for_path(root.c_str(), &ref) != Y_OK)
		return false;
	fs::SingleEntryIterator iterator(ref);
	fs::AnswerTable table;
	int32 result = (new fs::TableContext(table))->Remove(iterator, false);
	return result == Y_OK && table.Questions().empty();
}

int remove_one(const char* path, const struct stat*, int kind, struct FTW*)
{
	return (kind == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

bool plain_delete(const std::string& root)
{
	return nftw(root.c_str(), remove_one, 64, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
}

} // namespace

int main(int argc, char** argv)
{
	int files = argc > 1 ? atoi(argv[1]) : 20000;
	int rounds = argc > 2 ? atoi(argv[2]) : 5;
	if (files <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: %s [files] [rounds]\n", argv[0]);
		return 2;
	}
	bench::Home home(1 << 20);
	std::string tree = home.Root() + "/tree";
	bench::Figures figures[3];
	bool good = bench::time_tools(
	    rounds,
	    [&] {
		    std::error_code error;
		    std::filesystem::remove_all(tree, error);
		    if (!build_tree(tree, files)) {
			    fprintf(stderr, "cannot write attributes in %s\n", tree.c_str());
			    exit(1);
		    }
		    bench::flush(home.Root());
	    },
	    [&](int tool) {
		    bool done = tool == 0   ? engine_delete(tree)
		                : tool == 1 ? bench::run({"rm", "-rf", tree}) == 0
		                            : plain_delete(tree);
		    return done && !std::filesystem::exists(tree);
	    },
	    figures);
	if (!good)
		return 1;
	const bench::Figures& engine = figures[0];
	const bench::Figures& rm = figures[1];
	const bench::Figures& plain = figures[2];
	printf("%d files with a typed attribute in folders of 100, %d rounds; ms (best / median)\n",
	       files, rounds);
	printf("engine %7.0f / %7.0f   rm -rf %7.0f / %7.0f   plain C %7.0f / %7.0f   "
	       "engine/plain C %.2f / %.2f\n",
	       engine.Best() * 1000, engine.Median() * 1000, rm.Best() * 1000, rm.Median() * 1000,
	       plain.Best() * 1000, plain.Median() * 1000, engine.Best() / plain.Best(),
	       engine.Median() / plain.Median());
	return 0;
}
