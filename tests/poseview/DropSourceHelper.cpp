// A program of its own for the pose view's drop tests: an application with
// one small window whose view drags one message, released at a point of the
// screen, where the test's window lies. Arguments: the screen point, the
// kind of drag, and its operands:
//   poses PATH...   a pose view's drag ('DATA') of the entries
//   text NAME TEXT  text, with a suggested clip name ("-" for none)
//   bigtext BYTES   text of that many bytes
//   bitmap BYTES    a picture message with that many bytes of pixels
// It says "dropped" on standard output once the drop has been delivered,
// and quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/InterfaceKit.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "support/TypeConstants.h"

namespace {

YMessage DragOf(const std::vector<std::string>& words, YView* view)
{
	YMessage drag('DATA');
	const std::string& kind = words[0];
	if (kind == "poses") {
		// As a pose view of this program makes it: the pointer means
		// nothing in any other process.
		drag.AddPointer("src_window", view->Window());
		drag.AddPoint("click_pt", YPoint(5, 5));
		drag.AddMessenger("OrchardViewToken", YMessenger(view));
		for (size_t i = 1; i < words.size(); i++) {
			entry_ref ref;
			if (YEntry(words[i].c_str()).GetRef(&ref) == Y_OK)
				drag.AddRef("refs", &ref);
		}
	} else if (kind == "text" && words.size() == 3) {
		if (words[1] != "-")
			drag.AddString("oz:clip_name", words[1].c_str());
		drag.AddData("text/plain", Y_MIME_TYPE, words[2].data(), ssize_t(words[2].size()));
	} else if (kind == "bigtext" && words.size() == 2) {
		std::string text(size_t(atol(words[1].c_str())), 't');
		drag.AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
	} else if (kind == "bitmap" && words.size() == 2) {
		YMessage picture('BITM');
		picture.AddRect("_frame", YRect(0, 0, 15, 15));
		std::string pixels(size_t(atol(words[1].c_str())), char(0x7f));
		picture.AddData("_data", Y_RAW_TYPE, pixels.data(), ssize_t(pixels.size()));
		drag.AddMessage("image/x-vnd.Oz-bitmap", &picture);
	}
	drag.AddInt32("buttons", Y_PRIMARY_MOUSE_BUTTON);
	return drag;
}

class HelperApplication : public YApplication
{
public:
	HelperApplication(YPoint dropAt, std::vector<std::string> words)
	    : YApplication("application/x-vnd.Oz-drop-source"), fDropAt(dropAt),
	      fWords(std::move(words))
	{
	}

	void ReadyToRun() override
	{
		YWindow* window = new YWindow(YRect(900, 700, 979, 759), "drag source", Y_TITLED_WINDOW, 0);
		YView* view = new YView(window->Bounds(), "source", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
		window->AddChild(view);
		window->Show();
		window->Lock();
		YPoint start = view->ConvertToScreen(YPoint(5, 5));
		set_mouse_state(start, Y_PRIMARY_MOUSE_BUTTON);
		YMessage drag = DragOf(fWords, view);
		view->DragMessage(&drag, YRect(0, 0, 31, 31));
		window->Unlock();

		// The release over the test's window drops it there.
		set_mouse_state(fDropAt, 0);
		window->Lock();
		YPoint inWindow = window->ConvertFromScreen(fDropAt);
		window->Unlock();
		YMessage* up = make_mouse_message(Y_MOUSE_UP, inWindow, fDropAt, 0, 0, 1, 0);
		window->PostMessage(up);
		delete up;
		// Answered once the window has handled the release, and the drop
		// with it.
		YMessage ping('tPNG'), reply;
		YMessenger(window, window).SendMessage(&ping, &reply);
		printf("dropped\n");
		fflush(stdout);
		PostMessage(Y_QUIT_REQUESTED);
	}

private:
	YPoint fDropAt;
	std::vector<std::string> fWords;
};

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	if (argc < 4)
		return 2;
	YPoint dropAt(float(atof(argv[1])), float(atof(argv[2])));
	std::vector<std::string> words(argv + 3, argv + argc);
	HelperApplication application(dropAt, std::move(words));
	if (application.InitCheck() != Y_OK)
		return 3;
	application.Run();
	return 0;
}
