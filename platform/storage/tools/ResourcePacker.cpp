// The resource packer: builds a program's resources from a manifest and
// writes them as a resource file, or appends them to the program's
// executable (replacing resources appended before).
//
//   orchard_rpack MANIFEST -o OUTPUT
//   orchard_rpack MANIFEST --append-to EXECUTABLE
//
// A manifest has one resource a line (blank lines and lines starting with
// '#' are skipped):
//
//   TYPE ID NAME SOURCE
//   ICON 1001 "Generic file" hex:icons/generic-32.hex
//   MSGG 1039 - bitmap:pictures/trash.png
//   CSTR 7 "greeting" text:"Hello, world"
//
// TYPE is four characters or 0xHEX; NAME is a quoted string or "-" for
// none; SOURCE is file:PATH (the bytes as they are), hex:PATH (hexadecimal
// digits, with spaces, line ends and '#' comments between them), bitmap:PATH
// (a PNG picture, stored as an archived 32-bit bitmap) or text:"..." (the
// text with its NUL). Paths are taken from the manifest's folder.
#include "app/Message.h"
#include "storage/PngImage.h"
#include "storage/ResourceFormat.h"
#include "storage/StorageKit.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using YPrivate::ResourceItem;

namespace {

// The colour space and flags of an archived 32-bit bitmap with alpha.
const int32 kRgba32Space = 0x2008;

struct Failure
{
	std::string what;
};

// Errors in the manifest or its sources travel as a Failure up to main, which prints the text and
// returns 1. As this never returns, callers need no return statement after it.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
	throw Failure{where + ": " + what};
}

std::vector<char> read_file(const std::string& path, const std::string& where)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		fail(where, "cannot read " + path);
	std::stringstream data;
	data << in.rdbuf();
	std::string bytes = data.str();
	return std::vector<char>(bytes.begin(), bytes.end());
}

// Gives 0 to 15, or -1 for any other character: 'B' is lowered to 'b' and gives 11. The cast
// matters because tolower is undefined for negative char values.
int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
	return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::vector<char> read_hex(const std::string& path, const std::string& where)
{
	std::vector<char> text = read_file(path, where);
	std::vector<char> bytes;
	// Holds the first digit of a pair, or -1 between pairs. It outlasts spaces, commas and
	// comments, so a pair may be split by them. For "1F" it holds 1, then 1 * 16 + 15 stores the
	// byte 31.
	int high = -1;
	bool comment = false;
	for (char c : text) {
		if (comment) {
			comment = c != '\n';
			continue;
		}
		if (c == '#') {
			comment = true;
			continue;
		}
		if (isspace(static_cast<unsigned char>(c)) || c == ',')
			continue;
		int value = hex_value(c);
		if (value < 0)
			fail(where, std::string("not a hexadecimal digit: ") + c);
		if (high < 0) {
			high = value;
		} else {
			bytes.push_back(static_cast<char>(high * 16 + value));
			high = -1;
		}
	}
	// A digit still waiting at the end means half a byte, which is refused and not padded.
	if (high >= 0)
		fail(where, "an odd number of hexadecimal digits");
	return bytes;
}

std::vector<char> archived_bitmap(const std::string& path, const std::string& where)
{
	YPrivate::RgbaImage image;
	if (YPrivate::read_png_file(path, &image) != Y_OK)
		fail(where, "not a PNG picture: " + path);
	struct Rect
	{
		// The edges are inclusive, so a picture 32 pixels wide has right = 31, while its rows
		// below take 32 * 4 = 128 bytes.
		float left, top, right, bottom;
	} frame = {0, 0, static_cast<float>(image.width - 1), static_cast<float>(image.height - 1)};
	YMessage archive;
	archive.AddString("class", "YBitmap");
	archive.AddRect("_frame", frame);
	archive.AddInt32("_cspace", kRgba32Space);
	archive.AddInt32("_bmflags", 0);
	archive.AddInt32("_rowbytes", image.width * 4);
	archive.AddData("_data", 'RAWT', image.pixels.data(),
	                static_cast<ssize_t>(image.pixels.size() * 4));
	ssize_t size = archive.FlattenedSize();
	std::vector<char> data(static_cast<size_t>(size));
	if (size < 0 || archive.Flatten(data.data(), size) != Y_OK)
		fail(where, "cannot archive the bitmap");
	return data;
}

