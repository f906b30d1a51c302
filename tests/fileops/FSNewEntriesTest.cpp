// New entries in real folders of a temporary home: new folders, duplicates
// and links under unique names (never 256 bytes or more, never cut inside a
// character), relative link contents; and the delete operation, which asks
// first when told to and never goes into a volume mounted inside a folder.
#include "FileOpsTestSupport.h"
#include "MountNamespace.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "services/Attributes.h"

#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops_test;
using fs::FSContext;

namespace {

typedef std::vector<std::string> Names;

// A failed lookup is recorded but does not stop the caller, since the fatal assertions of the test
// library cannot be used in a function that returns a value.
node_ref node_of(const std::string& path)
{
	YEntry entry(path.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK) << path;
	return node;
}

std::string link_contents(const std::string& path)
{
	// readlink adds no terminator, so the string is built from the returned length. Failure gives
	// an empty string, which matches none of the expected contents, so a missing link or a plain
	// file shows up as a mismatch.
	char contents[4096];
	ssize_t length = readlink(path.c_str(), contents, sizeof(contents));
	return length < 0 ? std::string() : std::string(contents, static_cast<size_t>(length));
}

// Runs an operation on a fresh context over the entries; its result.
int32 run(const std::vector<std::string>& paths, fs::AnswerTable& table,
          const std::function<int32(FSContext&, fs::EntryIterator&)>& operation,
          Outcome* outcome = nullptr)
{
	Outcome local;
	fs::EntryList list(refs_of(paths));
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	// The context is made with new and goes away when the operation ends, so it is not deleted
	// here. The list and the iterator stay alive because the operation finishes before this
	// returns.
	return operation(*new RecordingContext(table, outcome != nullptr ? *outcome : local), iterator);
}

int32 duplicate(const std::string& path, fs::AnswerTable& table)
{
	return run({path}, table,
	           [](FSContext& context, fs::EntryIterator& it) { return context.Duplicate(it); });
}

int32 link_into(const std::string& path, const std::string& target, bool relative,
                fs::AnswerTable& table)
{
	// Capturing by reference is enough, because run calls the operation before it returns. The
	// folder object lives inside the operation for the length of the call.
	return run({path}, table, [&](FSContext& context, fs::EntryIterator& it) {
		YDirectory folder = directory(target);
		return context.CreateLinkTo(it, folder, relative);
	});
}

// Whether every multi-byte sequence in the text is whole.
bool whole_characters(const std::string& text)
{
	for (size_t index = 0; index < text.size();) {
		unsigned char lead = static_cast<unsigned char>(text[index]);
		// The length follows from the lead byte, tested from the highest range down because 0xF0
		// also passes the lower tests. 0xC3 gives 2. A continuation byte such as 0xA9 cannot start
		// a character and gives 0.
		size_t length = lead < 0x80    ? 1
		                : lead >= 0xF0 ? 4
		                : lead >= 0xE0 ? 3
		                : lead >= 0xC0 ? 2
		                               : 0;
		// Has to come before the bytes that follow are read. A lone 0xC3 at the end claims two
		// bytes where one is left, and is refused. A length of 0 would otherwise keep the loop on
		// the same byte for ever.
		if (length == 0 || index + length > text.size())
			return false;
		for (size_t next = 1; next < length; next++) {
			// Continuation bytes have 10 as their top bits: 0xA9 masked with 0xC0 gives 0x80 and
			// passes, while the letter "x" gives 0x40 and fails.
			if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
				return false;
		}
		index += length;
	}
	return true;
}

} // namespace

TEST(FSNewEntriesTest, NewFoldersTakeAFreeNameOrFailOnAGivenOne)
{
	std::string root = fresh_folder(test_home::Path("new-folders"));
	node_ref folder = node_of(root);
	// Each pass leaves its folder behind, so the names depend on this order. The first takes the
	// plain name and numbering begins at 2.
	for (const char* expected : {"New Folder", "New Folder 2", "New Folder 3"}) {
		entry_ref ref;
		node_ref node;
		// A null name asks for a free one, which the caller learns from the ref.
		ASSERT_EQ(FSContext::CreateNewFolder(folder, nullptr, &ref, &node), Y_OK);
		EXPECT_STREQ(ref.name, expected);
		EXPECT_EQ(node, node_of(root + "/" + expected));
	}
	// A name given is taken as it is, or the call fails.
	EXPECT_EQ(FSContext::CreateNewFolder(folder, "Given", nullptr, nullptr), Y_OK);
	EXPECT_TRUE(std::filesystem::is_directory(root + "/Given"));
	// The same name that was free a moment ago now fails instead of being numbered. Null for both
	// results means that the caller does not want them.
	EXPECT_EQ(FSContext::CreateNewFolder(folder, "Given", nullptr, nullptr), Y_FILE_EXISTS);
	for (const char* bad : {"a/b", "..", ""})
		EXPECT_EQ(FSContext::CreateNewFolder(folder, bad, nullptr, nullptr), Y_BAD_VALUE) << bad;
	// Also shows that the refused calls left nothing behind.
	EXPECT_EQ(entry_names(root), (Names{"Given", "New Folder", "New Folder 2", "New Folder 3"}));
}

