// Writes the starting corpus of the panel's archive fuzz target: the archive
// the panel gives of itself, made from a hand-built one, and damaged and
// foreign variants of it. Run once by hand when the format changes; the
// files are kept in the repository:  fileops_replicant_corpus_writer FOLDER
#include "ReplicantArchive.h"

#include "../../fuzz-driver/CorpusFile.h"
#include "app/Archivable.h"
#include "interface/InterfaceKit.h"
#include "interface/ReplicantArchive.h"
#include "support/Errors.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string folder;

void Write(const char* name, const YMessage& message)
{
	fuzz_corpus::WriteMessage(folder, name, message);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
		return 1;
	}
	folder = argv[1];
	YPrivate::start_interface_kit();
	replicant_fuzz::start_shell_application();
	YMessage by_hand = replicant_fuzz::panel_archive(YRect(30, 40, 389, 99), YRect(0, 0, 359, 59));
	std::unique_ptr<YArchivable> made(instantiate_object(&by_hand));
	if (made == nullptr) {
		fprintf(stderr, "the panel cannot be made\n");
		return 1;
	}
	YMessage panel(Y_ARCHIVED_OBJECT);
	made->Archive(&panel, true);
	made.reset();
	Write("panel", panel);

	YMessage container;
	panel.FindMessage("_views", &container);
	Write("container", container);

	YMessage foreign(panel);
	foreign.ReplaceString("add_on", "application/x-vnd.Other-App");
	Write("foreign-signature", foreign);

	YMessage path(panel);
	path.ReplaceString("add_on", "/tmp/elsewhere.so");
	Write("add-on-path", path);

	YMessage huge(panel);
	huge.ReplaceRect("_frame", YRect(0, 0, 1e30f, 1e30f));
	Write("huge-frame", huge);

	YMessage two(panel);
	two.AddMessage("_views", &container);
	Write("two-views", two);

	YMessage bad_inner(container);
	bad_inner.ReplaceRect("bounds", YRect(5, 5, -5, -5));
	YMessage bad(panel);
	bad.ReplaceMessage("_views", &bad_inner);
	Write("inverted-bounds", bad);

	YMessage number(panel);
	number.RemoveName("add_on");
	number.AddInt32("add_on", 3);
	Write("add-on-number", number);
	return 0;
}
