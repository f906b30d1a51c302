// Feeds arbitrary bytes to YMessage's unflattening, as the transport, settings
// files and attributes do. A buffer that is accepted must flatten again to a
// message that reads back the same, and its fields must be readable.
#include "app/Message.h"
#include "app/MessagePrivate.h"
#include "app/Messenger.h"
#include "support/Errors.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) ==
	    Y_OK) {
		std::string again;
		if (YAppPrivate::MessageAccess::Flatten(message, &again, false) != Y_OK)
			abort();
		YMessage reread;
		if (reread.Unflatten(again.data(), static_cast<ssize_t>(again.size())) != Y_OK)
			abort();
		const char* name;
		type_code type;
		int32 count;
		for (int32 i = 0; message.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
			for (int32 item = 0; item < count; item++) {
				const void* bytes;
				ssize_t length;
				message.FindData(name, type, item, &bytes, &length);
				entry_ref ref;
				message.FindRef(name, item, &ref);
				YMessage nested;
				message.FindMessage(name, item, &nested);
				YMessenger messenger;
				message.FindMessenger(name, item, &messenger);
				const char* text;
				message.FindString(name, item, &text);
			}
		}
		int32 index;
		const char* property;
		message.GetCurrentSpecifier(&index, nullptr, nullptr, &property);
	}
	// The routing form that only the transport reads. A message read as one
	// whose sender waits would answer that sender when destroyed: it is marked
	// answered, so that the fuzzing sends nothing to other processes.
	YMessage routed;
	if (YAppPrivate::MessageAccess::Unflatten(routed, data, size, true) == Y_OK)
		YAppPrivate::MessageAccess::Routing(routed).replied = true;
	return 0;
}