TEST(FSNewEntriesTest, DuplicatesTakeUniqueNamesUnder256Bytes)
{
	std::string root = fresh_folder(test_home::Path("duplicates"));
	write_file(root + "/A", "a");
	write_attribute(root + "/A", "test:kept", Y_STRING_TYPE, std::string("yes", 4));
	// Written so that its absence from the copy means something. The copy is checked at the end to
	// have the other attribute but not this one.
	write_attribute(root + "/A", YPrivate::kAttrPoseInfo, Y_RAW_TYPE, std::string(16, 'p'));
	fresh_folder(root + "/Folder/inner");
	write_file(root + "/Folder/inner/file", "inside");
	// A name that already ends in a number. The number is kept as part of the name, giving "N 3
	// copy" and not "N 4".
	write_file(root + "/N 3", "n");
	// 127 two-byte characters and one byte: 255 bytes, the most a name has.
	std::string wide;
	for (int index = 0; index < 127; index++)
		wide += "\xC3\xA9";
	wide += "x";
	write_file(root + "/" + wide, "wide");

	fs::AnswerTable table;
	struct Case
	{
		std::string source;
		std::string expected; // "" for the long name, checked below
	};
	// The cases build on each other. The first two create "A copy" and "A copy 2", so duplicating
	// "A copy" has to move on to "A copy 3" instead of giving "A copy copy".
	const Case cases[] = {
	    {"A", "A copy"},     {"A", "A copy 2"},         {"A copy", "A copy 3"},
	    {"N 3", "N 3 copy"}, {"Folder", "Folder copy"}, {wide, ""},
	    {wide, ""},
	};
	std::vector<std::string> wideCopies;
	for (const Case& test : cases) {
		// Shortened because of the long name. Sixteen bytes are eight whole two-byte characters,
		// so the trace text is not cut inside one.
		SCOPED_TRACE(test.source.substr(0, 16));
		Names before = entry_names(root);
		EXPECT_EQ(duplicate(root + "/" + test.source, table), 0);
		Names after = entry_names(root);
		Names added;
		// set_difference needs both lists sorted in the same order, so this relies on entry_names
		// returning sorted names.
		std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
		                    std::back_inserter(added));
		ASSERT_EQ(added.size(), 1u);
		if (!test.expected.empty()) {
			EXPECT_EQ(added[0], test.expected);
		} else {
			// Adding " copy" to 255 bytes would give 260, so the name has to be shortened first.
			// Dropping the final "x" and two characters leaves 250 bytes, and the suffix brings it
			// to 255. Cutting at a fixed byte could split a character, which the next check
			// catches.
			EXPECT_LT(added[0].size(), 256u);
			EXPECT_TRUE(whole_characters(added[0]));
			wideCopies.push_back(added[0]);
		}
		if (test.source == "Folder")
			EXPECT_EQ(read_file(root + "/" + added[0] + "/inner/file"), "inside");
		else
			EXPECT_TRUE(same_contents(root + "/" + test.source, root + "/" + added[0]));
	}
	EXPECT_TRUE(table.Questions().empty());
	ASSERT_EQ(wideCopies.size(), 2u);
	// The size is tested first, because the subtraction would wrap around for a shorter name. The
	// suffix must survive whole: it is the original name that gets shortened.
	EXPECT_TRUE(wideCopies[0].size() > 5 &&
	            wideCopies[0].compare(wideCopies[0].size() - 5, 5, " copy") == 0)
	    << wideCopies[0];
	EXPECT_TRUE(wideCopies[1].size() > 7 &&
	            wideCopies[1].compare(wideCopies[1].size() - 7, 7, " copy 2") == 0)
	    << wideCopies[1];

	// A duplicate keeps its attributes but not its original's position.
	YNode copy((root + "/A copy").c_str());
	attr_info info;
	EXPECT_EQ(copy.GetAttrInfo("test:kept", &info), Y_OK);
	EXPECT_NE(copy.GetAttrInfo(YPrivate::kAttrPoseInfo, &info), Y_OK);
}

