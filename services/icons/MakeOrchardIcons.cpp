// Draws the program's own icons, 32 x 32 'ICON' and 16 x 16 'MICN' pixels as
// indices into the system colour map, and writes them with a manifest for the
// resource packer:
//
//   make_orchard_icons OUTPUT_FOLDER
//
// Every icon is drawn from the same shapes at both sizes, in a 32-unit space
// scaled to the size. The operation pictures of the progress window are drawn
// the same way at 32 x 32 and written as archived bitmaps ('MSGG').
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/GraphicsDefs.h"
#include "interface/InterfaceKit.h"
#include "interface/Screen.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A square of colour-map indices, stored row by row from the top. Shapes simply overwrite what
// lies under them, so the order of the drawing calls decides what is in front.
class Canvas
{
public:
	// Pixels that no shape touches stay transparent in the finished icon.
	explicit Canvas(int size) : fSize(size), fPixels(size * size, Y_TRANSPARENT_8_BIT) {}

	// A rectangle in 32-unit coordinates, both corners included.
	void Fill(int left, int top, int right, int bottom, rgb_color color)
	{
		uint8 index = fScreen.IndexForColor(color);
		int l = Scale(left), t = Scale(top);
		// The far edge is where the next unit starts, less one pixel, so neighbouring rectangles
		// meet without gap or overlap. At size 16, units 4 to 27 become pixels 2 to 13. A single
		// even unit vanishes there: unit 4 gives l = 2 and r = 1.
		int r = Scale(right + 1) - 1, b = Scale(bottom + 1) - 1;
		for (int y = t; y <= b; y++)
			for (int x = l; x <= r; x++)
				Set(x, y, index);
	}
	// A filled rectangle with a one-pixel outline.
	void Box(int left, int top, int right, int bottom, rgb_color fill, rgb_color line)
	{
		Fill(left, top, right, bottom, fill);
		uint8 index = fScreen.IndexForColor(line);
		int l = Scale(left), t = Scale(top);
		int r = Scale(right + 1) - 1, b = Scale(bottom + 1) - 1;
		// The outline goes over the fill and is one pixel wide at both sizes, not one unit.
		for (int x = l; x <= r; x++) {
			Set(x, t, index);
			Set(x, b, index);
		}
		for (int y = t; y <= b; y++) {
			Set(l, y, index);
			Set(r, y, index);
		}
	}
	// A disc of the radius around the centre.
	void Disc(int cx, int cy, int radius, rgb_color color)
	{
		uint8 index = fScreen.IndexForColor(color);
		// Works in fractions rather than through Scale, so odd centres and radii keep their
		// halves: at size 16 a disc at (21, 20) of radius 7 has its centre at (10.5, 10) and
		// radius 3.5.
		double scale = fSize / 32.0;
		double x0 = cx * scale, y0 = cy * scale, r = radius * scale;
		for (int y = 0; y < fSize; y++)
			for (int x = 0; x < fSize; x++) {
				// Measures from the middle of the pixel, hence the 0.5.
				double dx = x + 0.5 - x0, dy = y + 0.5 - y0;
				if (dx * dx + dy * dy <= r * r)
					Set(x, y, index);
			}
	}
	// A diagonal of pixels from the top right to the bottom left.
	void Slash(int left, int top, int length, rgb_color color)
	{
		uint8 index = fScreen.IndexForColor(color);
		// One pixel per row, moving left as it goes down. Slash(9, 14, 10) runs from (18, 14) to
		// (9, 23) at size 32, and from (8, 7) to (4, 11) at size 16.
		for (int i = 0; i < Scale(length); i++)
			Set(Scale(left) + Scale(length) - 1 - i, Scale(top) + i, index);
	}

	const std::vector<uint8>& Pixels() const { return fPixels; }

private:
	// Whole-number division rounds down: at size 16 units 4 and 5 both give pixel 2. At size 32 a
	// unit is a pixel.
	int Scale(int unit) const { return unit * fSize / 32; }
	void Set(int x, int y, uint8 index)
	{
		// Pixels outside the square are dropped, so a shape that overhangs the edge cannot write
		// outside the vector.
		if (x >= 0 && y >= 0 && x < fSize && y < fSize)
			fPixels[y * fSize + x] = index;
	}

	int fSize;
	std::vector<uint8> fPixels;
	YScreen fScreen;
};

constexpr rgb_color Color(uint8 r, uint8 g, uint8 b)
{
	return rgb_color{r, g, b, 255};
}

const rgb_color kBlack = Color(0, 0, 0);
const rgb_color kWhite = Color(255, 255, 255);
const rgb_color kGrey = Color(152, 152, 152);
const rgb_color kDark = Color(80, 80, 80);
const rgb_color kFolder = Color(255, 203, 0);
const rgb_color kFolderDark = Color(184, 128, 0);

void DrawPage(Canvas& canvas)
{
	canvas.Box(6, 2, 25, 29, kWhite, kDark);
	canvas.Box(19, 2, 25, 8, kGrey, kDark);
}

