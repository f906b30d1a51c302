/*
 * Finds free names and judges link contents and recorded paths as text, and reads the trashed
 * date. Both MakeUniqueName methods rest on unique_name, which asks a callback about each
 * candidate: the path version splits off the parent and calls the folder version, whose callback
 * looks in the folder. Nothing here reserves a name, so a caller must expect it to be taken again
 * before it is used, as CreateNewFolder does by looping.
 */
#include "fileops/FSNames.h"

#include "fileops/FSContext.h"

#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fs {

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_continuation(char c)
{
	return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a cut at `end` must go so as not to split a UTF-8 sequence: back to
// the sequence's lead byte when `end` lies inside one, else `end` itself
// (bytes that belong to no sequence are cut anywhere).
size_t character_start(const std::string& text, size_t end)
{
	size_t start = end;
	// Three steps back are enough, as a UTF-8 sequence has at most three continuation bytes. In
	// "aé" (61 C3 A9) a cut at 2 moves to 1, the lead byte C3.
	while (start > 0 && end - start < 3 && is_continuation(text[start]))
		start--;
	return start < end && static_cast<unsigned char>(text[start]) >= 0xC0 ? start : end;
}

// The text without its last character.
std::string drop_last_character(const std::string& text)
{
	return text.empty() ? text : text.substr(0, character_start(text, text.size() - 1));
}

} // namespace

std::string cut_at_character(const std::string& text, size_t length)
{
	if (text.size() <= length)
		return text;
	return text.substr(0, character_start(text, length));
}

std::string unique_name(const std::string& name, const char* suffix,
                        const std::function<bool(const std::string&)>& taken)
{
	if (!taken(name))
		return name;
	const std::string tail = suffix != nullptr ? suffix : "";

	// The part before a trailing number and the blanks before it; the scan
	// never passes the first character.
	size_t kept = name.size();
	// With the suffix " copy", "Report copy 3" is scanned back to "Report copy" and its base
	// becomes "Report"; the names tried are then "Report copy", "Report copy 2" and so on.
	while (kept > 1 && isdigit(static_cast<unsigned char>(name[kept - 1])))
		kept--;
	while (kept > 1 && is_blank(name[kept - 1]))
		kept--;

	std::string base = name;
	bool suffixCut = false;
	if (tail.empty()) {
		// Digits count as a number only after a blank: "Folder 3" gives "Folder", but "mp3" stays
		// whole and goes on to "mp3 2".
		if (kept < name.size() && is_blank(name[kept]))
			base = name.substr(0, kept);
	} else if (kept >= tail.size() && name.compare(kept - tail.size(), tail.size(), tail) == 0) {
		base = name.substr(0, kept - tail.size());
		suffixCut = true;
	}
	if (!suffixCut) {
		// Compared first because the sizes are unsigned: with a longer suffix the subtraction
		// would wrap round to a huge room.
		size_t room = tail.size() < 252 ? 252 - tail.size() : 0;
		base = cut_at_character(base, room);
	}

	std::string candidate = base + tail;
	for (int64 counter = 1; taken(candidate);) {
		counter++;
		// A longer number may need a shorter base, which then stays short for later numbers. An
		// empty base ends the loop, as nothing is left to drop.
		for (;;) {
			candidate = base + tail + " " + std::to_string(counter);
			if (candidate.size() < Y_FILE_NAME_LENGTH || base.empty())
				break;
			base = drop_last_character(base);
		}
	}
	return candidate;
}

