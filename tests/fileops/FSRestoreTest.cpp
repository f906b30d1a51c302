// Trashing and restoring real entries in a temporary home: the record of
// where each came from and when, read back through the layer's attribute
// calls; entries of one name from two folders; entries inside a trashed
// folder; folders made anew on the way back; and recorded places that are
// refused, never followed.
#include "FileOpsTestSupport.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "kernel/OS.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace fileops_test;
using fs::FSContext;

namespace {

// Moves real files to the Trash with MoveToTrash, brings them back with RestoreFromTrash, and
// compares the files, their attributes and the logged errors. The helpers trash and restore turn
// paths into an entry list and run a new context over it; attribute reads back the record that
// links the two steps. The tests hand both steps an AnswerTable, which supplies the scripted
// answers and keeps the questions and errors, so an answer has to be set before the restore that
// asks for it. Tests begin with fresh_folder on the Trash, because the names expected there are
// exact.
typedef std::vector<std::string> Names;

// The entry's node gives the device, and the device picks the Trash, so the path has to exist
// already. The result is "" when no path can be had for the Trash.
std::string trash_path(const std::string& onVolume)
{
	YEntry entry(onVolume.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK);
	YDirectory trash;
	EXPECT_EQ(
	    FSContext::GetSpecialDir(trash, node.device, Y_TRASH_DIRECTORY, FSContext::sTrashDirList),
	    Y_OK);
	YEntry trashEntry;
	YPath path;
	trash.GetEntry(&trashEntry);
	trashEntry.GetPath(&path);
	return path.Path() != nullptr ? path.Path() : "";
}

// A context that also keeps the words it was given with each failure.
class DetailContext : public RecordingContext
{
public:
	DetailContext(fs::AnswerTable& table, Outcome& outcome, std::vector<std::string>& details)
	    : RecordingContext(table, outcome), fDetails(details)
	{
	}
	// The detail is taken before the base handler runs, and the base's answer is passed on
	// unchanged. A null detail is stored as "", so the vector's size still counts the failures and
	// an empty string shows one that came without words.
	bool ErrorHandler(status_t status) override
	{
		fDetails.push_back(ErrorDetail() != nullptr ? ErrorDetail() : "");
		return RecordingContext::ErrorHandler(status);
	}

private:
	// The caller's vector, held by reference: it has to outlive the context, and the caller reads
	// it once the run has ended.
	std::vector<std::string>& fDetails;
};

int32 trash(const std::vector<std::string>& paths, fs::AnswerTable& table)
{
	Outcome outcome;
	fs::EntryList list(refs_of(paths));
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	return (new RecordingContext(table, outcome))->MoveToTrash(iterator);
}

// Without a details vector the words go to a local one, since the context needs a vector to refer
// to. The outcome is dropped, so callers judge by the result, the table and the disk.
int32 restore(const std::vector<std::string>& paths, fs::AnswerTable& table,
              std::vector<std::string>* details = nullptr)
{
	Outcome outcome;
	std::vector<std::string> local;
	fs::EntryList list(refs_of(paths));
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	auto* context = new DetailContext(table, outcome, details != nullptr ? *details : local);
	return context->RestoreFromTrash(iterator);
}

// The attribute's type and bytes as the layer has them; "" when absent.
std::string attribute(const std::string& path, const char* name, type_code* type)
{
	YNode node(path.c_str());
	attr_info info;
	// An absent attribute leaves *type as it was, so a caller that reuses the variable still sees
	// the earlier type.
	if (node.GetAttrInfo(name, &info) != Y_OK)
		return std::string();
	*type = info.type;
	// Sized from the attribute itself, so a stored NUL counts as a byte and shows up in
	// comparisons.
	std::string value(static_cast<size_t>(info.size), '\0');
	EXPECT_EQ(node.ReadAttr(name, info.type, 0, value.data(), value.size()),
	          static_cast<ssize_t>(value.size()));
	return value;
}

} // namespace

