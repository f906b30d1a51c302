// Fuzz target: a message dropped on the desktop, as any program's drag may
// make it (flattened bytes). The desktop takes a colour from it only when
// its "RGBColor" item is of type 'RGBC' and exactly four bytes, and then the
// colour is those bytes.
#include "shell/DeskWindow.h"

#include "app/Message.h"
#include "app/MessagePrivate.h"
#include "support/Errors.h"

#include <cstdio>
#include <cstdlib>

using namespace YPrivate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) != Y_OK)
		return 0;
	YAppPrivate::MessageAccess::Routing(message).dropped = true;
	rgb_color color;
	if (!YDeskWindow::DroppedColor(&message, &color))
		return 0;
	const void* item = nullptr;
	ssize_t length = 0;
	if (message.FindData("RGBColor", 'RGBC', &item, &length) != Y_OK || length != 4) {
		fprintf(stderr, "dropped colour: taken from an item that is no colour\n");
		abort();
	}
	const auto* bytes = static_cast<const uint8*>(item);
	if (color != make_color(bytes[0], bytes[1], bytes[2], bytes[3])) {
		fprintf(stderr, "dropped colour: not the item's bytes\n");
		abort();
	}
	return 0;
}