TEST(FSNewEntriesTest, LinksTakeUniqueNamesBesideTheirSourceAndRelativeContents)
{
	std::string root = fresh_folder(test_home::Path("links"));
	fresh_folder(root + "/a/b");
	fresh_folder(root + "/a/c");
	fresh_folder(root + "/x/y/z");
	fresh_folder(root + "/a/bc");
	write_file(root + "/a/b/f", "target");
	struct Case
	{
		std::string into;
		bool relative;
		std::string name;
		std::string contents;
	};
	// Relative contents start from the folder that holds the link. From /x/y/z it takes three
	// steps up to reach root. /a/bc shares only /a with /a/b, so paths must be compared by whole
	// components and not by text. The last three cases run beside the source, where "f" is taken,
	// and each leaves a link that pushes the next to a higher number.
	const Case cases[] = {
	    {root + "/a/c", true, "f", "../b/f"},
	    {root + "/x/y/z", true, "f", "../../../a/b/f"},
	    {root + "/a/bc", true, "f", "../b/f"},
	    {root + "/a", true, "f", "b/f"},
	    {root + "/a/b", true, "f link", "f"},
	    {root + "/a/b", true, "f link 2", "f"},
	    {root + "/a/b", false, "f link 3", root + "/a/b/f"},
	};
	fs::AnswerTable table;
	for (const Case& test : cases) {
		SCOPED_TRACE(test.into + " " + test.name);
		EXPECT_EQ(link_into(root + "/a/b/f", test.into, test.relative, table), 0);
		std::string link = test.into + "/" + test.name;
		EXPECT_EQ(link_contents(link), test.contents);
		// Reading goes through the link, so contents that look right but lead to the wrong place
		// from that folder would fail here.
		EXPECT_EQ(read_file(link), "target") << "it leads to the source";
	}
	EXPECT_TRUE(table.Questions().empty());

	// An existing name in the target is a question; a unique name answers it.
	table.AnswerInteraction(FSContext::kLinkExists, {{FSContext::kMakeUniqueName}});
	// The first case left a link named "f" in this folder. Beside its own source a link gets a new
	// name without a question, but a clash in another folder is put to the user.
	EXPECT_EQ(link_into(root + "/a/b/f", root + "/a/c", true, table), 0);
	EXPECT_EQ(table.CountAsked(FSContext::kLinkExists), 1);
	EXPECT_EQ(link_contents(root + "/a/c/f 2"), "../b/f");
}

TEST(FSNewEntriesTest, DeletingAsksFirstWhenToldAndTakesTheWholeTree)
{
	std::string root = fresh_folder(test_home::Path("delete"));
	// Makes the tree anew for the rounds that follow one in which it was taken away.
	auto build = [&root] {
		fresh_folder(root + "/tree/nested/deeper");
		write_file(root + "/tree/nested/deeper/file", "deep");
		write_file(root + "/tree/top", "top");
		write_file(root + "/single", "single");
	};
	auto remove = [&](bool askFirst, fs::AnswerTable& table, Outcome* outcome) {
		return run(
		    {root + "/tree", root + "/single"}, table,
		    [askFirst](FSContext& context, fs::EntryIterator& it) {
			    return context.Remove(it, askFirst);
		    },
		    outcome);
	};

	build();
	fs::AnswerTable table;
	Outcome outcome;
	EXPECT_EQ(remove(false, table, &outcome), 0);
	EXPECT_EQ(entry_names(root), Names{});
	// These come in the order in which the entries were given, unlike the sorted names from
	// entry_names.
	EXPECT_EQ(outcome.aboutToDelete, (Names{"tree", "single"})) << "only the top-level entries";
	// Unlike the notices before deleting, this counts the whole tree: tree, nested, deeper, file,
	// top and single.
	EXPECT_EQ(outcome.doneItems, 6);

	// Declined: nothing goes.
	build();
	table.AnswerInteraction(FSContext::kConfirmDelete, {{FSContext::kCancel}});
	EXPECT_EQ(remove(true, table, nullptr), FSContext::kCancel);
	EXPECT_EQ(entry_names(root), (Names{"single", "tree"}));

	// Confirmed.
	table.AnswerInteraction(FSContext::kConfirmDelete, {{FSContext::kDelete}});
	// No rebuild comes before this round, because the declined one left both entries in place.
	EXPECT_EQ(remove(true, table, nullptr), 0);
	EXPECT_EQ(entry_names(root), Names{});

	// Sent to the Trash instead, with their records.
	build();
	table.AnswerInteraction(FSContext::kConfirmDelete, {{FSContext::kMoveToTrash}});
	EXPECT_EQ(remove(true, table, nullptr), 0);
	EXPECT_EQ(entry_names(root), Names{});
	YDirectory trash;
	ASSERT_EQ(FSContext::GetSpecialDir(trash, node_of(root).device, Y_TRASH_DIRECTORY,
	                                   FSContext::sTrashDirList),
	          Y_OK);
	YEntry trashed;
	// Finding the file in the Trash shows that it was moved there. An empty root alone would look
	// the same after a real deletion.
	ASSERT_EQ(trash.FindEntry("single", &trashed), Y_OK);
	YPath original;
	EXPECT_EQ(FSContext::GetOriginalPath(trashed, original), Y_OK);
	EXPECT_STREQ(original.Path(), (root + "/single").c_str());
}

