// A program with resources appended at build time: it reads its own and
// prints the count, so that a test sees the executable still runs and finds
// what it carries.
#include "storage/File.h"
#include "storage/Resources.h"
#include "storage/StorageKit.h"

#include <cstdio>

int main()
{
	YPrivate::start_storage_kit();
	YFile self("/proc/self/exe", Y_READ_ONLY);
	YResources resources(&self);
	if (resources.InitCheck() != Y_OK)
		return 1;
	size_t size = 0;
	const char* greeting = static_cast<const char*>(resources.LoadResource('CSTR', 7, &size));
	printf("%d %s\n", static_cast<int>(resources.CountResources()),
	       greeting != nullptr ? greeting : "-");
	return 0;
}
