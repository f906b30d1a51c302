// Fuzz target: the text that disks hand us. The input is probed as a volume
// (its file system and label) and taken as raw label bytes, as UTF-16 and as
// a volume name for a mount folder. Whatever comes out is valid UTF-8 with no
// control character (C0, DEL or C1), within its length, and a folder name
// has no '/' and does not start with a dot.
#include "device/DeviceText.h"
#include "device/FileSystemProbe.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace YPrivate::DeviceMap;

namespace {

// Aborts unless the text is clean: valid UTF-8, no control, at most maxBytes.
void CheckClean(const std::string& text, size_t maxBytes)
{
	if (text.size() > maxBytes)
		abort();
	for (size_t i = 0; i < text.size();) {
		uint8 lead = uint8(text[i]);
		size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
		if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size())
			abort();
		uint32 code = length == 1 ? lead : lead & (0x7F >> length);
		for (size_t k = 1; k < length; k++) {
			uint8 next = uint8(text[i + k]);
			if ((next & 0xC0) != 0x80)
				abort();
			code = code << 6 | (next & 0x3F);
		}
		if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code <= 0xDFFF))
			abort();
		i += length;
	}
}

void CheckFolderName(const std::string& name, size_t maxBytes)
{
	CheckClean(name, maxBytes);
	if (name.find('/') != std::string::npos || (!name.empty() && name[0] == '.'))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Labels are short: the texts are the input's start.
	size_t textSize = std::min<size_t>(size, 1024);
	std::string_view bytes(reinterpret_cast<const char*>(data), textSize);
	size_t maxBytes = size > 0 ? data[0] : 255;
	CheckClean(clean_text(bytes, maxBytes), maxBytes);
	CheckClean(clean_text(bytes), 255);
	CheckClean(utf16le_to_text(data, textSize / 2, maxBytes), maxBytes);
	CheckFolderName(folder_name_for(bytes), 255);
	CheckFolderName(folder_name_for(bytes, maxBytes), maxBytes);

	// The input as a volume.
	int fd = memfd_create("label-fuzz", MFD_CLOEXEC);
	if (fd < 0)
		abort();
	if (size > 0 && write(fd, data, size) != ssize_t(size))
		abort();
	FileSystemFacts facts = probe_file_system(fd, 0, size);
	close(fd);
	CheckClean(facts.label, 255);
	CheckFolderName(folder_name_for(facts.label), 255);
	return 0;
}
