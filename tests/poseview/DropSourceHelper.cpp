// A program of its own for the pose view's drop tests: an application with
// one small window whose view drags one message, released at a point of the
// screen, where the test's window lies. Arguments: the screen point, the
// kind of drag, and its operands:
//   poses PATH...   a pose view's drag ('DATA') of the entries
//   text NAME TEXT  text, with a suggested clip name ("-" for none)
//   styled TEXT     text with two style runs, flattened
//   badstyles TEXT  text with styles that do not read back
//   bigtext BYTES   text of that many bytes
//   bitmap BYTES    a picture message with that many bytes of pixels
//   negotiate NAME [secondary [noreply]]
//                   a negotiated drag offering copy and two file types,
//                   with the secondary button when asked; the receiver's
//                   reply is told (unless none is to come), and the file
//                   it names is filled
//   trash           a negotiated drag offering only the Trash
// It says "dropped" on standard output once the drop has been delivered,
// then, for a negotiated drag, the reply, and quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/Font.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/InterfaceKit.h"
#include "interface/TextView.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "support/TypeConstants.h"

namespace {

// A negotiated drag's actions, and the codes of the replies to it.
constexpr uint32 kDragActionCopy = 'DDCP';
constexpr uint32 kDragActionMove = 'DDMV';
constexpr uint32 kDragActionTrash = 'DDRM';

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
	} else if ((kind == "styled" || kind == "badstyles") && words.size() == 2) {
		drag.AddData("text/plain", Y_MIME_TYPE, words[1].data(), ssize_t(words[1].size()));
		if (kind == "styled") {
			text_run_array* runs = YTextView::AllocRunArray(2);
			runs->runs[0].offset = 0;
			runs->runs[0].color = rgb_color{200, 0, 0, 255};
			runs->runs[1].offset = 2;
			runs->runs[1].font = *oz_bold_font;
			int32 size = 0;
			void* flat = YTextView::FlattenRunArray(runs, &size);
			YTextView::FreeRunArray(runs);
			drag.AddData("application/x-vnd.Oz-text_run_array", Y_MIME_TYPE, flat, size);
			free(flat);
		} else {
			drag.AddData("application/x-vnd.Oz-text_run_array", Y_MIME_TYPE, "OZrn\x01garbage", 13);
		}
	} else if (kind == "bigtext" && words.size() == 2) {
		std::string text(size_t(atol(words[1].c_str())), 't');
		drag.AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
	} else if (kind == "bitmap" && words.size() == 2) {
		YMessage picture('BITM');
		picture.AddRect("_frame", YRect(0, 0, 15, 15));
		std::string pixels(size_t(atol(words[1].c_str())), char(0x7f));
		picture.AddData("_data", Y_RAW_TYPE, pixels.data(), ssize_t(pixels.size()));
		drag.AddMessage("image/x-vnd.Oz-bitmap", &picture);
	} else if (kind == "negotiate" && words.size() >= 2) {
		drag.AddInt32("oz:actions", int32(kDragActionCopy));
		drag.AddInt32("oz:actions", int32(kDragActionMove));
		drag.AddString("oz:types", "application/octet-stream");
		drag.AddString("oz:filetypes", "text/plain");
		drag.AddString("oz:type_descriptions", "Plain text");
		drag.AddString("oz:filetypes", "text/html");
		drag.AddString("oz:clip_name", words[1].c_str());
		YMessage originator('ORIG');
		originator.AddString("document", "letter to Ann");
		drag.AddMessage("oz:originator-data", &originator);
	} else if (kind == "trash") {
		drag.AddInt32("oz:actions", int32(kDragActionTrash));
	}
	// "secondary" as a last word: dragged with the secondary button.
	bool secondary = words.size() > 2 && words[2] == "secondary";
	drag.AddInt32("buttons", secondary ? Y_SECONDARY_MOUSE_BUTTON : Y_PRIMARY_MOUSE_BUTTON);
	return drag;
}

// Takes the receiver's reply to a negotiated drag: tells it, and writes the
// file it names, as the originator of such a drag does.
class SourceView : public YView
{
public:
	explicit SourceView(YRect frame) : YView(frame, "source", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != kDragActionCopy && message->what != kDragActionMove &&
		    message->what != kDragActionTrash) {
			YView::MessageReceived(message);
			return;
		}
		std::string types;
		const char* type = nullptr;
		for (int32 i = 0; message->FindString("oz:filetypes", i, &type) == Y_OK; i++)
			types += std::string(i > 0 ? "," : "") + type;
		const char* name = "";
		message->FindString("name", &name);
		YMessage originator;
		const char* document = "";
		if (message->FindMessage("oz:originator-data", &originator) == Y_OK)
			originator.FindString("document", &document);
		entry_ref folder;
		if (message->FindRef("directory", &folder) == Y_OK) {
			YDirectory directory(&folder);
			YFile file(&directory, name, Y_WRITE_ONLY);
			file.Write(document, strlen(document));
		}
		char code[5] = {char(message->what >> 24), char(message->what >> 16),
		                char(message->what >> 8), char(message->what), 0};
		printf("reply %s name=%s types=%s\n", code, name, types.c_str());
		fflush(stdout);
		oz_app->PostMessage(Y_QUIT_REQUESTED);
	}
};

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
		YView* view = new SourceView(window->Bounds());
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
		// A negotiated drag waits for its reply, but not for ever.
		bool replies = fWords.back() != "noreply";
		if (replies && (fWords[0] == "negotiate" || fWords[0] == "trash"))
			alarm(30);
		else
			PostMessage(Y_QUIT_REQUESTED);
	}

private:
	YPoint fDropAt;
	std::vector<std::string> fWords;
};

} // namespace

// What the system's font and display libraries keep to the end.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n";
}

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
