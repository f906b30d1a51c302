// The one screen the layer knows, and the desktop colours kept in the user's
// settings.
#include "interface/Screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "display/Display.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"

namespace {

const int32 kWorkspaceSlots = 32;

// One colour for each workspace slot, shared by all YScreen objects in the process. The lock must
// be held around loading, reading, changing and saving.
struct DesktopColors
{
	std::mutex lock;
	bool loaded = false;
	rgb_color colors[kWorkspaceSlots];
};

DesktopColors& Desktop()
{
	// The object is never deleted, so it can still be used while other statics are being destroyed
	// at exit.
	static DesktopColors* colors = new DesktopColors;
	return *colors;
}

// The layer's folder in the user's settings: $XDG_CONFIG_HOME/Opal, else
// ~/.config/Opal.
std::string SettingsFolder()
{
	const char* config = getenv("XDG_CONFIG_HOME");
	std::string folder;
	// Only an absolute path is accepted; an empty or relative value falls back to HOME.
	if (config != nullptr && config[0] == '/') {
		folder = config;
	} else {
		const char* home = getenv("HOME");
		if (home == nullptr)
			return std::string();
		folder = std::string(home) + "/.config";
	}
	return folder + "/Opal";
}

std::string ColorsFile()
{
	std::string folder = SettingsFolder();
	return folder.empty() ? folder : folder + "/desktop_colors";
}

// Lines of "workspace red green blue".
void LoadLocked(DesktopColors& desktop)
{
	if (desktop.loaded)
		return;
	// Set before the file is opened, so a missing file is tried only once and a later call can't
	// overwrite colours changed since.
	desktop.loaded = true;
	// Each slot gets the default first, so workspaces the file doesn't mention still have a
	// colour.
	for (rgb_color& color : desktop.colors)
		color = ui_color(Y_DESKTOP_COLOR);
	std::string path = ColorsFile();
	FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "r");
	if (file == nullptr)
		return;
	int workspace, red, green, blue;
	// A line with values out of range is skipped, but text that isn't four numbers ends the
	// reading. If a workspace appears twice, the later line wins.
	while (fscanf(file, "%d %d %d %d", &workspace, &red, &green, &blue) == 4) {
		if (workspace < 0 || workspace >= kWorkspaceSlots || red < 0 || red > 255 || green < 0 ||
		    green > 255 || blue < 0 || blue > 255)
			continue;
		desktop.colors[workspace] = make_color(uint8(red), uint8(green), uint8(blue));
	}
	fclose(file);
}

void SaveLocked(const DesktopColors& desktop)
{
	std::string folder = SettingsFolder();
	if (folder.empty())
		return;
	mkdir(folder.c_str(), 0700);
	std::string path = ColorsFile();
	std::string temporary = path + ".new";
	FILE* file = fopen(temporary.c_str(), "w");
	if (file == nullptr)
		return;
	// All the slots are written, including colours set earlier without `stick`.
	for (int32 i = 0; i < kWorkspaceSlots; i++) {
		const rgb_color& c = desktop.colors[i];
		fprintf(file, "%d %d %d %d\n", int(i), int(c.red), int(c.green), int(c.blue));
	}
	// The old file is replaced only after the new one closes without error, so a failed close
	// leaves the earlier settings in place.
	if (fclose(file) == 0)
		rename(temporary.c_str(), path.c_str());
	else
		remove(temporary.c_str());
}

} // namespace

YScreen::YScreen(screen_id id) : fID(id) {}

YScreen::YScreen(YWindow*) : fID(Y_MAIN_SCREEN_ID) {}

YScreen::~YScreen() = default;

bool YScreen::IsValid() const
{
	return fID.id == Y_MAIN_SCREEN_ID.id;
}

status_t YScreen::SetToNext()
{
	return Y_ERROR;
}

screen_id YScreen::ID() const
{
	return fID;
}

YRect YScreen::Frame() const
{
	display::IntRect frame = display::ScreenFrame();
	return YRect(frame.left, frame.top, frame.right, frame.bottom);
}

color_space YScreen::ColorSpace() const
{
	return display::ScreenDepth() <= 8 ? Y_CMAP8 : Y_RGB32;
}

rgb_color YScreen::DesktopColor() const
{
	return DesktopColor(uint32(current_workspace()));
}

rgb_color YScreen::DesktopColor(uint32 workspace) const
{
	DesktopColors& desktop = Desktop();
	std::lock_guard<std::mutex> hold(desktop.lock);
	LoadLocked(desktop);
	// Workspace numbers wrap around: 32 uses slot 0.
	return desktop.colors[workspace % kWorkspaceSlots];
}

void YScreen::SetDesktopColor(rgb_color color, bool stick)
{
	SetDesktopColor(color, uint32(current_workspace()), stick);
}

void YScreen::SetDesktopColor(rgb_color color, uint32 workspace, bool stick)
{
	DesktopColors& desktop = Desktop();
	std::lock_guard<std::mutex> hold(desktop.lock);
	LoadLocked(desktop);
	// The file stores no alpha, so the colour is made opaque in memory too.
	color.alpha = 255;
	desktop.colors[workspace % kWorkspaceSlots] = color;
	if (stick)
		SaveLocked(desktop);
}

status_t YScreen::GetBitmap(YBitmap** screenshot, bool drawCursor, YRect* frame)
{
	// The host's screen grab shows no pointer.
	Y_UNUSED(drawCursor);
	if (screenshot == nullptr)
		return Y_BAD_VALUE;
	std::vector<uint32> pixels;
	int32 width = 0, height = 0;
	if (!display::GrabScreen(&pixels, &width, &height))
		return Y_ERROR;
	// Edges are inclusive, so a width of 1920 gives a right edge of 1919.
	YRect area(0, 0, width - 1, height - 1);
	// The request is clipped to the screen, and the clipped area is not written back to `frame`. A
	// request wholly off the screen fails below.
	if (frame != nullptr)
		area = *frame & area;
	if (!area.IsValid())
		return Y_BAD_VALUE;
	YBitmap* bitmap = new YBitmap(area.OffsetToCopy(0, 0), Y_RGB32);
	int32 left = int32(area.left), top = int32(area.top);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y <= int32(area.Height()); y++) {
		// The two sides have different row lengths: the bitmap steps by BytesPerRow, the grab by
		// the full screen width. For an area starting at (10, 5), the first row is read from pixel
		// 5 * width + 10.
		memcpy(bits + size_t(y) * bitmap->BytesPerRow(), &pixels[size_t(top + y) * width + left],
		       size_t(area.IntegerWidth() + 1) * 4);
	}
	*screenshot = bitmap;
	return Y_OK;
}