// Reads a quoted string at text[*position], with \" \\ \n \t escapes.
std::string quoted(const std::string& text, size_t* position, const std::string& where)
{
	if (*position >= text.size() || text[*position] != '"')
		fail(where, "a quoted string is expected");
	std::string result;
	for (size_t i = *position + 1; i < text.size(); i++) {
		char c = text[i];
		// The position is moved just past the closing quote, so the caller can go on reading the
		// line from there. It is unchanged when the string is refused.
		if (c == '"') {
			*position = i + 1;
			return result;
		}
		// The escaped character is consumed here, so \" does not end the string. Besides n and t,
		// a character after a backslash stands for itself.
		if (c == '\\' && i + 1 < text.size()) {
			char next = text[++i];
			result += next == 'n' ? '\n' : next == 't' ? '\t' : next;
			continue;
		}
		result += c;
	}
	fail(where, "a string lacks its closing quote");
}

// Skips leading white space and returns the next run of other characters, leaving the position
// after it. At the end of the line it returns an empty string, which callers must refuse
// themselves.
std::string word(const std::string& text, size_t* position)
{
	while (*position < text.size() && isspace(static_cast<unsigned char>(text[*position])))
		(*position)++;
	size_t start = *position;
	while (*position < text.size() && !isspace(static_cast<unsigned char>(text[*position])))
		(*position)++;
	return text.substr(start, *position - start);
}

type_code parse_type(const std::string& text, const std::string& where)
{
	// The first character goes into the highest byte, so "ICON" becomes 0x49434F4E, matching the
	// literal 'ICON' compared in parse_line. Text of exactly four characters is taken this way
	// even when it begins with 0x.
	if (text.size() == 4) {
		return (static_cast<type_code>(static_cast<unsigned char>(text[0])) << 24) |
		       (static_cast<type_code>(static_cast<unsigned char>(text[1])) << 16) |
		       (static_cast<type_code>(static_cast<unsigned char>(text[2])) << 8) |
		       static_cast<unsigned char>(text[3]);
	}
	char* end = nullptr;
	unsigned long value = strtoul(text.c_str(), &end, 16);
	// strtoul would also accept digits without a prefix, so the 0x is checked separately. A bare
	// "0x" fails because parsing stops at the x.
	if (text.compare(0, 2, "0x") != 0 || *end != '\0' || value > 0xFFFFFFFFul)
		fail(where, "a type is four characters or 0x and hexadecimal digits: " + text);
	return static_cast<type_code>(value);
}

ResourceItem parse_line(const std::string& line, const std::string& folder,
                        const std::string& where)
{
	ResourceItem item;
	size_t position = 0;
	item.type = parse_type(word(line, &position), where);
	std::string idText = word(line, &position);
	char* end = nullptr;
	// strtol reports overflow only through errno and does not clear it on success, so an old value
	// must be removed first.
	errno = 0;
	long id = strtol(idText.c_str(), &end, 10);
	// An empty text also leaves end at a NUL, hence its own test. The range test is needed where
	// long is wider than 32 bits.
	if (idText.empty() || *end != '\0' || errno != 0 || id < INT32_MIN || id > INT32_MAX)
		fail(where, "an id is a decimal number: " + idText);
	item.id = static_cast<int32>(id);
	while (position < line.size() && isspace(static_cast<unsigned char>(line[position])))
		position++;
	if (position < line.size() && line[position] == '-')
		position++;
	else
		item.name = quoted(line, &position, where);
	while (position < line.size() && isspace(static_cast<unsigned char>(line[position])))
		position++;
	std::string source = line.substr(position);
	// Only the first colon divides the source, so a path or text may contain more of them.
	size_t colon = source.find(':');
	if (colon == std::string::npos)
		fail(where, "a source is file:, hex:, bitmap: or text:");
	std::string kind = source.substr(0, colon);
	std::string argument = source.substr(colon + 1);
	while (!argument.empty() && isspace(static_cast<unsigned char>(argument.back())))
		argument.pop_back();
	// Worked out for every kind but used only by those that read a file. With the manifest in
	// "res", "icons/a.hex" becomes "res/icons/a.hex"; a path starting with a slash stays as it is.
	std::string path = !argument.empty() && argument[0] == '/' ? argument : folder + "/" + argument;
	if (kind == "file") {
		item.data = read_file(path, where);
	} else if (kind == "hex") {
		item.data = read_hex(path, where);
	} else if (kind == "bitmap") {
		item.data = archived_bitmap(path, where);
	} else if (kind == "text") {
		size_t at = 0;
		std::string text = quoted(argument, &at, where);
		item.data.assign(text.begin(), text.end());
		// The NUL is part of the stored data, so "Hi" takes 3 bytes.
		item.data.push_back('\0');
	} else {
		fail(where, "unknown source kind " + kind);
	}
	// The icon formats have fixed sizes; a wrong one is a mistake in the manifest.
	if ((item.type == 'ICON' && item.data.size() != 1024) ||
	    (item.type == 'MICN' && item.data.size() != 256))
		fail(where, "an 'ICON' has 1024 bytes and an 'MICN' 256");
	return item;
}

