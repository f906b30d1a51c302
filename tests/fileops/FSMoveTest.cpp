// Moving real trees in a temporary home: renamed within the volume (name
// clashes answered, folders merged, impossible targets refused), into the
// Trash, and across devices as a copy that removes only what it copied.
#include "FileOpsTestSupport.h"
#include "MountNamespace.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace fileops_test;
using fs::FSContext;

namespace {

typedef std::vector<std::string> Names;

// Runs one whole move synchronously and returns its result. The context is created with new and
// not deleted here, because it goes away when its operation ends, so nothing may touch it after
// MoveTo returns. The list, iterator and folder are locals that MoveTo uses during the call.
int32 move_into(const std::vector<std::string>& sources, const std::string& target,
                fs::AnswerTable& table, Outcome* outcome = nullptr,
                std::function<void(RecordingContext&)> onCheck = nullptr)
{
	// Stands in when the caller wants no record, so the context has an Outcome to write to either
	// way. It is declared before the context and outlives the move.
	Outcome local;
	fs::EntryList list(refs_of(sources));
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	YDirectory folder = directory(target);
	auto* context = new RecordingContext(table, outcome != nullptr ? *outcome : local);
	// Has to be set before MoveTo, which does all its work before it returns. An empty function
	// means no hook.
	context->onCheck = std::move(onCheck);
	return context->MoveTo(iterator, folder);
}

} // namespace

TEST(FSMoveTest, WithinAVolumeEntriesAreRenamedAndClashesAnswered)
{
	std::string root = fresh_folder(test_home::Path("move-same"));
	std::string target = fresh_folder(root + "/target");
	fresh_folder(root + "/src/folder/inner");
	write_file(root + "/src/file", "file");
	write_file(root + "/src/folder/inner/deep", "deep");
	// The explicit length of 4 takes in the terminating null byte, so the attribute is stored as a
	// complete C string.
	write_attribute(root + "/src/file", "test:kept", Y_STRING_TYPE, std::string("yes", 4));
	struct stat before;
	// A rename within one file system keeps the inode number, while a copy gets a new one. The
	// number is therefore noted now, while the file is still at its source.
	ASSERT_EQ(lstat((root + "/src/file").c_str(), &before), 0);

	fs::AnswerTable table;
	Outcome outcome;
	EXPECT_EQ(move_into({root + "/src/file", root + "/src/folder"}, target, table, &outcome), 0);
	EXPECT_EQ(entry_names(root + "/src"), Names{});
	EXPECT_EQ(entry_names(target), (Names{"file", "folder"}));
	EXPECT_EQ(read_file(target + "/folder/inner/deep"), "deep");
	struct stat after;
	ASSERT_EQ(lstat((target + "/file").c_str(), &after), 0);
	EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
	// The two sources hold four entries in all (file, folder, inner, deep), but a folder is
	// renamed in one step with its contents, so only the two sources count as done.
	EXPECT_EQ(outcome.doneItems, 2);
	EXPECT_TRUE(table.Questions().empty());

	// Into its own folder under its own name: nothing to do, nothing asked.
	EXPECT_EQ(move_into({target + "/file"}, target, table), 0);
	EXPECT_EQ(read_file(target + "/file"), "file");
	EXPECT_TRUE(table.Questions().empty());

	// Folders of one name merged: the source folder goes once it is empty.
	fresh_folder(root + "/src/folder");
	// The source folder holds only "new" and the target's folder only "inner". A merge leaves both
	// names, whereas a replacement would leave "new" alone.
	write_file(root + "/src/folder/new", "new");
	table.AnswerInteraction(FSContext::kDirectoryExists, {{FSContext::kEnterBoth}});
	EXPECT_EQ(move_into({root + "/src/folder"}, target, table), 0);
	EXPECT_EQ(entry_names(target + "/folder"), (Names{"inner", "new"}));
	EXPECT_FALSE(path_exists(root + "/src/folder"));

	// A file replaced; a file renamed to a unique name.
	write_file(root + "/src/file", "newer");
	table.Clear();
	table.AnswerInteraction(FSContext::kEntryExists, {{FSContext::kReplace}});
	EXPECT_EQ(move_into({root + "/src/file"}, target, table), 0);
	EXPECT_EQ(read_file(target + "/file"), "newer");
	write_file(root + "/src/file", "third");
	// The target's "file" is now the one holding "newer". The unique name has to leave it
	// untouched and put the third file beside it as "file 2".
	table.AnswerInteraction(FSContext::kEntryExists, {{FSContext::kMakeUniqueName}});
	EXPECT_EQ(move_into({root + "/src/file"}, target, table), 0);
	EXPECT_EQ(read_file(target + "/file"), "newer");
	EXPECT_EQ(read_file(target + "/file 2"), "third");
}

