// Names of kernel objects, cut to their fixed buffers.
#include "kernel/ObjectName.h"

#include <cstring>

namespace YPrivate {

void copy_object_name(char* dest, const char* name)
{
	if (name == nullptr)
		name = "";
	size_t length = strnlen(name, Y_OS_NAME_MAX);
	if (length >= static_cast<size_t>(Y_OS_NAME_MAX)) {
		length = Y_OS_NAME_MAX - 1;
		// Step back over continuation bytes so no character is cut in two.
		while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
			length--;
	}
	memcpy(dest, name, length);
	dest[length] = '\0';
}

} // namespace YPrivate
