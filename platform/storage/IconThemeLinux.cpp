/*
 * Looks up icon pictures by name and size in the installed icon themes and remembers the answers
 * for the life of the process. The first lookup loads a chain of themes from their index.theme
 * files; a name is then tried through the chain in order, and after it in the pixmaps folders.
 * load_theme_icon reads the picture found and scales it. One lock guards both chain and cache, and
 * the private methods rely on Find holding it.
 */
#include "storage/IconTheme.h"

#include "storage/HostFiles.h"
#include "storage/PngImage.h"
#include "support/TypeConstants.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const char kFallbackTheme[] = "hicolor";
// Common defaults when the desktop names no theme.
const char* const kDefaultThemes[] = {"default", "Adwaita"};

struct ThemeFolder
{
	std::string name; // "32x32/mimetypes"
	int size = 0;
	int minSize = 0;
	int maxSize = 0;
	int threshold = 2;
	enum Kind { kFixed, kScalable, kThreshold } kind = kThreshold;

	// Zero means the folder suits the wanted size. For size 32, a fixed folder is 16 away from 48;
	// with a threshold of 2, a wanted 34 gives 0 and 35 gives 3. A scalable range of 16 to 256
	// gives 44 for 300.
	int Distance(int wanted) const
	{
		switch (kind) {
		case kFixed:
			return abs(size - wanted);
		case kScalable:
			return wanted < minSize ? minSize - wanted : wanted > maxSize ? wanted - maxSize : 0;
		default:
			return abs(size - wanted) <= threshold ? 0 : abs(size - wanted);
		}
	}
};

struct Theme
{
	std::vector<std::string> bases; // the folders that hold this theme
	std::vector<std::string> inherits;
	std::vector<ThemeFolder> folders;
};

