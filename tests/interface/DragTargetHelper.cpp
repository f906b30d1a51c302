// A program of its own for the two-process drag test: an application with one
// window (at the frame given as four numbers) whose view takes a drop, tells
// on standard output what it got, answers the dragging view, and quits.
#include <cstdio>
#include <cstdlib>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/InterfaceKit.h"
#include "interface/View.h"
#include "interface/Window.h"

namespace {

class DropView : public YView
{
public:
	explicit DropView(YRect frame) : YView(frame, "drop", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

	void MouseMoved(YPoint, uint32 transit, const YMessage* drag) override
	{
		if (drag != nullptr && transit == Y_ENTERED_VIEW)
			fSawDrag = true;
	}

	void MessageReceived(YMessage* message) override
	{
		if (!message->WasDropped()) {
			YView::MessageReceived(message);
			return;
		}
		const char* payload = "";
		message->FindString("payload", &payload);
		YPoint offset;
		YPoint where = message->DropPoint(&offset);
		printf("dropped %s remote=%d passed=%d point=%.0f,%.0f offset=%.0f,%.0f\n", payload,
		       message->IsSourceRemote() ? 1 : 0, fSawDrag ? 1 : 0, where.x, where.y, offset.x,
		       offset.y);
		fflush(stdout);
		YMessage reply('DROK');
		reply.AddString("seen", payload);
		message->SendReply(&reply);
		oz_app->PostMessage(Y_QUIT_REQUESTED);
	}

private:
	bool fSawDrag = false;
};

class HelperApplication : public YApplication
{
public:
	explicit HelperApplication(YRect frame)
	    : YApplication("application/x-vnd.Oz-drag-target"), fFrame(frame)
	{
	}

	void ReadyToRun() override
	{
		YWindow* window = new YWindow(fFrame, "drop target", Y_TITLED_WINDOW, 0);
		window->AddChild(new DropView(window->Bounds()));
		window->Show();
		printf("ready\n");
		fflush(stdout);
	}

private:
	YRect fFrame;
};

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	if (argc != 5)
		return 2;
	YRect frame(atof(argv[1]), atof(argv[2]), atof(argv[3]), atof(argv[4]));
	HelperApplication application(frame);
	if (application.InitCheck() != Y_OK)
		return 3;
	application.Run();
	return 0;
}