TEST(FSRestoreTest, TrashedEntriesOfOneNameGoBackToTheirOwnFolders)
{
	std::string root = fresh_folder(test_home::Path("restore-same-name"));
	std::string trashFolder = trash_path(root);
	fresh_folder(trashFolder);
	fresh_folder(root + "/a");
	fresh_folder(root + "/b");
	write_file(root + "/a/same.txt", "from a");
	write_file(root + "/b/same.txt", "from b");
	// The length 2 takes in the literal's NUL. This attribute is not part of the trash record and
	// has to survive the round trip.
	write_attribute(root + "/b/same.txt", "test:own", Y_STRING_TYPE, std::string("b", 2));

	fs::AnswerTable table;
	// The clock is read in whole seconds on both sides of the move, so the recorded date can be
	// bounded even when the second changes during the run.
	int32 before = static_cast<int32>(real_time_clock());
	EXPECT_EQ(trash({root + "/a/same.txt", root + "/b/same.txt"}, table), 0);
	int32 after = static_cast<int32>(real_time_clock());
	EXPECT_EQ(entry_names(trashFolder), (Names{"same.txt", "same.txt 2"}));
	EXPECT_FALSE(path_exists(root + "/a/same.txt"));

	struct Trashed
	{
		std::string inTrash;
		std::string original;
		std::string contents;
	};
	const Trashed trashed[] = {{trashFolder + "/same.txt", root + "/a/same.txt", "from a"},
	                           {trashFolder + "/same.txt 2", root + "/b/same.txt", "from b"}};
	for (const Trashed& entry : trashed) {
		SCOPED_TRACE(entry.inTrash);
		EXPECT_EQ(read_file(entry.inTrash), entry.contents);
		type_code type = 0;
		// The record is the full original path and one closing NUL; the name in the Trash plays no
		// part. For "same.txt 2" it still ends in "/b/same.txt".
		EXPECT_EQ(attribute(entry.inTrash, FSContext::kAttrOriginalPath, &type),
		          entry.original + std::string(1, '\0'));
		EXPECT_EQ(type, Y_STRING_TYPE);
		std::string date = attribute(entry.inTrash, FSContext::kAttrTrashedDate, &type);
		EXPECT_EQ(type, Y_TIME_TYPE);
		// Stops here on a wrong size, since the memcpy below reads four bytes from the string.
		ASSERT_EQ(date.size(), sizeof(int32));
		int32 seconds;
		memcpy(&seconds, date.data(), sizeof(seconds));
		EXPECT_GE(seconds, before);
		EXPECT_LE(seconds, after);
	}

	// The second first: it goes back under the name its record ends with.
	EXPECT_EQ(restore({trashFolder + "/same.txt 2", trashFolder + "/same.txt"}, table), 0);
	EXPECT_TRUE(table.Questions().empty());
	EXPECT_EQ(read_file(root + "/a/same.txt"), "from a");
	EXPECT_EQ(read_file(root + "/b/same.txt"), "from b");
	EXPECT_EQ(entry_names(trashFolder), Names{});
	type_code type = 0;
	EXPECT_EQ(attribute(root + "/b/same.txt", "test:own", &type), std::string("b", 2));
	// Restoring removes the path record, while the file's own attribute and the date remain.
	EXPECT_EQ(attribute(root + "/b/same.txt", FSContext::kAttrOriginalPath, &type), "");
	EXPECT_EQ(attribute(root + "/b/same.txt", FSContext::kAttrTrashedDate, &type).size(),
	          sizeof(int32))
	    << "the trashed date stays";
}

TEST(FSRestoreTest, RestoringMakesTheMissingFoldersAndFindsPlacesInsideTrashedFolders)
{
	std::string root = fresh_folder(test_home::Path("restore-folders"));
	std::string trashFolder = trash_path(root);
	fresh_folder(trashFolder);

	// Its folders gone meanwhile: made anew on the way back.
	fresh_folder(root + "/deep/er/est");
	write_file(root + "/deep/er/est/file", "deep");
	fs::AnswerTable table;
	EXPECT_EQ(trash({root + "/deep/er/est/file"}, table), 0);
	// Takes away deep, er and est together, so the restore has three levels to make before the
	// file can go back.
	std::filesystem::remove_all(root + "/deep");
	EXPECT_EQ(restore({trashFolder + "/file"}, table), 0);
	EXPECT_EQ(read_file(root + "/deep/er/est/file"), "deep");

	// An entry inside a trashed folder, restored alone, goes to its place
	// below the folder's: the folder's path is made again.
	fresh_folder(root + "/box/inner");
	write_file(root + "/box/inner/thing", "thing");
	// Just box is handed to the Trash. The place of the entry restored below is box's original
	// path plus what follows box inside the Trash: root/box and inner/thing give
	// root/box/inner/thing.
	EXPECT_EQ(trash({root + "/box"}, table), 0);
	EXPECT_FALSE(path_exists(root + "/box"));
	EXPECT_EQ(restore({trashFolder + "/box/inner/thing"}, table), 0);
	EXPECT_EQ(read_file(root + "/box/inner/thing"), "thing");
	EXPECT_TRUE(path_exists(trashFolder + "/box/inner")) << "the rest stays in the Trash";

	// An occupied place: asked, and a unique name given.
	write_file(root + "/taken", "trashed");
	EXPECT_EQ(trash({root + "/taken"}, table), 0);
	// Written after the trashing, so the original place is taken by the time the restore looks at
	// it.
	write_file(root + "/taken", "newcomer");
	table.AnswerInteraction(FSContext::kOriginalNameOccupied, {{FSContext::kMakeUniqueName}});
	EXPECT_EQ(restore({trashFolder + "/taken"}, table), 0);
	EXPECT_EQ(read_file(root + "/taken"), "newcomer");
	EXPECT_EQ(read_file(root + "/taken 2"), "trashed");

	// Declined, the entry stays in the Trash with its record.
	write_file(root + "/kept", "trashed");
	EXPECT_EQ(trash({root + "/kept"}, table), 0);
	write_file(root + "/kept", "newcomer");
	table.AnswerInteraction(FSContext::kOriginalNameOccupied, {{FSContext::kIgnore}});
	// The result is 0 for a declined entry too, so it cannot tell "restored" from "left"; the file
	// contents and the record below do.
	EXPECT_EQ(restore({trashFolder + "/kept"}, table), 0);
	EXPECT_EQ(read_file(root + "/kept"), "newcomer");
	type_code type = 0;
	EXPECT_EQ(attribute(trashFolder + "/kept", FSContext::kAttrOriginalPath, &type),
	          root + "/kept" + std::string(1, '\0'));
}

