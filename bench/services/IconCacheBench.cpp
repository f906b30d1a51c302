// Draws the icons of 10,000 files of mixed types (some with icons of their
// own) at 32 and 16 pixels into an offscreen bitmap: once from the empty
// cache (the cold pass, which reads the attributes and the MIME database),
// then from the warm cache, timed, as a folder window redraws its poses.
// The home, and with it the MIME database the types go into, is a fresh
// folder in /tmp, removed again; the system's icon theme is used as it is.
// The look-ups alone (Preload, no drawing) are timed as well, to tell the
// cache's part from the drawing's.
// Usage: services_icon_cache_bench [rounds of warm passes] (default 3).
#include "interface/Bitmap.h"
#include "interface/InterfaceKit.h"
#include "interface/View.h"
#include "services/IconCache.h"
#include "services/Model.h"
#include "shell/Orchard.h"
#include "storage/Entry.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

const int kFiles = 10000;
// One file in ten carries an icon of its own.
const int kOwnIconEvery = 10;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

YIconData solid_icon(icon_size size, uint8 index)
{
	std::vector<uint8> bits(size * size, index);
	bits[0] = Y_TRANSPARENT_8_BIT;
	return YIconData(size, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

// The types of the files: four with icons of their own in the MIME
// database, one without (its icon comes from the theme or the generic
// file), and files with no type at all.
struct FileType
{
	const char* type;
	int icon; // colour index, or -1 for none
};
const FileType kTypes[] = {
    {"text/x-orchard-bench-text", 40},        {"image/x-orchard-bench-image", 60},
    {"application/x-orchard-bench-doc", 80},  {"audio/x-orchard-bench-sound", 100},
    {"application/x-orchard-bench-bare", -1}, {nullptr, -1}};
const int kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// Draws every Model's icon at both sizes; the number of draws.
long draw_all(const std::vector<std::unique_ptr<Model>>& models, YView* view, IconDrawMode mode)
{
	long draws = 0;
	for (const auto& model : models) {
		IconCache::sIconCache->Draw(model.get(), view, YPoint(0, 0), mode, Y_LARGE_ICON);
		IconCache::sIconCache->Draw(model.get(), view, YPoint(0, 0), mode, Y_MINI_ICON);
		draws += 2;
	}
	view->Sync();
	return draws;
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

	char pattern[] = "/tmp/orchard-icon-bench-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	std::string home = pattern;
	for (const char* folder : {"/config", "/data", "/runtime", "/files"})
		std::filesystem::create_directories(home + folder);
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);

	for (const FileType& type : kTypes) {
		if (type.type == nullptr)
			continue;
		YMimeType mime(type.type);
		mime.Install();
		for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
			if (type.icon >= 0) {
				YIconData icon = solid_icon(size, static_cast<uint8>(type.icon));
				mime.SetIcon(&icon, size);
			}
		}
	}

	auto start = std::chrono::steady_clock::now();
	std::string folder = home + "/files";
	for (int i = 0; i < kFiles; i++) {
		std::string path = folder + "/file-" + std::to_string(i);
		std::ofstream(path) << "data";
		YNode node(path.c_str());
		YNodeInfo info(&node);
		const FileType& type = kTypes[i % kTypeCount];
		if (type.type != nullptr)
			info.SetType(type.type);
		if (i % kOwnIconEvery == 0) {
			for (icon_size size : {Y_LARGE_ICON, Y_MINI_ICON}) {
				YIconData icon = solid_icon(size, static_cast<uint8>(120 + i % 7));
				info.SetIcon(&icon, size);
			}
		}
	}
	double making = seconds_since(start);

	start = std::chrono::steady_clock::now();
	std::vector<std::unique_ptr<Model>> models;
	models.reserve(kFiles);
	for (int i = 0; i < kFiles; i++) {
		YEntry entry((folder + "/file-" + std::to_string(i)).c_str());
		auto model = std::make_unique<Model>(&entry);
		if (model->InitCheck() != Y_OK) {
			fprintf(stderr, "no Model for file-%d\n", i);
			return 1;
		}
		models.push_back(std::move(model));
	}
	double modelling = seconds_since(start);

	InitIconPreloader();
	YBitmap surface(YRect(0, 0, 31, 31), Y_CMAP8, true);
	YView* view = new YView(surface.Bounds(), "surface", 0, 0);
	surface.AddChild(view);
	view->SetDrawingMode(Y_OP_OVER);
	surface.Lock();

	start = std::chrono::steady_clock::now();
	long coldDraws = draw_all(models, view, kNormalIcon);
	double cold = seconds_since(start);

	std::vector<double> warm;
	long warmDraws = 0;
	for (int round = 0; round < rounds; round++) {
		start = std::chrono::steady_clock::now();
		warmDraws = draw_all(models, view, kNormalIcon);
		warm.push_back(seconds_since(start));
	}
	std::sort(warm.begin(), warm.end());
	double median = warm[warm.size() / 2];

	start = std::chrono::steady_clock::now();
	for (const auto& model : models) {
		IconCache::sIconCache->Preload(model.get(), kNormalIcon, Y_LARGE_ICON);
		IconCache::sIconCache->Preload(model.get(), kNormalIcon, Y_MINI_ICON);
	}
	double lookUps = seconds_since(start);

	// The selected forms are made on their first draw, then cached too.
	start = std::chrono::steady_clock::now();
	long selectedDraws = draw_all(models, view, kSelectedIcon);
	double selectedCold = seconds_since(start);
	start = std::chrono::steady_clock::now();
	draw_all(models, view, kSelectedIcon);
	double selectedWarm = seconds_since(start);
	surface.Unlock();

	printf("%d files of %d kinds (one in %d with an icon of its own); made in %.2f s, "
	       "Models in %.2f s\n",
	       kFiles, kTypeCount, kOwnIconEvery, making, modelling);
	printf("cache: %d node entries, %d shared entries\n", IconCache::sIconCache->CountNodeEntries(),
	       IconCache::sIconCache->CountSharedEntries());
	printf("cold pass, normal:     %ld draws in %.3f s (%.0f draws/s)\n", coldDraws, cold,
	       coldDraws / cold);
	printf("warm passes, normal:   %ld draws, median %.3f s, best %.3f s of %d (%.0f draws/s)\n",
	       warmDraws, median, warm.front(), rounds, warmDraws / median);
	printf("look-ups alone, warm:  %ld look-ups in %.3f s (%.0f look-ups/s)\n", warmDraws, lookUps,
	       warmDraws / lookUps);
	printf("selected, first pass:  %ld draws in %.3f s (%.0f draws/s)\n", selectedDraws,
	       selectedCold, selectedDraws / selectedCold);
	printf("selected, warm pass:   %ld draws in %.3f s (%.0f draws/s)\n", selectedDraws,
	       selectedWarm, selectedDraws / selectedWarm);

	models.clear();
	delete IconCache::sIconCache;
	IconCache::sIconCache = nullptr;
	std::error_code error;
	std::filesystem::remove_all(home, error);
	return 0;
}