bool is_file(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trim(const std::string& text)
{
	// Quotes and carriage returns go too, so quoted values and files with CRLF line ends read
	// alike.
	size_t start = text.find_first_not_of(" \t\r\"");
	size_t end = text.find_last_not_of(" \t\r\"");
	return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::vector<std::string> split_list(const std::string& text)
{
	std::vector<std::string> parts;
	std::stringstream in(text);
	std::string part;
	while (std::getline(in, part, ',')) {
		part = trim(part);
		if (!part.empty())
			parts.push_back(part);
	}
	return parts;
}

// The sections of an ini-like file, each a map of its keys.
std::map<std::string, std::map<std::string, std::string>> read_ini(const std::string& path)
{
	std::map<std::string, std::map<std::string, std::string>> sections;
	std::ifstream in(path);
	std::string line;
	std::string section;
	size_t lines = 0;
	// The line limit bounds the work on a huge file. Keys before the first header land in the
	// section with the empty name, a repeated key keeps its last value, and an unreadable file
	// gives an empty map.
	while (std::getline(in, line) && ++lines < 100000) {
		line = trim(line);
		if (line.empty() || line[0] == '#' || line[0] == ';')
			continue;
		if (line.front() == '[' && line.back() == ']') {
			section = line.substr(1, line.size() - 2);
			continue;
		}
		size_t equals = line.find('=');
		if (equals != std::string::npos)
			sections[section][trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
	}
	return sections;
}

// The user's own folders come first, so their pictures and index.theme win over the system's.
std::vector<std::string> icon_bases()
{
	std::vector<std::string> bases;
	std::string home = home_folder();
	if (!home.empty())
		bases.push_back(home + "/.icons");
	std::string data = data_folder();
	if (!data.empty())
		bases.push_back(data + "/icons");
	for (const std::string& dir : folder_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
		bases.push_back(dir + "/icons");
	return bases;
}

// The theme the desktop's settings name, if any.
std::string configured_theme()
{
	std::string config = config_folder();
	if (config.empty())
		return std::string();
	// GTK 4 settings win over GTK 3, and KDE's are read only when neither names a theme.
	for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
		auto ini = read_ini(config + file);
		auto found = ini["Settings"].find("gtk-icon-theme-name");
		if (found != ini["Settings"].end() && !found->second.empty())
			return found->second;
	}
	auto kde = read_ini(config + "/kdeglobals");
	auto found = kde["Icons"].find("Theme");
	return found != kde["Icons"].end() ? found->second : std::string();
}

class ThemeCache
{
public:
	static ThemeCache& Default()
	{
		static ThemeCache* cache = new ThemeCache; // lives to the end of the process
		return *cache;
	}

	std::string Find(const std::vector<std::string>& names, int size)
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fBases.empty())
			_Load();
		for (const std::string& name : names) {
			if (name.empty() || name.find('/') != std::string::npos)
				continue;
			auto key = std::make_pair(name, size);
			auto cached = fFound.find(key);
			// Misses are cached as empty strings, so the disk is searched once for each name and
			// size. A running process that has missed a picture does not notice it being installed
			// later.
			if (cached == fFound.end())
				cached = fFound.emplace(key, _Find(name, size)).first;
			if (!cached->second.empty())
				return cached->second;
		}
		return std::string();
	}

private:
	void _Load()
	{
		fBases = icon_bases();
		std::vector<std::string> order;
		std::string configured = configured_theme();
		if (!configured.empty())
			order.push_back(configured);
		for (const char* name : kDefaultThemes)
			order.push_back(name);
		// Breadth-first through what each theme inherits; hicolor last.
		std::set<std::string> seen;
		// The list grows while it is walked: a configured theme A that inherits B gives A,
		// default, Adwaita, B. The seen set stops themes that inherit each other from going round.
		for (size_t i = 0; i < order.size() && i < 32; i++) {
			// This refers into order and may dangle once parents are appended, so it must not be
			// used after that.
			const std::string& name = order[i];
			if (name == kFallbackTheme || !seen.insert(name).second)
				continue;
			std::unique_ptr<Theme> theme = _Read(name);
			if (!theme)
				continue;
			for (const std::string& parent : theme->inherits)
				order.push_back(parent);
			fChain.push_back(std::move(theme));
		}
		if (std::unique_ptr<Theme> fallback = _Read(kFallbackTheme))
			fChain.push_back(std::move(fallback));
	}

	std::unique_ptr<Theme> _Read(const std::string& name)
	{
		if (name.empty() || name.find('/') != std::string::npos || name == "..")
			return nullptr;
		auto theme = std::make_unique<Theme>();
		std::string index;
		// One theme may be spread over several bases. All its folders are kept for the search, but
		// the index comes from the first base that has one.
		for (const std::string& base : fBases) {
			std::string folder = base + "/" + name;
			if (!is_folder(folder))
				continue;
			theme->bases.push_back(folder);
			if (index.empty() && is_file(folder + "/index.theme"))
				index = folder + "/index.theme";
		}
		if (index.empty())
			return nullptr;
		auto ini = read_ini(index);
		const auto& header = ini["Icon Theme"];
		auto inherits = header.find("Inherits");
		if (inherits != header.end())
			theme->inherits = split_list(inherits->second);
		auto directories = header.find("Directories");
		if (directories == header.end())
			return theme;
		for (const std::string& folderName : split_list(directories->second)) {
			// This may add an empty section for a folder the index does not describe; header stays
			// valid because a map does not move its elements.
			const auto& keys = ini[folderName];
			auto number = [&](const char* key, int fallback) {
				auto found = keys.find(key);
				return found != keys.end() ? atoi(found->second.c_str()) : fallback;
			};
			// A folder with Size 32 and Scale 2 holds 64-pixel pictures, so Size alone would
			// misjudge it.
			if (number("Scale", 1) != 1)
				continue;
			ThemeFolder folder;
			folder.name = folderName;
			folder.size = number("Size", 0);
			folder.minSize = number("MinSize", folder.size);
			folder.maxSize = number("MaxSize", folder.size);
			folder.threshold = number("Threshold", 2);
			auto type = keys.find("Type");
			if (type != keys.end() && type->second == "Fixed")
				folder.kind = ThemeFolder::kFixed;
			else if (type != keys.end() && type->second == "Scalable")
				folder.kind = ThemeFolder::kScalable;
			if (folder.size > 0)
				theme->folders.push_back(folder);
		}
		return theme;
	}

	// Theme order counts more than size: a picture in an earlier theme wins over an exact fit in a
	// later one. Within a theme, with fixed folders of 32 and 64 and 48 wanted, each is 16 away
	// and the 64 is taken.
	std::string _Find(const std::string& name, int size)
	{
		for (const std::unique_ptr<Theme>& theme : fChain) {
			std::string best;
			int bestDistance = INT_MAX;
			int bestSize = 0;
			for (const ThemeFolder& folder : theme->folders) {
				int distance = folder.Distance(size);
				// A larger picture scales down better than a smaller one up.
				if (distance > bestDistance ||
				    (distance == bestDistance && folder.size <= bestSize))
					continue;
				for (const std::string& base : theme->bases) {
					std::string path = base + "/" + folder.name + "/" + name + ".png";
					if (is_file(path)) {
						best = path;
						bestDistance = distance;
						bestSize = folder.size;
						break;
					}
				}
			}
			if (!best.empty())
				return best;
		}
		for (const std::string& base : fBases) {
			// Cutting the six characters of "/icons" turns /usr/share/icons into /usr/share before
			// "/pixmaps/" is added.
			std::string path = base.substr(0, base.size() - 6) + "/pixmaps/" + name + ".png";
			if (is_file(path))
				return path;
		}
		return std::string();
	}

	std::mutex fLock;
	std::vector<std::string> fBases;
	std::vector<std::unique_ptr<Theme>> fChain;
	std::map<std::pair<std::string, int>, std::string> fFound;
};

} // namespace

std::string find_theme_icon(const std::vector<std::string>& names, int32 size)
{
	return ThemeCache::Default().Find(names, size);
}

status_t load_theme_icon(const std::vector<std::string>& names, icon_size size, YIconData* icon)
{
	std::string path = find_theme_icon(names, size);
	if (path.empty())
		return Y_ENTRY_NOT_FOUND;
	RgbaImage image;
	status_t status = read_png_file(path, &image);
	if (status != Y_OK)
		return status;
	RgbaImage scaled = scale_image(image, size);
	// SetTo accepts only size times size pixels of four bytes, 4096 bytes for size 32.
	return icon->SetTo(size, Y_RGB_32_BIT_TYPE, scaled.pixels.data(), scaled.pixels.size() * 4);
}

} // namespace YPrivate