TEST(FSRestoreTest, RecordedPlacesThatAreNotPlainPathsOnTheVolumeAreRefused)
{
	std::string root = fresh_folder(test_home::Path("restore-refused"));
	std::string trashFolder = trash_path(root);
	fresh_folder(trashFolder);
	fresh_folder(root + "/real");
	std::string elsewhere = fresh_folder(test_home::Path("restore-elsewhere"));
	// The link leads to a real folder, so following it would succeed and leave x in elsewhere.
	symlink(elsewhere.c_str(), (root + "/link").c_str());
	write_file(root + "/plain-file", "a file, not a folder");

	struct Case
	{
		const char* name;
		std::string recorded;  // the attribute's bytes, NUL included where given
		// Checked after the restore to show that nothing was created; empty where the case has no
		// such path to look for.
		std::string neverMade; // what a followed record would have made
	};
	// The NUL is appended to a std::string because a plain literal would be cut at it. In "dot
	// dot", real/.. leads back to root, so a followed record would make root/escaped; the text
	// begins with root all the same, and a check of the prefix alone would let it through.
	std::vector<Case> cases = {
	    {"relative", std::string("real/x") + '\0', root + "/real/x"},
	    {"dot dot", root + "/real/../escaped/x" + '\0', root + "/escaped"},
	    {"dot", root + "/./real/x" + '\0', root + "/real/x"},
	    {"empty component", root + "//real/x" + '\0', root + "/real/x"},
	    {"empty", std::string(1, '\0'), ""},
	    {"the root", std::string("/") + '\0', ""},
	    {"devices", std::string("/dev/orchard-restore-x") + '\0', "/dev/orchard-restore-x"},
	    {"through a link", root + "/link/x" + '\0', elsewhere + "/x"},
	    {"through a file", root + "/plain-file/x" + '\0', ""},
	    {"inside the Trash", trashFolder + "/nested/x" + '\0', trashFolder + "/nested"},
	    {"too long, no NUL", root + "/" + std::string(2000, 'n'), ""},
	};
	if (!other_device().empty())
		cases.push_back({"another volume", other_device() + "/restore-x" + '\0',
		                 other_device() + "/restore-x"});

	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::string inTrash = trashFolder + "/x";
		write_file(inTrash, "trashed");
		write_attribute(inTrash, FSContext::kAttrOriginalPath, Y_STRING_TYPE, test.recorded);
		// A new table for each case, so the error count of 1 below belongs to this record alone.
		fs::AnswerTable table;
		std::vector<std::string> details;
		// A refusal is reported through the error handler and not through the result, which stays
		// 0.
		EXPECT_EQ(restore({inTrash}, table, &details), 0);
		EXPECT_EQ(read_file(inTrash), "trashed") << "it stays in the Trash";
		type_code type = 0;
		EXPECT_EQ(attribute(inTrash, FSContext::kAttrOriginalPath, &type), test.recorded)
		    << "with its record";
		if (!test.neverMade.empty()) {
			EXPECT_FALSE(path_exists(test.neverMade));
		}
		// Told, in words, once.
		EXPECT_EQ(table.CountErrors(Y_BAD_VALUE), 1);
		ASSERT_EQ(details.size(), 1u);
		EXPECT_NE(details[0], "");
		YPath path;
		YEntry entry(inTrash.c_str());
		// GetOriginalPath refuses the same record when asked directly, outside a restore.
		EXPECT_NE(FSContext::GetOriginalPath(entry, path), Y_OK);
		// The next case writes its own x, so this one, with its record, is cleared away first.
		std::filesystem::remove(inTrash);
	}

	// The same entry with a plain record goes back.
	write_file(trashFolder + "/x", "trashed");
	write_attribute(trashFolder + "/x", FSContext::kAttrOriginalPath, Y_STRING_TYPE,
	                root + "/real/x" + '\0');
	YPath path;
	YEntry entry((trashFolder + "/x").c_str());
	EXPECT_EQ(FSContext::GetOriginalPath(entry, path), Y_OK);
	// The path comes back without the record's closing NUL.
	EXPECT_STREQ(path.Path(), (root + "/real/x").c_str());
	fs::AnswerTable table;
	EXPECT_EQ(restore({trashFolder + "/x"}, table), 0);
	EXPECT_EQ(read_file(root + "/real/x"), "trashed");
}