TEST(FSMoveTest, WhatHoldsTheSourceIsNeverReplacedAndAFolderNeverMovedIntoItself)
{
	std::string root = fresh_folder(test_home::Path("move-guard"));
	// x/x into the folder of x: the clash is with the folder that holds the
	// source.
	fresh_folder(root + "/x/x");
	write_file(root + "/x/x/precious", "keep");
	fs::AnswerTable table;
	// Replace is scripted although it must not be offered here. If the move offered it, the folder
	// x would be replaced while the source x/x is still inside it, and "precious" would be lost.
	table.AnswerInteraction(FSContext::kDirectoryExists, {{FSContext::kReplace}});
	EXPECT_EQ(move_into({root + "/x/x"}, root, table), FSContext::kCancel)
	    << "replace is not among the answers, so the scripted one ends the move";
	EXPECT_EQ(read_file(root + "/x/x/precious"), "keep");
	std::vector<fs::AnswerTable::Question> questions = table.Questions();
	ASSERT_EQ(questions.size(), 1u);
	// The table marks a question as refused when the scripted answer is not among the allowed
	// ones, which is what turns the result into kCancel.
	EXPECT_TRUE(questions[0].refused);
	EXPECT_EQ(
	    std::count(questions[0].allowed.begin(), questions[0].allowed.end(), FSContext::kReplace),
	    0);
	// Sending the target to the Trash would carry the source along with it, so this answer has to
	// be absent for the same reason as replace.
	EXPECT_EQ(std::count(questions[0].allowed.begin(), questions[0].allowed.end(),
	                     FSContext::kMoveTargetToTrash),
	          0);

	// A folder into its own subfolder, or onto itself.
	for (const std::string& into : {root + "/x/x", root + "/x"}) {
		SCOPED_TRACE(into);
		// Without this, questions from the earlier moves would still be counted, and the second
		// pass would find two kIntoItself questions instead of one.
		table.Clear();
		// No answer is scripted for kIntoItself. The entry is left where it is and the move as a
		// whole still returns 0.
		EXPECT_EQ(move_into({root + "/x"}, into, table), 0);
		EXPECT_EQ(table.CountAsked(FSContext::kIntoItself), 1);
		EXPECT_EQ(read_file(root + "/x/x/precious"), "keep");
	}
}

TEST(FSMoveTest, IntoTheTrashItIsTheTrashOperation)
{
	std::string root = fresh_folder(test_home::Path("move-trash"));
	write_file(root + "/thrown", "away");
	node_ref trashRef;
	YEntry rootEntry(root.c_str());
	node_ref rootRef;
	ASSERT_EQ(rootEntry.GetNodeRef(&rootRef), Y_OK);
	// The Trash is looked up by device, so the device of the folder holding the file is passed
	// rather than a fixed path.
	ASSERT_EQ(FSContext::GetSpecialDir(trashRef, rootRef.device, Y_TRASH_DIRECTORY,
	                                   FSContext::sTrashDirList),
	          Y_OK);
	YDirectory trash(&trashRef);
	YEntry trashEntry;
	YPath trashPath;
	ASSERT_EQ(trash.GetEntry(&trashEntry), Y_OK);
	ASSERT_EQ(trashEntry.GetPath(&trashPath), Y_OK);
	// A "thrown" left in the Trash would take the name and the new one would land elsewhere.
	// Removing a name that does not exist is no error for this call.
	std::filesystem::remove(std::string(trashPath.Path()) + "/thrown");

	fs::AnswerTable table;
	// The target is given as an ordinary folder path. The move has to recognise it as the Trash
	// and record where the file came from, which a plain rename would not do.
	EXPECT_EQ(move_into({root + "/thrown"}, trashPath.Path(), table), 0);
	std::string trashed = std::string(trashPath.Path()) + "/thrown";
	ASSERT_TRUE(path_exists(trashed));
	YNode node(trashed.c_str());
	char original[1024] = {};
	// The recorded size includes the null terminator. With a root of 10 bytes, "/thrown" adds 7
	// and the terminator 1, so 18 bytes are expected.
	EXPECT_EQ(
	    node.ReadAttr(FSContext::kAttrOriginalPath, Y_STRING_TYPE, 0, original, sizeof(original)),
	    static_cast<ssize_t>(root.size() + strlen("/thrown") + 1));
	EXPECT_EQ(std::string(original), root + "/thrown");
	std::filesystem::remove(trashed);
}

