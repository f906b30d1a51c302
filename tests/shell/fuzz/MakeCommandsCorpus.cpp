// Writes the starting corpus of the readers of the application's commands:
// commands as the shell's windows and the file operations send them, and
// scripting requests as another program sends them. Run once by hand when a
// command's fields change; the files are kept in the repository:
//   shell_command_fields_corpus_writer commands-corpus
#include "../../fuzz-driver/CorpusFile.h"
#include "shell/NodeRefData.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "support/TypeConstants.h"

#include <string>

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];

	const entry_ref letter(3, 1234, "letter.txt");
	const entry_ref parent(3, 1234, "..");
	const entry_ref nested(3, 1234, "a/b");
	const entry_ref fresh(3, 1234, "New");
	const entry_ref here(3, 1234, ".");

	YMessage trash('Ttrs');
	trash.AddRef("refs", &letter);
	trash.AddRef("refs", &parent);
	trash.AddRef("refs", &nested);
	fuzz_corpus::WriteMessage(folder, "trash-refs", trash);

	YMessage closing('Tcwc');
	YPrivate::AddNodeRefData(&closing, "node_ref", node_ref(3, 99));
	closing.AddInt32("device_id", 3);
	closing.AddBool("editQueryOnPose", true);
	fuzz_corpus::WriteMessage(folder, "close-and-unmount", closing);

	YMessage create(Y_CREATE_PROPERTY);
	create.AddSpecifier("Folder");
	create.AddRef("data", &fresh);
	create.AddRef("data", &here);
	fuzz_corpus::WriteMessage(folder, "create-folder", create);

	YMessage remove(Y_DELETE_PROPERTY);
	remove.AddSpecifier("Trash");
	remove.AddSpecifier("Window", 2);
	fuzz_corpus::WriteMessage(folder, "delete-trash", remove);
	return 0;
}
