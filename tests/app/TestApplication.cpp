// A small application of the layer for the tests that work between processes:
// the roster launches it, tests reach it by its signature, and it answers
// 'ping' with what it was started with and 'echo' with its "value" and the size
// of its "data", sends notices on 'ntfy', and puts text on the clipboard on
// 'clip'.
#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Clipboard.h"
#include "app/Message.h"
#include "support/Errors.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* kSignature = "application/x-vnd.Orchard-TestApp";

class TestApplication : public YApplication
{
public:
	TestApplication() : YApplication(kSignature) {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		for (int32 i = 1; i < argc; i++)
			fArguments.push_back(argv[i]);
		fEvents.push_back("argv");
	}

	void RefsReceived(YMessage* message) override
	{
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
			fRefs.push_back(ref.name != nullptr ? ref.name : "");
		fEvents.push_back("refs");
	}

	void ReadyToRun() override { fEvents.push_back("ready"); }

	void MessageReceived(YMessage* message) override
	{
		switch (message->what) {
		case 'ping': {
			YMessage reply('pong');
			reply.AddInt32("team", getpid());
			reply.AddBool("remote", message->IsSourceRemote());
			for (const std::string& argument : fArguments)
				reply.AddString("argv", argument.c_str());
			for (const std::string& ref : fRefs)
				reply.AddString("ref", ref.c_str());
			for (const std::string& event : fEvents)
				reply.AddString("event", event.c_str());
			message->SendReply(&reply);
			break;
		}
		case 'echo': {
			int32 value = 0;
			message->FindInt32("value", &value);
			const void* data = nullptr;
			ssize_t size = 0;
			message->FindData("data", Y_RAW_TYPE, &data, &size);
			YMessage reply('rply');
			reply.AddInt32("value", value);
			reply.AddInt64("size", size);
			message->SendReply(&reply);
			break;
		}
		case 'ntfy': {
			int32 value = 0;
			message->FindInt32("value", &value);
			YMessage notice('tick');
			notice.AddInt32("value", value);
			SendNotices('tick', &notice);
			break;
		}
		case 'clip': {
			const char* text = "";
			message->FindString("text", &text);
			status_t status = Y_NOT_ALLOWED;
			if (oz_clipboard->Lock()) {
				oz_clipboard->Clear();
				oz_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, text,
				                              static_cast<ssize_t>(strlen(text)));
				status = oz_clipboard->Commit();
				oz_clipboard->Unlock();
			}
			YMessage reply('done');
			reply.AddInt32("error", status);
			message->SendReply(&reply);
			break;
		}
		default:
			YApplication::MessageReceived(message);
			break;
		}
	}

private:
	std::vector<std::string> fArguments;
	std::vector<std::string> fRefs;
	std::vector<std::string> fEvents;
};

} // namespace

int main()
{
	TestApplication application;
	if (application.InitCheck() != Y_OK)
		return 1;
	application.Run();
	return 0;
}