void DrawFolder(Canvas& canvas)
{
	canvas.Box(2, 6, 14, 11, kFolder, kFolderDark);
	// The body comes second and covers the tab from row 9 down, leaving only the tab's rows 6 to 8
	// in sight.
	canvas.Box(2, 9, 29, 27, kFolder, kFolderDark);
}

// A folder with a badge of its own colour, for the well-known folders.
void DrawBadgedFolder(Canvas& canvas, rgb_color badge)
{
	DrawFolder(canvas);
	// The smaller disc on top leaves a dark ring two units wide around the badge.
	canvas.Disc(21, 20, 7, kDark);
	canvas.Disc(21, 20, 5, badge);
}

void DrawTrash(Canvas& canvas, bool full)
{
	canvas.Box(6, 8, 25, 29, Color(180, 190, 200), kDark);
	canvas.Box(4, 5, 27, 8, Color(140, 150, 160), kDark);
	// Slots start at 10, 16 and 22. An even start and a width of two units make each exactly one
	// pixel wide at size 16.
	for (int x = 10; x <= 22; x += 6)
		canvas.Fill(x, 11, x + 1, 26, kDark);
	if (full) {
		// Drawn after the lid so that the papers overlap its upper edge.
		canvas.Box(9, 1, 16, 6, kWhite, kDark);
		canvas.Box(15, 0, 22, 5, Color(255, 240, 160), kDark);
	}
}

void DrawVolume(Canvas& canvas, rgb_color light)
{
	canvas.Box(2, 10, 29, 23, Color(200, 200, 210), kDark);
	canvas.Fill(4, 19, 27, 20, kGrey);
	canvas.Box(22, 13, 26, 16, light, kDark);
}

void DrawQuery(Canvas& canvas, bool asTemplate)
{
	DrawPage(canvas);
	canvas.Disc(15, 15, 7, kDark);
	canvas.Disc(15, 15, 5, asTemplate ? Color(255, 230, 150) : Color(170, 220, 255));
	canvas.Slash(3, 20, 8, kDark);
	// A second stroke one unit to the right thickens the handle; 3 and 4 scale to 1 and 2 at size
	// 16, so it stays two pixels wide there too.
	canvas.Slash(4, 20, 8, kDark);
}

struct Icon
{
	// Part of the output file name, so an id used twice in one table would overwrite its own file.
	int id;
	// Goes between quotation marks in the manifest without escaping, so it must not contain one.
	const char* name;
	void (*draw)(Canvas&);
};

const Icon kIcons[] = {
    {1, "Folder", DrawFolder},
    {2, "Query", [](Canvas& c) { DrawQuery(c, false); }},
    {3, "Volume", [](Canvas& c) { DrawVolume(c, Color(0, 200, 0)); }},
    {4, "Query template", [](Canvas& c) { DrawQuery(c, true); }},
    {1000, "Application",
     [](Canvas& c) {
	     c.Box(3, 6, 28, 26, Color(220, 220, 235), kDark);
	     c.Fill(4, 7, 27, 10, Color(60, 90, 200));
	     c.Disc(16, 18, 5, Color(230, 80, 40));
     }},
    {1001, "Generic file", DrawPage},
    {1003, "Trash", [](Canvas& c) { DrawTrash(c, false); }},
    {1004, "Trash full", [](Canvas& c) { DrawTrash(c, true); }},
    {1014, "Disks",
     [](Canvas& c) {
	     DrawVolume(c, Color(0, 200, 0));
	     c.Box(6, 3, 25, 10, Color(200, 200, 210), kDark);
     }},
    {1015, "Bookmark",
     [](Canvas& c) {
	     DrawPage(c);
	     c.Disc(15, 18, 6, Color(40, 120, 220));
     }},
    {1016, "Person",
     [](Canvas& c) {
	     c.Disc(16, 10, 6, Color(240, 190, 150));
	     c.Box(7, 17, 24, 29, Color(60, 110, 190), kDark);
     }},
    {1017, "Symbolic link",
     [](Canvas& c) {
	     DrawPage(c);
	     c.Slash(9, 14, 10, Color(0, 120, 0));
	     c.Fill(9, 20, 13, 23, Color(0, 120, 0));
     }},
    {1019, "home", [](Canvas& c) { DrawBadgedFolder(c, Color(230, 60, 50)); }},
    {1020, "opal", [](Canvas& c) { DrawBadgedFolder(c, Color(120, 200, 230)); }},
    {1021, "boot", [](Canvas& c) { DrawVolume(c, Color(240, 60, 60)); }},
    {1022, "fonts", [](Canvas& c) { DrawBadgedFolder(c, kBlack); }},
    {1023, "apps", [](Canvas& c) { DrawBadgedFolder(c, Color(60, 90, 200)); }},
    {1024, "preferences", [](Canvas& c) { DrawBadgedFolder(c, Color(120, 120, 120)); }},
    {1025, "mail", [](Canvas& c) { DrawBadgedFolder(c, kWhite); }},
    {1026, "queries", [](Canvas& c) { DrawBadgedFolder(c, Color(170, 220, 255)); }},
    {1027, "Printer spool",
     [](Canvas& c) {
	     DrawPage(c);
	     c.Fill(9, 14, 22, 16, kDark);
	     c.Fill(9, 20, 22, 22, kDark);
     }},
    {1028, "Printer",
     [](Canvas& c) {
	     c.Box(8, 4, 23, 14, kWhite, kDark);
	     c.Box(3, 13, 28, 25, Color(190, 190, 200), kDark);
     }},
    {1029, "develop", [](Canvas& c) { DrawBadgedFolder(c, Color(60, 170, 60)); }},
    {1030, "Downloads", [](Canvas& c) { DrawBadgedFolder(c, Color(250, 140, 30)); }},
    {1031, "people", [](Canvas& c) { DrawBadgedFolder(c, Color(240, 190, 150)); }},
    {1033, "config", [](Canvas& c) { DrawBadgedFolder(c, Color(150, 90, 200)); }},
    {1051, "Shared volume", [](Canvas& c) { DrawVolume(c, Color(60, 120, 240)); }},
};