// Two devices: the copy across them removes each source entry once its own
// copy is complete, and leaves what failed (and the folders holding it).
TEST(FSMoveTest, AcrossDevicesOnlyWhatWasCopiedIsRemoved)
{
	REQUIRE_OTHER_DEVICE();
	struct Case
	{
		const char* name;
		bool fillTarget; // the big file fails when the small device is full
	};
	const Case cases[] = {{"skipped half way", false}, {"device full half way", true}};
	constexpr int64 kBig = 4 * 1024 * 1024;
	std::string reference = test_home::Path("move-reference");
	// Kept outside the source tree, so it is still there to compare with after the move has
	// removed or left the files in src.
	write_pattern_file(reference, kBig, 7);
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// Passes over this case alone. Skipping the whole test would hide that the first case has
		// already run.
		if (test.fillTarget && small_device().empty()) {
			GTEST_LOG_(INFO) << "no small device: only a process that may mount can make one";
			continue;
		}
		std::string root = fresh_folder(test_home::Path("move-across"));
		std::string src = root + "/src";
		fresh_folder(src + "/sub/deeper");
		write_file(src + "/a.txt", "alpha");
		write_file(src + "/sub/b.txt", "beta");
		write_file(src + "/sub/deeper/c.txt", "gamma");
		std::filesystem::copy_file(reference, src + "/sub/big");
		// The link's text is relative, and it is checked at the target as text, which shows that
		// the link itself was moved and not the file it points to.
		symlink("a.txt", (src + "/link").c_str());

		std::string target =
		    fresh_folder((test.fillTarget ? small_device() : other_device()) + "/move-across");
		fs::AnswerTable table;
		table.AnswerInteraction(FSContext::kCannotMoveAcrossVolumes,
		                        {{FSContext::kCopyInsteadAndDelete}});
		// Answers what to do with the half-written copy. Deleting it is why "big" must be missing
		// at the target in both cases.
		table.AnswerInteraction(FSContext::kFileIncomplete, {{FSContext::kDelete}});
		std::function<void(RecordingContext&)> onCheck;
		if (test.fillTarget) {
			// Room for all but the big file, which fails when writing.
			write_pattern_file(target + "/filler", kSmallSize - kBig / 2);
			// The filler leaves at most 2 MiB for a file of 4 MiB. Both warnings about space are
			// ignored so that copying starts anyway. The write then fails with Y_DEVICE_FULL, and
			// skipping the entry lets the small files go on.
			table.AnswerInteraction(FSContext::kNoSpaceForFile, {{FSContext::kIgnore}});
			table.AnswerInteraction(FSContext::kNoSpace, {{FSContext::kIgnore}});
			table.AnswerError(Y_DEVICE_FULL, {{FSContext::kSkipEntry}});
		} else {
			// The user skips the big file half way through, as from the
			// progress window.
			onCheck = [](RecordingContext& self) {
				fs::EntryRef* current = self.CurrentEntry();
				// The null test comes first because there may be no current entry. The last
				// condition holds from 2097152 copied bytes on, so the skip arrives when part of
				// the file has already been written.
				if (current != nullptr && strcmp(current->name, "big") == 0 &&
				    self.Info().mCurrentFileProgress * 2 >= kBig)
					self.Request(FSContext::kSkipEntry);
			};
		}
		// A skipped entry does not make the operation fail, so the result is 0 although "big" was
		// not moved.
		EXPECT_EQ(move_into({src}, target, table, nullptr, onCheck), 0);

		// The failed file is still at its source, whole, and the folders
		// that hold it; everything else was moved.
		EXPECT_TRUE(same_contents(src + "/sub/big", reference));
		EXPECT_EQ(entry_names(src), Names{"sub"});
		// "deeper" is gone because everything in it was moved, while "sub" stays only because it
		// still holds "big".
		EXPECT_EQ(entry_names(src + "/sub"), Names{"big"});
		EXPECT_FALSE(path_exists(target + "/src/sub/big"));
		EXPECT_EQ(read_file(target + "/src/a.txt"), "alpha");
		EXPECT_EQ(read_file(target + "/src/sub/b.txt"), "beta");
		EXPECT_EQ(read_file(target + "/src/sub/deeper/c.txt"), "gamma");
		// readlink writes no terminator. The zeroed buffer supplies it, so the five bytes of
		// "a.txt" can be compared as a C string.
		char contents[64] = {};
		EXPECT_GT(readlink((target + "/src/link").c_str(), contents, sizeof(contents)), 0);
		EXPECT_STREQ(contents, "a.txt");
		// The target lies on another device, outside the test's home folder, and is removed here
		// together with any filler.
		std::filesystem::remove_all(target);
	}
}

