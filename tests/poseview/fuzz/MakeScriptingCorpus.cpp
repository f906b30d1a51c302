// Writes the flattened-message inputs of the scripting corpus: requests as
// another program sends them, after the input's first byte 0xff. Run once by
// hand when the message form changes; the files are kept in the repository:
//   poseview_scripting_corpus_writer corpus/scripting
#include "poseview/PoseViewScripting.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Refs.h"

#include <fstream>
#include <string>

namespace {

void write(const std::string& folder, const char* name, const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	std::ofstream(folder + "/" + name, std::ios::binary) << '\xff' << bytes;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];

	// "set Selection of Poses to 1 .. 3", the window's specifier popped.
	YMessage range(Y_SET_PROPERTY);
	range.AddInt32("data", 1);
	range.AddInt32("data", 3);
	range.AddSpecifier("Selection");
	range.AddSpecifier("Poses");
	range.PopSpecifier();
	write(folder, "flat-set-range", range);

	// "delete Entry" by refs, one of them of no entry of the folder.
	YMessage trash(Y_DELETE_PROPERTY);
	YMessage refs(YPrivate::kReferenceSpecifier);
	refs.AddString("property", "Entry");
	entry_ref nowhere(3, 12345, "nothing");
	refs.AddRef("refs", &nowhere);
	trash.AddSpecifier(&refs);
	write(folder, "flat-delete-refs", trash);

	// "get Entry" after an entry.
	YMessage next(Y_GET_PROPERTY);
	YMessage after(YPrivate::kNextSpecifier);
	after.AddString("property", "Entry");
	after.AddRef("data", &nowhere);
	next.AddSpecifier(&after);
	write(folder, "flat-get-next", next);
	return 0;
}
