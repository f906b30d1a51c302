// A print server for the tests of the shell's printer command: it runs under
// the print server's signature, keeps the printer each request to make a
// printer the default names, and answers 'ping' with those names.
#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "support/Errors.h"

#include <string>
#include <vector>

namespace {

class PrintServerStandIn : public YApplication
{
public:
	PrintServerStandIn() : YApplication("application/x-vnd.Oz-KSPL") {}

	void MessageReceived(YMessage* message) override
	{
		switch (message->what) {
		case 'pmaq': {
			const char* printer = "";
			message->FindString("printer", &printer);
			fPrinters.push_back(printer);
			YMessage reply(Y_REPLY);
			message->SendReply(&reply);
			break;
		}
		case 'ping': {
			YMessage reply('pong');
			for (const std::string& printer : fPrinters)
				reply.AddString("printer", printer.c_str());
			message->SendReply(&reply);
			break;
		}
		default:
			YApplication::MessageReceived(message);
			break;
		}
	}

private:
	std::vector<std::string> fPrinters;
};

} // namespace

int main()
{
	PrintServerStandIn server;
	if (server.InitCheck() != Y_OK)
		return 1;
	server.Run();
	return 0;
}
