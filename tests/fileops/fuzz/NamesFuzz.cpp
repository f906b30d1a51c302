// Fuzz target: the rules the file operations apply to what other disks and
// programs leave: the names of existing entries (unique names), the contents
// of links (whether a relative link stays inside a copy) and the trashed date
// of an entry in the Trash, read from a real file's attribute.
//
// The input: a first byte of flags (which suffix, whether the name itself is
// taken, the attribute's type), then parts split at NUL bytes: the name, a
// suffix, link contents, the link's folder below the copied folder (parts
// split at '/'), the attribute's bytes, and names taken in the folder (which
// are also the names copied along).
#include "../../services/fuzz/FuzzHome.h"

#include "fileops/FSContext.h"
#include "fileops/FSNames.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
	std::vector<std::string> parts;
	size_t start = 0;
	for (;;) {
		size_t end = text.find(separator, start);
		parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
		if (end == std::string::npos)
			return parts;
		start = end + 1;
	}
}

bool valid_utf8(const std::string& text)
{
	for (size_t index = 0; index < text.size();) {
		unsigned char lead = static_cast<unsigned char>(text[index]);
		size_t length = lead < 0x80         ? 1
		                : (lead >> 5) == 6  ? 2
		                : (lead >> 4) == 14 ? 3
		                : (lead >> 3) == 30 ? 4
		                                    : 0;
		if (length == 0 || index + length > text.size())
			return false;
		for (size_t next = 1; next < length; next++) {
			if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
				return false;
		}
		index += length;
	}
	return true;
}

YNode& Entry()
{
	static YNode node = [] {
		std::string path = FuzzHome::Path() + "/trashed";
		std::ofstream(path) << "x";
		return YNode(path.c_str());
	}();
	return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	uint8 flags = data[0];
	std::vector<std::string> parts =
	    split(std::string(reinterpret_cast<const char*>(data + 1), size - 1), '\0');
	parts.resize(std::max<size_t>(parts.size(), 6));
	// An entry's name on disk is never longer than this.
	std::string name = parts[0].substr(0, Y_FILE_NAME_LENGTH - 1);
	static const char* const kSuffixes[] = {nullptr, " copy", " link", nullptr};
	std::string suffixText = parts[1].substr(0, 16);
	const char* suffix = (flags & 3) == 3 ? suffixText.c_str() : kSuffixes[flags & 3];

	std::set<std::string> taken(parts.begin() + 5, parts.end());
	if ((flags & 4) != 0)
		taken.insert(name);
	std::string unique = fs::unique_name(name, suffix, [&taken](const std::string& candidate) {
		return taken.count(candidate) != 0;
	});
	if (taken.count(unique) != 0)
		abort();
	if (taken.count(name) == 0 && unique != name)
		abort();
	if (taken.count(name) != 0 && unique.size() >= Y_FILE_NAME_LENGTH)
		abort();
	if (valid_utf8(name) && (suffix == nullptr || valid_utf8(suffix)) && !valid_utf8(unique))
		abort();

	std::vector<std::string> folder = split(parts[3], '/');
	if (parts[3].empty())
		folder.clear();
	bool inside = fs::relative_link_stays_inside(
	    folder, parts[2].c_str(),
	    [&taken](const std::string& entry) { return taken.count(entry) != 0; });
	if (inside && (parts[2].empty() || parts[2][0] == '/'))
		abort();

	static const type_code kTypes[] = {Y_TIME_TYPE, Y_INT32_TYPE, Y_RAW_TYPE, Y_STRING_TYPE};
	std::string value = parts[4].substr(0, 64);
	YNode& node = Entry();
	node.WriteAttr(fs::FSContext::kAttrTrashedDate, kTypes[(flags >> 3) & 3], 0, value.data(),
	               value.size());
	int32 date = 0;
	bool dated = fs::read_trashed_date(node, &date);
	if (dated && (((flags >> 3) & 3) != 0 || value.size() != sizeof(int32) ||
	              memcmp(&date, value.data(), sizeof(date)) != 0))
		abort();
	return 0;
}