bool relative_link_stays_inside(const std::vector<std::string>& linkFolder, const char* contents,
                                const std::function<bool(const std::string&)>& isCopied)
{
	if (contents == nullptr || contents[0] == '\0' || contents[0] == '/')
		return false;
	std::vector<std::string> place = linkFolder;
	const char* cursor = contents;
	while (*cursor != '\0') {
		const char* end = strchr(cursor, '/');
		std::string component =
		    end != nullptr ? std::string(cursor, end - cursor) : std::string(cursor);
		cursor = end != nullptr ? end + 1 : cursor + strlen(cursor);
		if (component.empty() || component == ".")
			continue;
		if (component == "..") {
			if (place.empty())
				return false; // above the folder the selection comes from
			place.pop_back();
			continue;
		}
		// At the top, only a copied entry is there in the copy too.
		if (place.empty() && !isCopied(component))
			return false;
		place.push_back(component);
	}
	// An empty place is the folder the selection comes from, not an entry in it: from {"a", "b"},
	// "../c" ends at {"a", "c"} and passes, while "../.." fails.
	return !place.empty();
}

const char* check_original_path(const void* data, size_t size, std::string* path)
{
	const char* bytes = static_cast<const char*>(data);
	size = std::min(size, kMaxOriginalPathBytes);
	std::string text(bytes, strnlen(bytes, size));
	if (text.empty())
		return "The recorded original place is empty.";
	if (text[0] != '/')
		return "The recorded original place is not an absolute path.";
	if (text == "/")
		return "The recorded original place is the root folder.";
	size_t start = 1;
	for (;;) {
		// A trailing slash leaves an empty last component, so "/a/" is refused like "/a//b".
		size_t end = text.find('/', start);
		size_t length = (end == std::string::npos ? text.size() : end) - start;
		std::string component = text.substr(start, length);
		if (component.empty())
			return "The recorded original place has an empty path component.";
		if (component == "." || component == "..")
			return "The recorded original place goes through \".\" or \"..\".";
		if (component.size() >= Y_FILE_NAME_LENGTH)
			return "The recorded original place has a name that is too long.";
		// Only the first component matters here: "/dev/x" is refused, "/home/dev" is not.
		if (start == 1 && component == "dev")
			return "The recorded original place lies among the devices (/dev).";
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	*path = text;
	return nullptr;
}

bool read_trashed_date(const YNode& node, int32* date)
{
	attr_info info;
	int32 value;
	// The tests run in order, so nothing is read unless type and size fit; a short read fails too,
	// and `date` is then left untouched.
	if (node.InitCheck() != Y_OK || node.GetAttrInfo(FSContext::kAttrTrashedDate, &info) != Y_OK ||
	    info.type != Y_TIME_TYPE || info.size != static_cast<off_t>(sizeof(value)) ||
	    node.ReadAttr(FSContext::kAttrTrashedDate, Y_TIME_TYPE, 0, &value, sizeof(value)) !=
	        static_cast<ssize_t>(sizeof(value)))
		return false;
	*date = value;
	return true;
}

// The buffer behind `name` must hold Y_FILE_NAME_LENGTH bytes, because strncpy pads it with zeros
// up to its limit.
void FSContext::MakeUniqueName(YDirectory& folder, char* name, const char* suffix)
{
	std::string unique = unique_name(name, suffix, [&folder](const std::string& candidate) {
		YEntry entry(&folder, candidate.c_str(), false);
		return entry.InitCheck() != Y_OK || entry.Exists();
	});
	strncpy(name, unique.c_str(), Y_FILE_NAME_LENGTH - 1);
	name[Y_FILE_NAME_LENGTH - 1] = '\0';
}

// When the parent cannot be found or opened, the path keeps its old name.
void FSContext::MakeUniqueName(YPath& path, const char* suffix)
{
	YPath parent;
	YDirectory folder;
	if (Retry([&] { return path.GetParent(&parent); }) != Y_OK ||
	    Retry([&] { return folder.SetTo(parent.Path()); }) != Y_OK)
		return;
	char name[Y_FILE_NAME_LENGTH];
	strncpy(name, path.Leaf() != nullptr ? path.Leaf() : "", Y_FILE_NAME_LENGTH - 1);
	name[Y_FILE_NAME_LENGTH - 1] = '\0';
	MakeUniqueName(folder, name, suffix);
	Retry([&] { return path.SetTo(parent.Path(), name); });
}

} // namespace fs
