// Draws 32 x 32 icons through YView::DrawBitmap, as a folder window draws its
// poses, beside a plain C loop doing the same pixels on the same data in the
// same run: a 32-bit icon with alpha (opaque inside, soft edges, clear
// outside) and the same icon colour-mapped, onto 32-bit and 8-bit surfaces, in
// the copy, over and alpha modes. The icons land on a 10 x 10 grid of places
// of a 320 x 320 surface. Both sides are checked to make the same pixels.
// Usage: interface_icon_draw_bench [rounds] [case] (default 5 rounds, the best
// and the median printed; with a case, such as "CMAP8 CMAP8 over", that one
// only).
#include "interface/Bitmap.h"
#include "interface/InterfaceKit.h"
#include "interface/Screen.h"
#include "interface/View.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kIcon = 32;
const int kGrid = 10;
const int kSurface = kIcon * kGrid;
const int kDrawsPerRound = 20000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- The floor: plain C, with tables made from the public colour map -------------------

struct CTables
{
	uint32_t opaque[256]; // each index's colour, alpha forced to 255
	uint32_t words[256];  // each index's colour with its alpha (0 for the clear index)
	uint8_t cube[256];    // a channel value's level in the colour cube, or 0xff
	uint8_t grey[256];    // a grey's index among the extra greys, or 0
	const uint8_t* nearest;
};
CTables sC;

void c_make_tables(const color_map* map)
{
	for (int i = 0; i < 256; i++) {
		rgb_color c = map->color_list[i];
		uint32_t rgb = ((uint32_t)c.red << 16) | ((uint32_t)c.green << 8) | c.blue;
		sC.opaque[i] = 0xff000000u | rgb;
		sC.words[i] = ((uint32_t)c.alpha << 24) | rgb;
		sC.cube[i] = 0xff;
		sC.grey[i] = 0;
	}
	for (int level = 0; level < 6; level++)
		sC.cube[level * 51] = (uint8_t)level;
	for (int i = 254; i >= 216; i--)
		sC.grey[map->color_list[i].red] = (uint8_t)i;
	sC.nearest = map->index_map;
}

