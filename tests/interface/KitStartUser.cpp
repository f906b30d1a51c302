// Uses one class of the layer, with or without starting the kits first:
//   kit_start_user [--start] folder|mime|monitor|window
// Exits 0 when the use went through; a use before the start stops it.
#include "app/Messenger.h"
#include "interface/InterfaceKit.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/MimeType.h"
#include "storage/NodeMonitor.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	int next = 1;
	if (next < argc && strcmp(argv[next], "--start") == 0) {
		YPrivate::start_interface_kit();
		next++;
	}
	if (next >= argc)
		return 2;
	const char* use = argv[next];
	if (strcmp(use, "folder") == 0) {
		YDirectory folder("/");
		return folder.InitCheck() == Y_OK ? 0 : 1;
	}
	if (strcmp(use, "mime") == 0) {
		YMimeType type("text/plain");
		return type.InitCheck() == Y_OK ? 0 : 1;
	}
	if (strcmp(use, "monitor") == 0)
		return stop_watching(YMessenger()) != Y_NO_INIT ? 0 : 1;
	if (strcmp(use, "window") == 0) {
		YWindow* window = new YWindow(YRect(0, 0, 9, 9), "kit start", Y_TITLED_WINDOW, 0);
		window->Lock();
		window->Quit();
		return 0;
	}
	return 2;
}