TEST(FSMoveTest, CopyInsteadKeepsTheSourceAndCopyAndTrashTrashesIt)
{
	REQUIRE_OTHER_DEVICE();
	struct Case
	{
		int32 answer;
		bool sourceLeft;
	};
	for (const Case& test :
	     {Case{FSContext::kCopyInstead, true}, Case{FSContext::kCopyInsteadAndTrash, false}}) {
		SCOPED_TRACE(test.answer);
		std::string root = fresh_folder(test_home::Path("move-copy"));
		// The answer's number is part of the name, so the file of one case cannot be taken for
		// that of the other.
		write_file(root + "/moved-" + std::to_string(test.answer), "data");
		std::string target = fresh_folder(other_device() + "/move-copy");
		fs::AnswerTable table;
		table.AnswerInteraction(FSContext::kCannotMoveAcrossVolumes, {{test.answer}});
		std::string name = "moved-" + std::to_string(test.answer);
		EXPECT_EQ(move_into({root + "/" + name}, target, table), 0);
		EXPECT_EQ(read_file(target + "/" + name), "data");
		// Both answers must produce the full copy checked above. They differ in whether the source
		// is still at its old path.
		EXPECT_EQ(path_exists(root + "/" + name), test.sourceLeft);
		std::filesystem::remove_all(target);
	}
}

TEST(FSMoveTest, AcrossDevicesAVolumeMountedInsideKeepsWhatItHolds)
{
	REQUIRE_OTHER_DEVICE();
	// Mounts are private to the tests only in their own mount namespace,
	// which is when the small device exists.
	if (small_device().empty())
		GTEST_SKIP() << "no mount namespace of the tests' own: only root may make one";
	std::string root = fresh_folder(test_home::Path("move-mounted"));
	fresh_folder(root + "/src/mounted");
	write_file(root + "/src/own", "moves");
	// The order matters: the folder must exist before it can be mounted on, and "kept" must be
	// written afterwards, or it would lie hidden beneath the mount instead of inside it.
	ASSERT_TRUE(test_process::mount_tmpfs(root + "/src/mounted", 1024 * 1024));
	write_file(root + "/src/mounted/kept", "stays");

	std::string target = fresh_folder(other_device() + "/move-mounted");
	fs::AnswerTable table;
	table.AnswerInteraction(FSContext::kCannotMoveAcrossVolumes,
	                        {{FSContext::kCopyInsteadAndDelete}});
	// Leaving the mounted volume alone is not an error, so the move returns 0 and takes the rest
	// of the tree.
	EXPECT_EQ(move_into({root + "/src"}, target, table), 0);
	EXPECT_EQ(read_file(target + "/src/own"), "moves");
	EXPECT_FALSE(path_exists(root + "/src/own"));
	EXPECT_EQ(read_file(root + "/src/mounted/kept"), "stays");
	// Comes after the last read of "kept", which disappears from this path with the mount.
	// MNT_DETACH takes the mount out of the tree even if something still has it open.
	umount2((root + "/src/mounted").c_str(), MNT_DETACH);
	std::filesystem::remove_all(target);
}