void DrawArrow(Canvas& canvas, rgb_color color)
{
	canvas.Fill(8, 22, 20, 25, color);
	// The head is six columns that lose a pixel at each end: 12 high at x = 20, down to 2 high at
	// x = 25.
	for (int i = 0; i < 6; i++)
		canvas.Fill(20 + i, 18 + i, 20 + i, 29 - i, color);
}

// The operation pictures of the progress window, by id.
const Icon kOperationPictures[] = {
    {1039, "Moving",
     [](Canvas& c) {
	     c.Box(2, 3, 13, 18, kWhite, kDark);
	     // Covers the page from row 6 down, so the page seems to stick out of the folder.
	     DrawFolder(c);
	     DrawArrow(c, Color(40, 120, 220));
     }},
    {1040, "Copying",
     [](Canvas& c) {
	     c.Box(3, 2, 18, 22, kWhite, kDark);
	     c.Box(12, 9, 27, 29, kWhite, kDark);
	     c.Fill(15, 14, 24, 15, Color(0, 150, 60));
	     c.Fill(15, 19, 24, 20, Color(0, 150, 60));
     }},
    {1041, "Deleting",
     [](Canvas& c) {
	     DrawTrash(c, false);
	     for (int i = 0; i < 3; i++)
		     c.Slash(9 + i, 10, 14, Color(220, 40, 30));
     }},
};

bool WriteFile(const std::string& path, const std::vector<uint8>& bytes)
{
	// If the file cannot be opened, the stream is already in its failed state, the write does
	// nothing and the result is false.
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()),
	          static_cast<std::streamsize>(bytes.size()));
	return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
	// Comes before the first Canvas, since each one holds a YScreen for its colour look-ups.
	YPrivate::start_interface_kit();
	if (argc != 2) {
		fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
		return 2;
	}
	std::string folder = argv[1];
	// Opening a stream creates no folders, so the output folder must already exist.
	std::ofstream manifest(folder + "/icons.manifest");
	manifest << "# The program's icons, drawn by make_orchard_icons.\n";
	for (const Icon& icon : kIcons) {
		for (int size : {32, 16}) {
			// A fresh canvas for each size, so nothing of the previous drawing shows through.
			Canvas canvas(size);
			icon.draw(canvas);
			std::string file = std::to_string(icon.id) + "-" + std::to_string(size) + ".icon";
			if (!WriteFile(folder + "/" + file, canvas.Pixels())) {
				fprintf(stderr, "cannot write %s\n", file.c_str());
				return 1;
			}
			manifest << (size == 32 ? "ICON " : "MICN ") << icon.id << " \"" << icon.name
			         << "\" file:" << file << "\n";
		}
	}
	for (const Icon& picture : kOperationPictures) {
		Canvas canvas(32);
		picture.draw(canvas);
		// Both corners count, so 0 to 31 is 32 pixels, matching the canvas's 1024 bytes.
		YBitmap bitmap(YRect(0, 0, 31, 31), Y_CMAP8);
		bitmap.SetBits(canvas.Pixels().data(), static_cast<int32>(canvas.Pixels().size()), 0,
		               Y_CMAP8);
		YMessage archive;
		std::vector<uint8> bytes;
		// A failure to archive or flatten leaves the bytes empty, which the check below reports
		// like a failed write, before any file is created.
		if (bitmap.Archive(&archive) == Y_OK) {
			bytes.resize(static_cast<size_t>(archive.FlattenedSize()));
			if (archive.Flatten(reinterpret_cast<char*>(bytes.data()),
			                    static_cast<ssize_t>(bytes.size())) != Y_OK)
				bytes.clear();
		}
		std::string file = std::to_string(picture.id) + ".bitmap";
		if (bytes.empty() || !WriteFile(folder + "/" + file, bytes)) {
			fprintf(stderr, "cannot write %s\n", file.c_str());
			return 1;
		}
		manifest << "MSGG " << picture.id << " \"" << picture.name << "\" file:" << file << "\n";
	}
	// A stream stays failed once an operation on it has failed, so this one test also covers the
	// opening and the earlier lines.
	return manifest ? 0 : 1;
}