std::vector<ResourceItem> read_manifest(const std::string& path)
{
	std::ifstream in(path);
	if (!in)
		throw Failure{"cannot read the manifest " + path};
	size_t slash = path.rfind('/');
	// "res/app.txt" gives the folder "res", and a bare file name gives the current folder.
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	std::vector<ResourceItem> items;
	std::string line;
	// Skipped lines are counted as well, so the number in an error message matches what an editor
	// shows.
	for (int number = 1; std::getline(in, line); number++) {
		size_t start = line.find_first_not_of(" \t\r");
		if (start == std::string::npos || line[start] == '#')
			continue;
		// Manifests with CR LF line ends leave a CR behind after getline. The line cannot be empty
		// here, as blank ones were skipped above.
		if (line.back() == '\r')
			line.pop_back();
		items.push_back(
		    parse_line(line.substr(start), folder, path + ":" + std::to_string(number)));
	}
	return items;
}

// The length of the executable without resources appended before.
off_t length_without_resources(FILE* file)
{
	// The trailer is the last thing in the file: the block's length in 8 bytes, then 8 bytes of
	// magic. Without the magic the whole file is the program. If the trailer took 16 bytes, a file
	// of 10000 with a block of 2000 would give 7984.
	if (fseeko(file, 0, SEEK_END) != 0)
		return -1;
	off_t size = ftello(file);
	if (size < static_cast<off_t>(YPrivate::kResourceTrailerSize))
		return size;
	char trailer[YPrivate::kResourceTrailerSize];
	fseeko(file, size - static_cast<off_t>(sizeof(trailer)), SEEK_SET);
	if (fread(trailer, 1, sizeof(trailer), file) != sizeof(trailer) ||
	    memcmp(trailer + 8, YPrivate::kResourceTrailerMagic, 8) != 0)
		return size;
	uint64 block;
	memcpy(&block, trailer, 8);
	// A block longer than everything before the trailer would give a negative length, so it is
	// reported as an error and main leaves the file's length alone.
	if (block > static_cast<uint64>(size) - sizeof(trailer))
		return -1;
	return size - static_cast<off_t>(sizeof(trailer)) - static_cast<off_t>(block);
}

void write_all(FILE* file, const std::vector<char>& data, const std::string& path)
{
	if (!data.empty() && fwrite(data.data(), 1, data.size(), file) != data.size())
		throw Failure{"cannot write " + path};
}

int usage()
{
	fprintf(stderr, "usage: orchard_rpack MANIFEST (-o OUTPUT | --append-to EXECUTABLE)\n");
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	if (argc != 4)
		return usage();
	std::string manifest = argv[1];
	std::string mode = argv[2];
	std::string target = argv[3];
	if (mode != "-o" && mode != "--append-to")
		return usage();
	try {
		// The manifest is read and the block built before the target is opened, so a mistake in
		// the manifest leaves the target untouched.
		std::vector<ResourceItem> items = read_manifest(manifest);
		std::vector<char> block;
		if (YPrivate::build_resource_block(items, &block) != Y_OK)
			throw Failure{manifest + ": two resources of the same type and id, or too much data"};
		if (mode == "-o") {
			// The output is written beside the target and then renamed over it, so a failed write
			// does not damage an earlier output file.
			std::string temporary = target + ".tmp";
			FILE* out = fopen(temporary.c_str(), "wb");
			if (out == nullptr)
				throw Failure{"cannot write " + temporary};
			write_all(out, block, temporary);
			// Buffered bytes may reach the disk only at fclose, so its result decides whether the
			// rename goes ahead.
			if (fclose(out) != 0 || rename(temporary.c_str(), target.c_str()) != 0)
				throw Failure{"cannot write " + target};
			return 0;
		}
		FILE* executable = fopen(target.c_str(), "r+b");
		if (executable == nullptr)
			throw Failure{"cannot open " + target};
		off_t keep = length_without_resources(executable);
		// Cutting off the earlier block and trailer keeps repeated runs from piling up resources.
		// The seek is needed because measuring the length moved the file position.
		if (keep < 0 || ftruncate(fileno(executable), keep) != 0 ||
		    fseeko(executable, keep, SEEK_SET) != 0) {
			fclose(executable);
			throw Failure{"cannot rewrite " + target};
		}
		write_all(executable, block, target);
		// The trailer must follow the block, because the next run looks for it at the very end of
		// the file.
		write_all(executable, YPrivate::resource_trailer(block.size()), target);
		if (fclose(executable) != 0)
			throw Failure{"cannot write " + target};
		return 0;
	} catch (const Failure& failure) {
		fprintf(stderr, "orchard_rpack: %s\n", failure.what.c_str());
		return 1;
	}
}
