// Prints what the MIME database knows of one type, so that tests can read
// it back in another process: storage_mime_probe TYPE.
#include "app/Message.h"
#include "storage/MimeType.h"
#include "storage/StorageKit.h"

#include <cstdio>

namespace {

// Prints the format, length and a hash instead of the pixels, or "none" if the type gives no icon,
// so this line always appears.
void print_icon(const YMimeType& type, icon_size size)
{
	YIconData icon;
	if (type.GetIcon(&icon, size) != Y_OK) {
		printf("icon%d none\n", static_cast<int>(size));
		return;
	}
	// MimeTypeTest.cpp computes the same hash over the icons it sets and compares the text, so
	// start value, multiplier and order must stay alike in both.
	uint32 hash = 2166136261u;
	for (size_t i = 0; i < icon.BitsLength(); i++)
		hash = (hash ^ icon.Bits()[i]) * 16777619u;
	printf("icon%d %08x %zu %08x\n", static_cast<int>(size), icon.Format(), icon.BitsLength(),
	       hash);
}

} // namespace

// Exits with 2 on a wrong argument count and 1 on an invalid type. A valid type that is not
// installed still exits with 0 and prints "installed 0". Descriptions and the preferred
// application are left out when they cannot be read.
int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	if (argc != 2)
		return 2;
	YMimeType type(argv[1]);
	if (type.InitCheck() != Y_OK)
		return 1;
	printf("installed %d\n", type.IsInstalled() ? 1 : 0);
	char text[Y_MIME_TYPE_LENGTH];
	if (type.GetShortDescription(text) == Y_OK)
		printf("short %s\n", text);
	if (type.GetLongDescription(text) == Y_OK)
		printf("long %s\n", text);
	if (type.GetPreferredApp(text) == Y_OK)
		printf("preferred %s\n", text);
	print_icon(type, Y_LARGE_ICON);
	print_icon(type, Y_MINI_ICON);
	YMessage info;
	if (type.GetAttrInfo(&info) == Y_OK) {
		const char* name;
		for (int32 i = 0; info.FindString("attr:name", i, &name) == Y_OK; i++) {
			// Only a missing attr:name ends the loop. The other lookups go unchecked, so they
			// start from defaults that printf can print.
			const char* publicName = "";
			int32 attrType = 0, width = 0, alignment = 0;
			bool viewable = false, editable = false;
			info.FindString("attr:public_name", i, &publicName);
			info.FindInt32("attr:type", i, &attrType);
			info.FindBool("attr:viewable", i, &viewable);
			info.FindBool("attr:editable", i, &editable);
			info.FindInt32("attr:width", i, &width);
			info.FindInt32("attr:alignment", i, &alignment);
			printf("attr %s|%s|%08x|%d|%d|%d|%d\n", name, publicName, static_cast<uint32>(attrType),
			       viewable, editable, static_cast<int>(width), static_cast<int>(alignment));
		}
	}
	YMessage extensions;
	if (type.GetFileExtensions(&extensions) == Y_OK) {
		const char* extension;
		printf("extensions");
		for (int32 i = 0; extensions.FindString("extensions", i, &extension) == Y_OK; i++)
			printf(" %s", extension);
		printf("\n");
	}
	return 0;
}