uint8_t c_index(uint32_t w)
{
	uint32_t r = (w >> 16) & 0xff, g = (w >> 8) & 0xff, b = w & 0xff;
	if ((w >> 24) < 128)
		return 0xff;
	uint8_t levels = sC.cube[r] | sC.cube[g] | sC.cube[b];
	if (!(levels & 0x80))
		return (uint8_t)(sC.cube[r] * 36 + sC.cube[g] * 6 + sC.cube[b]);
	if (r == g && g == b && sC.grey[r] != 0)
		return sC.grey[r];
	return sC.nearest[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}

uint32_t c_blend(uint32_t d, uint32_t s, uint32_t a)
{
	uint32_t r = (((s >> 16) & 0xff) * a + ((d >> 16) & 0xff) * (255 - a) + 127) / 255;
	uint32_t g = (((s >> 8) & 0xff) * a + ((d >> 8) & 0xff) * (255 - a) + 127) / 255;
	uint32_t b = ((s & 0xff) * a + (d & 0xff) * (255 - a) + 127) / 255;
	return (d & 0xff000000u) | (r << 16) | (g << 8) | b;
}

// One icon at (x, y). The source is 32-bit with alpha or 8-bit; so is the
// surface (32-bit without alpha or 8-bit). Inlined into c_draw with constant
// depths and mode, each case gets a loop of its own.
static inline __attribute__((always_inline)) void c_draw_icon(const uint8_t* icon, int iconRow,
                                                              int iconDepth, uint8_t* surface,
                                                              int surfaceRow, int surfaceDepth,
                                                              int x, int y, drawing_mode mode)
{
	for (int row = 0; row < kIcon; row++) {
		const uint8_t* from = icon + row * iconRow;
		uint8_t* to = surface + (y + row) * surfaceRow + x * surfaceDepth;
		if (iconDepth == 1 && surfaceDepth == 1 && mode == Y_OP_COPY) {
			memcpy(to, from, kIcon);
			continue;
		}
		for (int i = 0; i < kIcon; i++) {
			uint32_t s = iconDepth == 4 ? ((const uint32_t*)from)[i] : sC.words[from[i]];
			uint32_t a = s >> 24;
			if (mode != Y_OP_COPY && a == 0)
				continue;
			if (iconDepth == 1 && surfaceDepth == 1 && mode == Y_OP_OVER) {
				to[i] = from[i];
				continue;
			}
			uint32_t result = s;
			if (mode == Y_OP_ALPHA) {
				uint32_t d = surfaceDepth == 4 ? ((uint32_t*)to)[i] : sC.words[to[i]];
				result = c_blend(d, s, a);
			}
			if (surfaceDepth == 4)
				((uint32_t*)to)[i] = result | 0xff000000u;
			else
				to[i] = c_index(result);
		}
	}
}

#define C_CASE(icon_depth, surface_depth, drawing)                                                 \
	if (iconDepth == icon_depth && surfaceDepth == surface_depth && mode == drawing)               \
		return c_draw_icon(icon, iconRow, icon_depth, surface, surfaceRow, surface_depth, x, y,    \
		                   drawing);

void c_draw(const uint8_t* icon, int iconRow, int iconDepth, uint8_t* surface, int surfaceRow,
            int surfaceDepth, int x, int y, drawing_mode mode){
    C_CASE(4, 4, Y_OP_COPY) C_CASE(4, 4, Y_OP_OVER) C_CASE(4, 4, Y_OP_ALPHA) C_CASE(1, 4, Y_OP_COPY)
        C_CASE(1, 4, Y_OP_OVER) C_CASE(1, 4, Y_OP_ALPHA) C_CASE(4, 1, Y_OP_COPY)
            C_CASE(4, 1, Y_OP_OVER) C_CASE(4, 1, Y_OP_ALPHA) C_CASE(1, 1, Y_OP_COPY)
                C_CASE(1, 1, Y_OP_OVER) C_CASE(1, 1, Y_OP_ALPHA)}

// ---- The cases ------------------------------------------------------------------------------

// A round icon: opaque colours inside, a soft edge two pixels wide, clear
// outside.
std::unique_ptr<YBitmap> make_rgba_icon()
{
	auto icon = std::make_unique<YBitmap>(YRect(0, 0, kIcon - 1, kIcon - 1), Y_RGBA32);
	uint32* words = static_cast<uint32*>(icon->Bits());
	for (int y = 0; y < kIcon; y++) {
		for (int x = 0; x < kIcon; x++) {
			double distance = std::hypot(x - 15.5, y - 15.5);
			double cover = std::clamp(15.0 - distance, 0.0, 2.0) / 2.0;
			uint32 alpha = uint32(std::lround(cover * 255));
			uint32 red = uint32(x * 8), green = uint32(y * 8), blue = uint32((x + y) * 4);
			words[y * kIcon + x] = (alpha << 24) | (red << 16) | (green << 8) | blue;
		}
	}
	return icon;
}

struct Surfaces
{
	std::unique_ptr<YBitmap> ours;
	YView* view = nullptr;
	std::vector<uint8_t> floor;
	int32 bytesPerRow = 0;
};

// Both surfaces start with the same pixels: a gradient of colours.
void make_surfaces(color_space space, Surfaces* s)
{
	s->ours = std::make_unique<YBitmap>(YRect(0, 0, kSurface - 1, kSurface - 1), space, true);
	s->view = new YView(s->ours->Bounds(), "surface", 0, 0);
	s->ours->AddChild(s->view);
	s->bytesPerRow = s->ours->BytesPerRow();
	uint8* bits = static_cast<uint8*>(s->ours->Bits());
	YScreen screen;
	for (int y = 0; y < kSurface; y++) {
		for (int x = 0; x < kSurface; x++) {
			rgb_color c = make_color(uint8(x * 255 / kSurface), uint8(y * 255 / kSurface), 160);
			if (space == Y_CMAP8)
				bits[y * s->bytesPerRow + x] = screen.IndexForColor(c);
			else
				reinterpret_cast<uint32*>(bits + y * s->bytesPerRow)[x] =
				    0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
		}
	}
	s->floor.assign(bits, bits + size_t(s->bytesPerRow) * kSurface);
}

double best_of(std::vector<double> rounds, double* median)
{
	std::sort(rounds.begin(), rounds.end());
	*median = rounds[rounds.size() / 2];
	return rounds.front();
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
	const char* only = argc > 2 ? argv[2] : nullptr;
	c_make_tables(system_colors());

	std::unique_ptr<YBitmap> rgba = make_rgba_icon();
	YBitmap cmap(rgba->Bounds(), Y_CMAP8);
	cmap.SetBits(rgba->Bits(), rgba->BitsLength(), 0, Y_RGBA32);
	struct Icon
	{
		const YBitmap* bitmap;
		const char* name;
	};
	const Icon icons[] = {{rgba.get(), "RGBA32"}, {&cmap, "CMAP8"}};
	struct Target
	{
		color_space space;
		const char* name;
	};
	const Target targets[] = {{Y_RGB32, "RGB32"}, {Y_CMAP8, "CMAP8"}};
	struct Mode
	{
		drawing_mode mode;
		const char* name;
	};
	const Mode modes[] = {{Y_OP_COPY, "copy"}, {Y_OP_OVER, "over"}, {Y_OP_ALPHA, "alpha"}};

	printf("32 x 32 icon draws per second, best (median) of %d rounds of %d draws\n", rounds,
	       kDrawsPerRound);
	printf("%-7s %-6s %-6s %21s %21s %7s %s\n", "icon", "onto", "mode", "ours", "plain C", "ratio",
	       "pixels");
	double worst = 1e9;
	for (const Target& target : targets) {
		for (const Icon& icon : icons) {
			for (const Mode& mode : modes) {
				char name[64];
				snprintf(name, sizeof(name), "%s %s %s", icon.name, target.name, mode.name);
				if (only != nullptr && strcmp(only, name) != 0)
					continue;
				Surfaces s;
				make_surfaces(target.space, &s);
				s.ours->Lock();
				s.view->SetDrawingMode(mode.mode);
				s.view->SetBlendingMode(Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY);
				const uint8_t* iconBits = static_cast<const uint8_t*>(icon.bitmap->Bits());
				int iconRow = icon.bitmap->BytesPerRow();
				int iconDepth = icon.bitmap->ColorSpace() == Y_CMAP8 ? 1 : 4;
				int surfaceDepth = target.space == Y_CMAP8 ? 1 : 4;

				// One pass over the grid on each side, then the pixels compared.
				for (int i = 0; i < kGrid * kGrid; i++) {
					int x = (i % kGrid) * kIcon, y = (i / kGrid) * kIcon;
					s.view->DrawBitmap(icon.bitmap, YPoint(x, y));
					c_draw(iconBits, iconRow, iconDepth, s.floor.data(), s.bytesPerRow,
					       surfaceDepth, x, y, mode.mode);
				}
				bool same = memcmp(s.ours->Bits(), s.floor.data(), s.floor.size()) == 0;

				std::vector<double> ours, floor;
				for (int round = 0; round < rounds; round++) {
					auto start = std::chrono::steady_clock::now();
					for (int i = 0; i < kDrawsPerRound; i++) {
						int place = i % (kGrid * kGrid);
						s.view->DrawBitmap(
						    icon.bitmap, YPoint((place % kGrid) * kIcon, (place / kGrid) * kIcon));
					}
					ours.push_back(kDrawsPerRound / seconds_since(start));
					start = std::chrono::steady_clock::now();
					for (int i = 0; i < kDrawsPerRound; i++) {
						int place = i % (kGrid * kGrid);
						c_draw(iconBits, iconRow, iconDepth, s.floor.data(), s.bytesPerRow,
						       surfaceDepth, (place % kGrid) * kIcon, (place / kGrid) * kIcon,
						       mode.mode);
					}
					floor.push_back(kDrawsPerRound / seconds_since(start));
				}
				s.ours->Unlock();
				// Rates: the best is the highest.
				for (double& rate : ours)
					rate = -rate;
				for (double& rate : floor)
					rate = -rate;
				double oursMedian, floorMedian;
				double oursBest = -best_of(ours, &oursMedian);
				double floorBest = -best_of(floor, &floorMedian);
				double ratio = oursBest / floorBest;
				worst = std::min(worst, ratio);
				printf("%-7s %-6s %-6s %10.0f (%8.0f) %10.0f (%8.0f) %7.2f %s\n", icon.name,
				       target.name, mode.name, oursBest, -oursMedian, floorBest, -floorMedian,
				       ratio, same ? "same" : "DIFFERENT");
			}
		}
	}
	printf("lowest ratio of ours to plain C: %.2f (aim: at least 0.80)\n", worst);
	return 0;
}
