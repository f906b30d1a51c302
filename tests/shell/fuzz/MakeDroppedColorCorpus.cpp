// Writes the starting corpus of messages dropped on the desktop: a colour
// swatch as it should be, and swatches of other sizes and types. Run once by
// hand when the format changes; the files are kept in the repository:
//   shell_dropped_color_corpus_writer dropped-color-corpus
#include "app/Message.h"
#include "support/TypeConstants.h"

#include <fstream>
#include <string>

namespace {

void write(const std::string& folder, const char* name, const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

YMessage Swatch(uint32 type, const void* data, ssize_t size)
{
	YMessage message('swch');
	message.AddData("RGBColor", type, data, size);
	message.AddString("source", "a colour picker");
	return message;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];
	const unsigned char bytes[8] = {40, 80, 120, 255, 1, 2, 3, 4};
	write(folder, "swatch", Swatch('RGBC', bytes, 4));
	write(folder, "short", Swatch('RGBC', bytes, 3));
	write(folder, "long", Swatch('RGBC', bytes, 8));
	write(folder, "raw", Swatch(Y_RAW_TYPE, bytes, 4));
	YMessage two = Swatch('RGBC', bytes, 4);
	two.AddData("RGBColor", 'RGBC', bytes + 4, 4);
	write(folder, "two-colours", two);
	return 0;
}
