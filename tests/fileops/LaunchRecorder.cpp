// An application that the launch tests start: it records what it was given,
// one line each ("argv <argument>", "ref <path>", "close" when a request
// named a folder to close), in the file beside its executable named as it
// with ".record" added. The record is written whole (aside, then renamed)
// once the application is ready and again after each later request, so a
// test that sees it may read it at once. It runs until it is asked to quit.
#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "storage/Path.h"
#include "storage/StorageKit.h"
#include "support/Errors.h"

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class LaunchRecorder : public YApplication
{
public:
	LaunchRecorder() : YApplication("application/x-vnd.Orchard-LaunchRecorder") {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		for (int32 i = 1; i < argc; i++)
			fRecord += std::string("argv ") + argv[i] + "\n";
		_SaveIfReady();
	}

	void RefsReceived(YMessage* message) override
	{
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
			YPath path(&ref);
			fRecord += std::string("ref ") + (path.InitCheck() == Y_OK ? path.Path() : "?") + "\n";
		}
		type_code type;
		if (message->GetInfo("nodeRefsToClose", &type) == Y_OK)
			fRecord += "close\n";
		_SaveIfReady();
	}

	void ReadyToRun() override
	{
		fReady = true;
		_SaveIfReady();
	}

private:
	void _SaveIfReady()
	{
		if (!fReady)
			return;
		char executable[PATH_MAX];
		ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
		if (length <= 0)
			return;
		executable[length] = '\0';
		std::string record = std::string(executable) + ".record";
		std::string part = record + ".part";
		FILE* out = fopen(part.c_str(), "w");
		if (out == nullptr)
			return;
		fputs(fRecord.c_str(), out);
		if (fclose(out) == 0)
			rename(part.c_str(), record.c_str());
	}

	std::string fRecord;
	bool fReady = false;
};

} // namespace

int main()
{
	YPrivate::start_storage_kit();
	LaunchRecorder recorder;
	if (recorder.InitCheck() != Y_OK)
		return 1;
	recorder.Run();
	return 0;
}
