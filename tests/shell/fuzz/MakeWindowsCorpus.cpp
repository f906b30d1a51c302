// Writes the starting corpus of the record of windows to reopen: records as
// a quit writes them, and a few a quit never writes. Run once by hand when
// the format changes; the files are kept in the repository:
//   shell_windows_to_open_corpus_writer windows-corpus
#include "../../fuzz-driver/CorpusFile.h"
#include "shell/WindowsToOpen.h"

#include "interface/Rect.h"

#include <string>

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];

	YPrivate::WindowsToOpenWriter two;
	two.AddWindow("/home/user/Documents", false, nullptr);
	YMessage state;
	state.AddRect("frame", YRect(100, 100, 400, 300));
	state.AddInt32("ViewState:fViewMode", 'Tlst');
	two.AddWindow("/home/user/Documents", true, &state);
	two.AddWindow("/home/user/Pictures", false, nullptr);
	two.AddDisksWindow();
	two.AddRootDirectory();
	fuzz_corpus::WriteMessage(folder, "second-window", two.Message());

	// A state with no second window, a relative path, and a path's bool of
	// another type.
	YMessage odd;
	odd.AddMessage("window state", &state);
	odd.AddString("paths", "relative/folder");
	odd.AddString("paths", "/tmp");
	odd.AddInt32("/tmp", 1);
	odd.AddBool("open_disks_window", false);
	fuzz_corpus::WriteMessage(folder, "odd", odd);
	return 0;
}