TEST(FSNewEntriesTest, DeletingAFolderNeverEntersAVolumeMountedInIt)
{
	// Mounts are private to the tests only in their own mount namespace,
	// which is when the small device exists.
	if (small_device().empty())
		GTEST_SKIP() << "no mount namespace of the tests' own: only root may make one";
	std::string root = fresh_folder(test_home::Path("delete-mount"));
	fresh_folder(root + "/tree/mounted");
	write_file(root + "/tree/file", "goes");
	// Mounted before "kept" and "folder" are made, so that both lie on the mounted volume and not
	// in the folder beneath it.
	ASSERT_TRUE(test_process::mount_tmpfs(root + "/tree/mounted", 1024 * 1024));
	write_file(root + "/tree/mounted/kept", "stays");
	fresh_folder(root + "/tree/mounted/folder");

	fs::AnswerTable table;
	// The tree cannot go completely while something is mounted in it, yet the operation still
	// returns 0 and removes what belongs to the outer volume.
	EXPECT_EQ(
	    run({root + "/tree"}, table,
	        [](FSContext& context, fs::EntryIterator& it) { return context.Remove(it, false); }),
	    0);
	EXPECT_EQ(read_file(root + "/tree/mounted/kept"), "stays");
	EXPECT_TRUE(std::filesystem::is_directory(root + "/tree/mounted/folder"));
	EXPECT_FALSE(path_exists(root + "/tree/file"));
	// Only after the checks, since the mounted contents vanish from this path with the mount.
	umount2((root + "/tree/mounted").c_str(), MNT_DETACH);
}

