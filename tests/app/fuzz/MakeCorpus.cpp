// Writes the starting corpus: valid flattened messages of every kind of item and
// a few damaged ones. Run once by hand when the format changes; the files are
// kept in the repository.
#include "app/Message.h"
#include "app/Messenger.h"

#include <fstream>
#include <string>

namespace {

std::string flatten(const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	return bytes;
}

void write(const std::string& folder, const char* name, const std::string& bytes)
{
	std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	std::string folder = argv[1];
	write(folder, "empty", flatten(YMessage('empt')));

	YMessage numbers('nums');
	numbers.AddInt8("i8", -1);
	numbers.AddInt32("i32", 42);
	numbers.AddInt32("i32", 43);
	numbers.AddInt64("i64", 1LL << 40);
	numbers.AddBool("bool", true);
	numbers.AddFloat("float", 1.5f);
	numbers.AddDouble("double", 2.5);
	struct
	{
		float x, y;
	} point = {1, 2};
	numbers.AddPoint("point", point);
	write(folder, "numbers", flatten(numbers));

	YMessage texts('text');
	texts.AddString("name", "a name");
	texts.AddString("name", "");
	entry_ref ref(2049, 1234, "file.txt");
	texts.AddRef("refs", &ref);
	node_ref node(2049, 99);
	texts.AddData("node_ref", 'RAWT', &node, sizeof(node));
	texts.AddMessenger("target", YMessenger());
	texts.AddSpecifier("Entry", 3);
	write(folder, "texts-refs", flatten(texts));

	YMessage nested('nest');
	nested.AddMessage("inner", &numbers);
	nested.AddMessage("inner", &texts);
	std::string nestedBytes = flatten(nested);
	write(folder, "nested", nestedBytes);

	write(folder, "truncated", nestedBytes.substr(0, nestedBytes.size() / 2));
	std::string flipped = nestedBytes;
	flipped[30] ^= 0x40;
	write(folder, "flipped", flipped);
	std::string huge = flatten(YMessage('huge'));
	huge[20] = '\x7F';
	huge[21] = '\x7F';
	write(folder, "huge-count", huge);
	return 0;
}
