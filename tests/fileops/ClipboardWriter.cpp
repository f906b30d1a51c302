// Another program of the user that fills the system clipboard: with text
// ("text"), or with fields shaped like clipped files whose ref names the
// parent of a folder ("forged <device> <folder inode> <node>").
#include "app/Clipboard.h"
#include "app/Message.h"
#include "app/Refs.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	YClipboard clipboard("system");
	if (!clipboard.Lock())
		return 1;
	clipboard.Clear();
	YMessage* data = clipboard.Data();
	if (strcmp(argv[1], "text") == 0) {
		const char text[] = "r3_812 m3_812 plain words";
		data->AddData("text/plain", Y_MIME_TYPE, text, strlen(text));
	} else if (strcmp(argv[1], "forged") == 0 && argc == 5) {
		std::string suffix = std::string(argv[2]) + "_" + argv[4];
		entry_ref ref(atoi(argv[2]), atoll(argv[3]), "..");
		data->AddInt32(("m" + suffix).c_str(), int32('Tmsl'));
		data->AddRef(("r" + suffix).c_str(), &ref);
	} else {
		return 2;
	}
	status_t status = clipboard.Commit();
	clipboard.Unlock();
	return status == Y_OK ? 0 : 1;
}