// Each asynchronous form runs its operation on a thread of its own, which
// owns the iterator, and the context goes when it ends.
TEST(FSNewEntriesTest, TheAsynchronousFormsRunOnThreadsOfTheirOwn)
{
	std::string root = fresh_folder(test_home::Path("async"));
	fresh_folder(root + "/into");
	// Takes the iterator as a pointer because the started thread keeps using it after the call has
	// returned, and becomes its owner.
	typedef std::function<int32(FSContext&, fs::EntryIterator*)> Start;
	struct Case
	{
		const char* name;
		Start start;
		std::string expected; // made by the operation
		std::string gone;     // taken by it
	};
	// Captured by reference in the cases below and assigned in the loop, so each operation gets
	// the folder as it was opened for that pass.
	YDirectory into;
	const std::string trashFolder = [&root] {
		node_ref node = node_of(root);
		YDirectory trash;
		YEntry entry;
		YPath path;
		EXPECT_EQ(FSContext::GetSpecialDir(trash, node.device, Y_TRASH_DIRECTORY,
		                                   FSContext::sTrashDirList),
		          Y_OK);
		trash.GetEntry(&entry);
		entry.GetPath(&path);
		return std::string(path.Path());
	}();
	// An empty path means that there is nothing to check: duplicating and linking take nothing
	// away, and deleting makes nothing.
	const Case cases[] = {
	    {"duplicate", [](FSContext& c, fs::EntryIterator* it) { return c.Duplicate(it, true); },
	     root + "/file copy", ""},
	    {"link",
	     [&into](FSContext& c, fs::EntryIterator* it) {
		     return c.CreateLinkTo(it, into, true, true);
	     },
	     root + "/into/file", ""},
	    {"move", [&into](FSContext& c, fs::EntryIterator* it) { return c.MoveTo(it, into, true); },
	     root + "/into/file", root + "/file"},
	    {"trash", [](FSContext& c, fs::EntryIterator* it) { return c.MoveToTrashAsync(it, true); },
	     trashFolder + "/file", root + "/file"},
	    {"delete", [](FSContext& c, fs::EntryIterator* it) { return c.Remove(it, false, true); },
	     "", root + "/file"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// The link case leaves into/file behind, which would make the move after it ask about a
		// clash. The folder is therefore made fresh, and opened only after that.
		into = directory(fresh_folder(root + "/into"));
		std::filesystem::remove(root + "/file copy");
		// A "file" already in the Trash would make the trashed one take a different name from the
		// one expected.
		std::filesystem::remove(trashFolder + "/file");
		write_file(root + "/file", "data");
		fs::EntryList list(refs_of({root + "/file"}));
		fs::AnswerTable table;
		Outcome outcome;
		// Opened when the context goes away, which is the sign that the operation has ended.
		test_wait::Latch gone;
		auto* context = new RecordingContext(table, outcome, &gone);
		// The 0 says only that the operation was started, so its effects cannot be checked yet.
		EXPECT_EQ(test.start(*context, new fs::EntryList::STLEntryIterator(list.Entries())), 0);
		// The thread works with the table, the outcome and the list, which are locals of this
		// pass. Waiting here keeps them alive until it has finished, and the files are looked at
		// only afterwards.
		ASSERT_TRUE(gone.Wait());
		if (!test.expected.empty()) {
			EXPECT_EQ(read_file(test.expected), "data");
		}
		if (!test.gone.empty()) {
			EXPECT_FALSE(path_exists(test.gone));
		}
		EXPECT_TRUE(table.Questions().empty());
	}

	// Restored the same way, from the Trash.
	write_file(root + "/file", "data");
	fs::AnswerTable table;
	// Trashed synchronously, so the file is already in the Trash when its ref is taken below. The
	// last pass cleared the name there, so it is still called "file". The operation also records
	// the original path that restoring depends on.
	EXPECT_EQ(run({root + "/file"}, table,
	              [](FSContext& c, fs::EntryIterator& it) { return c.MoveToTrash(it); }),
	          0);
	fs::EntryList list(refs_of({trashFolder + "/file"}));
	Outcome outcome;
	test_wait::Latch gone;
	auto* context = new RecordingContext(table, outcome, &gone);
	EXPECT_EQ(context->RestoreFromTrash(new fs::EntryList::STLEntryIterator(list.Entries()), true),
	          0);
	ASSERT_TRUE(gone.Wait());
	EXPECT_EQ(read_file(root + "/file"), "data");
}

// Across devices a relative link cannot be made; "copy link targets
// instead" copies that entry and every later one without asking again.
TEST(FSNewEntriesTest, CopyingLinkTargetsInsteadHoldsForTheRestOfTheOperation)
{
	REQUIRE_OTHER_DEVICE();
	std::string root = fresh_folder(test_home::Path("link-across"));
	write_file(root + "/one", "first");
	write_file(root + "/two", "second");
	std::string target = fresh_folder(other_device() + "/link-across");
	fs::AnswerTable table;
	// One scripted answer for two entries: the choice has to be remembered within the operation,
	// or the second entry would raise the question again and the count below would be 2.
	table.AnswerInteraction(FSContext::kCannotRelativeLink, {{FSContext::kCopyLinkTargets}});
	EXPECT_EQ(run({root + "/one", root + "/two"}, table,
	              [&target](FSContext& context, fs::EntryIterator& it) {
		              YDirectory folder = directory(target);
		              return context.CreateLinkTo(it, folder, true);
	              }),
	          0);
	EXPECT_EQ(table.CountAsked(FSContext::kCannotRelativeLink), 1);
	for (const char* name : {"one", "two"}) {
		struct stat st;
		// lstat looks at the entry itself. With stat, a link to the source would also be reported
		// as a regular file, and the check would prove nothing.
		ASSERT_EQ(lstat((target + "/" + name).c_str(), &st), 0) << name;
		EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is a copy, not a link";
	}
	EXPECT_EQ(read_file(target + "/two"), "second");

	// Answered with an absolute link, the link leads to the source.
	table.Clear();
	table.AnswerInteraction(FSContext::kCannotRelativeLink, {{FSContext::kCreateAbsoluteLink}});
	// The copy from the first part still has this name and would raise a question of its own.
	std::filesystem::remove(target + "/one");
	// A relative link is requested again, so the question comes up, and it is the answer that
	// turns the link into an absolute one.
	EXPECT_EQ(link_into(root + "/one", target, true, table), 0);
	EXPECT_EQ(link_contents(target + "/one"), root + "/one");
	std::filesystem::remove_all(target);
}
