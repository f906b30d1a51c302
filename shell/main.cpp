// The orchard program: the shell of the user's session. One runs per user: a
// second start hands its command line to the running one (the platform's
// single launch, by the flags on the executable) and ends.
#include "shell/Orchard.h"

#include "interface/InterfaceKit.h"

#include "support/Errors.h"

#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak checker: fontconfig keeps caches it never frees,
// D-Bus (which Qt's X11 side talks to) keeps a connection, and Qt keeps font
// engines and text layouts per thread; none of them is the program's.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n"
	       "leak:libfreetype.so\nleak:libharfbuzz.so\n";
}
#endif

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	// Each argument is a folder to open. One that cannot be is told here, on
	// the terminal of whoever started the program; the running shell tells
	// its user too, as it gets the same arguments.
	for (int i = 1; i < argc; i++) {
		std::string error;
		if (!YPrivate::TOrchard::CheckFolderToOpen(argv[i], &error))
			fprintf(stderr, "%s\n", error.c_str());
	}
	YPrivate::TOrchard orchard;
	if (orchard.InitCheck() != Y_OK) {
		fprintf(stderr, "Orchard cannot start: %s\n", status_string(orchard.InitCheck()));
		return 1;
	}
	orchard.Run();
	return 0;
}
