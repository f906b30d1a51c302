// Tints and the system colour map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TemporaryHome.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"

TEST(Tint, DarkensAboveOneAndLightensBelow)
{
	struct Row
	{
		rgb_color color;
		float tint;
		rgb_color expected;
	};
	const Row rows[] = {
	    {make_color(216, 216, 216), Y_NO_TINT, make_color(216, 216, 216)},
	    {make_color(216, 216, 216), Y_DARKEN_1_TINT, make_color(184, 184, 184)},
	    {make_color(200, 100, 0), 1.3f, make_color(140, 70, 0)},
	    {make_color(216, 216, 216), 1.5f, make_color(108, 108, 108)},
	    {make_color(255, 255, 255, 7), Y_DARKEN_MAX_TINT, make_color(0, 0, 0, 7)},
	    {make_color(100, 100, 100), 2.5f, make_color(0, 0, 0)},
	    {make_color(0, 0, 0), Y_LIGHTEN_MAX_TINT, make_color(255, 255, 255)},
	    {make_color(0, 100, 255), 0.5f, make_color(127, 177, 255)},
	};
	for (const Row& row : rows) {
		EXPECT_EQ(tint_color(row.color, row.tint), row.expected) << "tint " << row.tint;
	}
	// Darker and darker through the tints the program uses.
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	uint8 last = 255;
	for (float tint : {1.0f, 1.07f, 1.147f, 1.295f, 1.3f, 1.407f, 1.5f, 1.555f}) {
		uint8 red = tint_color(panel, tint).red;
		EXPECT_LE(red, last);
		last = red;
	}
}

TEST(ColorMap, EveryIndexComesBackAndTransparencyIsKept)
{
	YScreen screen;
	const color_map* map = screen.ColorMap();
	ASSERT_NE(map, nullptr);
	for (int i = 0; i < 255; i++) {
		rgb_color color = screen.ColorForIndex(uint8(i));
		EXPECT_EQ(color.alpha, 255);
		EXPECT_EQ(screen.IndexForColor(color), i);
		// The inverse of the inverse is the colour again, or one very near.
		rgb_color twice = screen.ColorForIndex(screen.InvertIndex(screen.InvertIndex(uint8(i))));
		EXPECT_NEAR(twice.red, color.red, 26);
	}
	EXPECT_EQ(screen.ColorForIndex(Y_TRANSPARENT_MAGIC_CMAP8), Y_TRANSPARENT_32_BIT);
	EXPECT_EQ(screen.IndexForColor(Y_TRANSPARENT_32_BIT), Y_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(screen.IndexForColor(make_color(10, 200, 30, 20)), Y_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(screen.InvertIndex(Y_TRANSPARENT_MAGIC_CMAP8), Y_TRANSPARENT_MAGIC_CMAP8);
	// An opaque colour never maps to the transparent index.
	EXPECT_NE(screen.IndexForColor(0x77, 0x74, 0x77), Y_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(screen.IndexForColor(0, 0, 0), 0);
	EXPECT_EQ(screen.IndexForColor(255, 255, 255), 215);
	// A colour off the map goes to its nearest entry.
	rgb_color nearest = screen.ColorForIndex(screen.IndexForColor(250, 5, 7));
	EXPECT_EQ(nearest, make_color(255, 0, 0));
}

TEST(ColorMap, ColoursOffTheMapGoToTheirFifteenBitEntry)
{
	YScreen screen;
	const color_map* map = screen.ColorMap();
	auto entry = [&](int r, int g, int b) {
		return map->index_map[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
	};
	// The extra greys, exactly and one step off each.
	for (int i = 216; i < 255; i++) {
		int level = map->color_list[i].red;
		EXPECT_EQ(screen.IndexForColor(level, level, level), i);
		EXPECT_EQ(screen.IndexForColor(level + 1, level + 1, level + 1),
		          entry(level + 1, level + 1, level + 1))
		    << level + 1;
		EXPECT_EQ(screen.IndexForColor(level, level, level + 1), entry(level, level, level + 1));
	}
	// Cube levels in two channels and off them in the third.
	for (int off : {1, 50, 52, 250}) {
		EXPECT_EQ(screen.IndexForColor(51, 204, off), entry(51, 204, off)) << off;
		EXPECT_EQ(screen.IndexForColor(off, 0, 255), entry(off, 0, 255)) << off;
	}
	// Alpha decides at 128.
	EXPECT_EQ(screen.IndexForColor(51, 102, 153, 127), Y_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(screen.IndexForColor(51, 102, 153, 128), 1 * 36 + 2 * 6 + 3);
}

TEST(DesktopColor, StuckColoursAreKeptInTheUsersSettings)
{
	// The settings folder of the test home, with nothing of the layer's in it.
	const std::string folder = test_home::Path("config");
	test_home::FreshFolder("config/Opal");
	YScreen screen;
	const rgb_color green = make_color(10, 160, 30, 7);
	screen.SetDesktopColor(green, 2, true);
	screen.SetDesktopColor(make_color(1, 2, 3), 3, false);
	EXPECT_EQ(screen.DesktopColor(2), make_color(10, 160, 30));
	EXPECT_EQ(screen.DesktopColor(3), make_color(1, 2, 3));

	std::ifstream file(std::string(folder) + "/Opal/desktop_colors");
	ASSERT_TRUE(file.good());
	std::stringstream content;
	content << file.rdbuf();
	EXPECT_NE(content.str().find("2 10 160 30\n"), std::string::npos);
	// What was not stuck is not written.
	EXPECT_EQ(content.str().find("3 1 2 3\n"), std::string::npos);
}
