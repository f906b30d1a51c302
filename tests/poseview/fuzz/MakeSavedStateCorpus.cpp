// Writes the state-message inputs of the saved-state corpus: a view's state
// as a file panel or a reopened window carries it. Run once by hand when the
// message form changes; the files are kept in the repository:
//   poseview_saved_state_corpus_writer corpus/saved-state
#include "poseview/ViewState.h"

#include "app/Message.h"

#include <fstream>
#include <string>

namespace {

void write(const std::string& folder, const char* name, const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];

	YMessage state;
	YPrivate::YColumn name("Name", 40, 145, 0, "_stat/name", 'CSTR', true, true);
	YPrivate::YColumn size("Size", 100, 80, 1, "_stat/size", 'OFFT', true, false);
	name.ArchiveToMessage(state);
	size.ArchiveToMessage(state);
	YPrivate::YViewState view;
	view.SetViewMode(YPrivate::kMiniIconMode);
	view.SetPrimarySort(size.AttrHash());
	view.SetPrimarySortType('OFFT');
	view.ArchiveToMessage(state);
	write(folder, "message", state);

	// No view state; a column of another version after the first.
	YMessage columnsOnly;
	name.ArchiveToMessage(columnsOnly);
	size.ArchiveToMessage(columnsOnly);
	columnsOnly.ReplaceInt32("YColumn:version", 1, 20);
	write(folder, "message-columns-only", columnsOnly);
	return 0;
}
