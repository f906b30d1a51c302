// Fuzz target: the original place a trashed entry records, which any
// program or disk may have written. The input: a first byte of flags (the
// attribute's type), then the attribute's bytes, written to a real file's
// attribute and read back as a restore reads it. A place that is accepted is
// a plain absolute path of the text before the first NUL, within the bytes a
// reader takes.
#include "../../services/fuzz/FuzzHome.h"

#include "fileops/FSContext.h"
#include "fileops/FSNames.h"

#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

YNode& Entry()
{
	static YNode node = [] {
		std::string path = FuzzHome::Path() + "/trashed";
		std::ofstream(path) << "x";
		return YNode(path.c_str());
	}();
	return node;
}

// Whether the text is an absolute path of names alone.
bool plain_path(const std::string& text)
{
	if (text.size() < 2 || text[0] != '/' || text.back() == '/')
		return false;
	if (text.find("//") != std::string::npos || text.find('\0') != std::string::npos)
		return false;
	std::string padded = text + "/";
	return padded.find("/./") == std::string::npos && padded.find("/../") == std::string::npos &&
	       padded.compare(0, 5, "/dev/") != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	static const type_code kTypes[] = {Y_STRING_TYPE, Y_RAW_TYPE};
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	size_t length = size - 1;
	std::string expected(bytes, strnlen(bytes, std::min(length, fs::kMaxOriginalPathBytes)));

	std::string accepted;
	const char* problem = fs::check_original_path(bytes, length, &accepted);
	if (problem == nullptr && (accepted != expected || !plain_path(accepted)))
		abort();
	if (problem != nullptr && problem[0] == '\0')
		abort();

	YNode& node = Entry();
	node.RemoveAttr(fs::FSContext::kAttrOriginalPath);
	node.WriteAttr(fs::FSContext::kAttrOriginalPath, kTypes[data[0] & 1], 0, bytes, length);
	YPath path;
	if (fs::FSContext::GetOriginalPath(node, path) == Y_OK &&
	    (problem != nullptr || path.Path() == nullptr || accepted != path.Path()))
		abort();
	return 0;
}
