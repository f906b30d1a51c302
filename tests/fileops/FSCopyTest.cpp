// Copying real trees in a temporary home, on one device and onto a memory
// file system, with the questions answered from a table: everything an entry
// carries arrives, and every answer to a name clash does on disk what it says.
#include "FileOpsTestSupport.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops_test;
using fs::FSContext;

namespace {

// Copies the entries into the folder with a fresh context; the result.
int32 copy_into(const std::vector<std::string>& sources, const std::string& target,
                fs::AnswerTable& table, Outcome* outcome = nullptr)
{
	// Gives the context an Outcome to record in when the caller passes none, so callers interested
	// only in the result need not supply one.
	Outcome local;
	std::vector<entry_ref> refs;
	for (const std::string& source : sources)
		refs.push_back(ref_of(source));
	// The iterator walks the list's own entries, so the list has to stay alive until CopyTo
	// returns.
	fs::EntryList list(refs);
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	YDirectory folder = directory(target);
	// There is no matching delete here: once an operation has run, a context is not its creator's
	// to delete. A new one per call also keeps a "don't ask again" answer from leaking into the
	// next copy.
	auto* context = new RecordingContext(table, outcome != nullptr ? *outcome : local);
	return context->CopyTo(iterator, folder);
}

timespec at(time_t seconds, long nanoseconds)
{
	return timespec{seconds, nanoseconds};
}

// Times that reading does not change: the access time lies ahead.
void stamp(const std::string& path, int index)
{
	// Times differ per index, so times swapped between two entries show up as a difference. Index
	// 3 gives a modification time of 1262307000 s and 987657 ns; the odd 657 ns would be lost by a
	// copy that keeps only microseconds. An access time later than the modification and change
	// times is left alone by reads on a relatime mount.
	set_times(path, at(time(nullptr) + 86400 + index, 111111 * index),
	          at(1262304000 + index * 1000, 987654 + index));
}

// The tree every copy is measured by: the kinds of entries, names no copy
// may spoil, typed attributes (one too large for the file system, kept in
// the layer's store), modes, times, a sparse file and links in and out.
std::string build_fixture(const std::string& root, bool withVeryLarge)
{
	fresh_folder(root);
	// Lies beside src rather than in it, so it is not part of what is copied and a link to it
	// leads out of the tree.
	std::string outside = root + "/outside";
	std::string src = root + "/src";
	std::filesystem::create_directories(outside);
	write_file(outside + "/target.txt", "out there");
	for (const char* folder : {"/src", "/src/sub", "/src/sub/nested", "/src/readonly"})
		std::filesystem::create_directories(root + folder);

	write_file(src + "/empty", "");
	write_file(src + "/small.txt", "hello");
	// The length of 6 takes in the terminating zero after the five letters, so the attribute's
	// stored size includes it.
	write_attribute(src + "/small.txt", "test:string", Y_STRING_TYPE, std::string("words", 6));
	write_attribute(src + "/small.txt", "test:number", Y_INT32_TYPE,
	                std::string("\x01\x02\x03\x04", 4));
	std::string large(40000, 'L');
	// The pattern repeats only after 256 bytes, because 7 is odd: index 37 gives 259, which is
	// stored as 3. A block written at an offset that is not a multiple of 256 would therefore
	// change the contents.
	for (size_t index = 0; index < large.size(); index++)
		large[index] = static_cast<char>(index * 7);
	write_attribute(src + "/small.txt", "test:large", Y_RAW_TYPE, large);
	// An attribute that exists with no data must still arrive; it is not the same as a missing
	// one.
	write_attribute(src + "/small.txt", "test:empty", Y_RAW_TYPE, "");
	// 255 bytes is the longest name common Linux file systems take, so a copy that added even one
	// byte to it, say for a temporary name, would fail.
	write_file(src + "/" + std::string(255, 'n'), "a name of 255 bytes");
	// The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the name survives only if it is
	// handled as plain bytes.
	write_file(src + "/bad-\xff\xfe-utf8", "a name that is no UTF-8");
	write_file(src + "/exec.sh", "#!/bin/sh\n");
	chmod((src + "/exec.sh").c_str(), 0755);
	write_file(src + "/private", "mine");
	chmod((src + "/private").c_str(), 0600);
	// 3145745 bytes: the 17 extra ones leave a short last block whatever power-of-two buffer above
	// 16 bytes the copy uses.
	write_pattern_file(src + "/data.bin", 3 * 1024 * 1024 + 17);
	// Only root may give a file to another user, so this entry exists only then. The expected file
	// count in the tree test depends on the same condition.
	if (getuid() == 0) {
		write_file(src + "/owned", "someone else's");
		EXPECT_EQ(chown((src + "/owned").c_str(), 1234, 4321), 0);
	}

	// Sparse: data at 1 MiB and at the very end, holes around.
	int64 sparseSize = withVeryLarge ? (5ll << 30) : (64ll << 20);
	// The size is 5 GiB, beyond a 32-bit offset, when withVeryLarge is set, and 64 MiB otherwise.
	int fd = open((src + "/sparse.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
	pwrite(fd, "middle", 6, 1 << 20);
	// The five bytes end exactly at sparseSize, so this write is what sets the file's length.
	pwrite(fd, "tail!", 5, sparseSize - 5);
	close(fd);

	write_file(src + "/sub/inner", "inside");
	write_file(src + "/sub/nested/deeper.txt", "deeper");
	write_attribute(src + "/sub", "test:folder", Y_STRING_TYPE, std::string("of a folder", 12));
	// A link stores its text unresolved, so the targets need not exist: "broken" relies on that.
	// Relative texts are read from the folder the link lies in, here src/sub.
	symlink("inner", (src + "/sub/in-link").c_str());
	symlink("../small.txt", (src + "/sub/up-link").c_str());
	symlink((src + "/small.txt").c_str(), (src + "/sub/abs-link").c_str());
	symlink("nowhere", (src + "/sub/broken").c_str());
	// From src/sub this leads to root/outside. The same text in the copy would lead to
	// tree-copy/outside, which does not exist, so this link cannot simply be copied as it is.
	symlink("../../outside/target.txt", (src + "/sub/out-link").c_str());
	chmod((src + "/sub").c_str(), 0750);
	write_file(src + "/readonly/kept.txt", "kept");

	// Stamping starts once the contents exist, because creating an entry changes its folder's
	// modification time. The iterator's order is unspecified, so an entry's index may vary between
	// runs; that is harmless, as the copy is compared with the source and not with fixed times.
	int index = 0;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(src))
		stamp(entry.path().string(), ++index);
	stamp(src + "/sub/nested", ++index);
	stamp(src + "/sub", ++index);
	stamp(src + "/readonly", ++index);
	// Comes after kept.txt was written, since an ordinary user cannot create entries in a folder
	// of mode 0555. The copy faces the same order: giving its folder this mode before filling it
	// would make kept.txt fail.
	chmod((src + "/readonly").c_str(), 0555);
	stamp(src + "/readonly", ++index);
	// The iterator yields what lies below src but not src itself, so the root of the tree is
	// stamped separately.
	stamp(src, ++index);
	return src;
}

// The parameter is true for a copy onto the other device and false for one within the temporary
// home. The source lies in the home both times; only the target moves.
class TreeCopyTest : public testing::TestWithParam<bool>
{
};

// Copies the fixture in one call, then checks the result from three sides: the tree on disk, the
// questions the table was asked, and the counts the context recorded.
TEST_P(TreeCopyTest, EveryEntryArrivesWithAllItCarries)
{
	bool otherDevice = GetParam();
	if (otherDevice)
		REQUIRE_OTHER_DEVICE();
	std::string root = test_home::Root() + "/tree";
	std::string src = build_fixture(root, !otherDevice);
	std::string target =
	    fresh_folder((otherDevice ? other_device() : test_home::Root()) + "/tree-copy");

	fs::AnswerTable table;
	// A relative link across volumes is made relative all the same.
	table.AnswerInteraction(FSContext::kCannotRelativeLink, {{FSContext::kCopyLinkRaw}});
	Outcome outcome;
	EXPECT_EQ(copy_into({src}, target, table, &outcome), Y_OK);

	// Links out of the copied tree are made anew to the same entry; those
	// within it, absolute and broken ones stay as they are.
	std::vector<std::string> differences = compare_trees(
	    src, target + "/src", [](const std::string& name) { return name == "src/sub/out-link"; });
	EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
	// readlink writes no terminating zero. The zeroed buffer and the length of one less than its
	// size keep the text a valid string.
	char contents[256] = {};
	readlink((target + "/src/sub/up-link").c_str(), contents, sizeof(contents) - 1);
	EXPECT_STREQ(contents, "../small.txt");
	EXPECT_TRUE(
	    std::filesystem::equivalent(target + "/src/sub/out-link", root + "/outside/target.txt"));

	// Holes stay holes.
	struct stat sparse;
	ASSERT_EQ(stat((target + "/src/sparse.bin").c_str(), &sparse), 0);
	// st_blocks counts units of 512 bytes, so this is the space really used: under 8 MiB, although
	// the file's length is 64 MiB or 5 GiB. A copy that wrote the holes out as zeros would exceed
	// it in both runs.
	EXPECT_LT(sparse.st_blocks * 512, 8 << 20);

	std::vector<fs::AnswerTable::Question> questions = table.Questions();
	if (otherDevice) {
		// Of the five links only out-link has to be made anew with a relative path, so across
		// devices there is one question. The assertion also guards the index below.
		ASSERT_EQ(questions.size(), 1u) << questions.size();
		EXPECT_EQ(questions[0].number, FSContext::kCannotRelativeLink);
		EXPECT_FALSE(questions[0].refused);
	} else {
		EXPECT_TRUE(questions.empty()) << questions.size();
	}
	// Eight files lie directly in src (empty, small.txt, the two odd names, exec.sh, private,
	// data.bin, sparse.bin) and one each in sub, nested and readonly, which makes 11; "owned" is
	// the twelfth when running as root.
	int32 files = getuid() == 0 ? 12 : 11;
	EXPECT_EQ(outcome.doneFiles, files);
	// The copied folder itself counts: src, sub, nested and readonly.
	EXPECT_EQ(outcome.doneDirectories, 4);
	EXPECT_EQ(outcome.doneLinks, 5);
	// The 9 are the four folders and five links, so the sum is 20, or 21 as root.
	EXPECT_EQ(outcome.doneItems, files + 9);
	EXPECT_EQ(outcome.totalItems, outcome.doneItems);
	EXPECT_FALSE(outcome.totalsDisabled);
	EXPECT_EQ(outcome.twoDeviceCopy, otherDevice);
}

INSTANTIATE_TEST_SUITE_P(Devices, TreeCopyTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
	                         // Names the two runs in the test's output, where they would otherwise
	                         // appear as 0 and 1. Only letters, digits and underscores are allowed
	                         // here.
	                         return info.param ? "ToAnotherDevice" : "OnOneDevice";
                         });

// #pragma mark - Name clashes

enum Kind { kFile, kFolder, kLink };

// One row of the clash table: what is copied, what is in its way under the same name "x", the
// answers to give, and what must be true afterwards.
struct Clash
{
	const char* label;
	Kind source;
	Kind existing;
	// False makes the source older than the existing entry, not equally old; the loop sets the two
	// 1000000 seconds apart.
	bool sourceNewer;
	// Used up in order when the question returns. The slash case answers with the name "../y"
	// first, is asked again because that is no single entry name, and then skips; hence two
	// answers and an asked count of 2.
	std::vector<fs::AnswerTable::Answer> answers;
	// Skipping still counts as success, 0; a cancelled copy returns the kCancel command itself.
	int32 expectedResult;
	int32 asked; // how often the question comes
	// Checks the target folder (and the Trash) afterwards.
	std::function<void(const std::string& target, const std::string& trash)> check;
};

// A file holds `contents`, a folder one file of that name, a link points
// to that name.
void make_entry(const std::string& path, Kind kind, const std::string& contents, time_t when)
{
	if (kind == kFile) {
		write_file(path, contents);
	} else if (kind == kFolder) {
		std::filesystem::create_directories(path);
		write_file(path + "/" + contents, contents);
	} else {
		symlink(contents.c_str(), path.c_str());
	}
	// Comes last because writing the file inside a folder would change the folder's modification
	// time. Only the entry itself gets the given time, not the file within.
	set_times(path, at(when, 0), at(when, 0));
}

std::string trash_path()
{
	YPath trash;
	EXPECT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	return trash.Path();
}

// Only file onto file and folder onto folder have a question of their own. Mixed pairs, such as a
// file onto a folder, and pairs with a link fall through to the general one.
int32 interaction_of(Kind source, Kind existing)
{
	if (source == kFolder && existing == kFolder)
		return FSContext::kDirectoryExists;
	if (source == kFile && existing == kFile)
		return FSContext::kFileExists;
	return FSContext::kEntryExists;
}

// Names the type for comparisons with entry_names. The parentheses around Names{...} in the checks
// keep commas between the names from splitting the macro's arguments.
typedef std::vector<std::string> Names;

// Runs the rows one after another, each in its own numbered folder. An answer is judged twice: by
// what lies in the target and the Trash, and by which questions the table recorded.
TEST(FSCopyTest, EveryNameClashAnswerDoesWhatItSays)
{
	using T = FSContext;
	auto file = [](const std::string& path) { return read_file(path); };
	// An answer is a command, then whether it is kept for later clashes, then a typed name; the
	// last two may be left out.
	const Clash clashes[] = {
	    {"replace a file",
	     kFile,
	     kFile,
	     false,
	     {{T::kReplace}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "new file"); }},
	    {"replace an older file",
	     kFile,
	     kFile,
	     true,
	     {{T::kReplaceIfNewer}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "new file"); }},
	    {"keep a newer file",
	     kFile,
	     kFile,
	     false,
	     {{T::kReplaceIfNewer}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "old"); }},
	    {"skip a file",
	     kFile,
	     kFile,
	     false,
	     {{T::kSkipEntry}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "old"); }},
	    {"a unique name for a file",
	     kFile,
	     kFile,
	     false,
	     {{T::kMakeUniqueName}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(file(t + "/x"), "old");
		     // The unique name is the old one with a space and a number, starting at 2.
		     EXPECT_EQ(file(t + "/x 2"), "new file");
	     }},
	    {"rename the source file",
	     kFile,
	     kFile,
	     false,
	     {{T::kRenameSource, false, "y"}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(file(t + "/x"), "old");
		     EXPECT_EQ(file(t + "/y"), "new file");
	     }},
	    {"a typed name with a slash is asked again",
	     kFile,
	     kFile,
	     false,
	     {{T::kRenameSource, false, "../y"}, {T::kSkipEntry}},
	     0,
	     2,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t), (Names{"x"})); }},
	    {"rename the existing file",
	     kFile,
	     kFile,
	     false,
	     {{T::kRenameTarget, false, "x-old"}},
	     0,
	     1,
	     [&](auto t, auto) {
		     // Both names are checked because the answer has two effects: the existing file gives
		     // up "x", and the source then takes it.
		     EXPECT_EQ(file(t + "/x-old"), "old");
		     EXPECT_EQ(file(t + "/x"), "new file");
	     }},
	    {"trash the existing file",
	     kFile,
	     kFile,
	     false,
	     {{T::kMoveTargetToTrash}},
	     0,
	     1,
	     [&](auto t, auto trash) {
		     EXPECT_EQ(file(t + "/x"), "new file");
		     EXPECT_EQ(file(trash + "/x"), "old");
		     char original[1024] = {};
		     YNode node((trash + "/x").c_str());
		     // One byte of the buffer is held back, so the path stays terminated whether or not
		     // the attribute stores its own zero.
		     EXPECT_GT(node.ReadAttr("_orc/original_path", Y_STRING_TYPE, 0, original,
		                             sizeof(original) - 1),
		               0);
		     // The attribute holds the full path from before the move, not just the name.
		     EXPECT_EQ(std::string(original), t + "/x");
		     int32 date = 0;
		     // ReadAttr returns the number of bytes read, so 4 means the whole 32-bit date was
		     // there.
		     EXPECT_EQ(node.ReadAttr("_orc/trashed_date", Y_TIME_TYPE, 0, &date, sizeof(date)), 4);
		     EXPECT_GT(date, 0);
	     }},
	    {"append to the file",
	     kFile,
	     kFile,
	     false,
	     {{T::kAppend}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "oldnew file"); }},
	    {"continue a file",
	     kFile,
	     kFile,
	     false,
	     {{T::kContinue}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "new file"); }},
	    {"start the file again",
	     kFile,
	     kFile,
	     false,
	     {{T::kRetryEntry}, {T::kSkipEntry}},
	     0,
	     2,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "old"); }},
	    {"stop at a file",
	     kFile,
	     kFile,
	     false,
	     {{T::kCancel}},
	     T::kCancel,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "old"); }},

	    {"replace a folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kReplace}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t + "/x"), (Names{"new"})); }},
	    {"replace an older folder",
	     kFolder,
	     kFolder,
	     true,
	     {{T::kReplaceIfNewer}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t + "/x"), (Names{"new"})); }},
	    {"keep a newer folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kReplaceIfNewer}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t + "/x"), (Names{"old"})); }},
	    {"enter both folders",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kEnterBoth}},
	     0,
	     1,
	     [&](auto t, auto) {
		     // Merging keeps the existing folder's file and adds the source's; replacing would
		     // leave only "new".
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"new", "old"}));
	     }},
	    {"skip a folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kSkipEntry}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t + "/x"), (Names{"old"})); }},
	    {"a unique name for a folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kMakeUniqueName}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"old"}));
		     EXPECT_EQ(entry_names(t + "/x 2"), (Names{"new"}));
	     }},
	    {"rename the source folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kRenameSource, false, "y"}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"old"}));
		     EXPECT_EQ(entry_names(t + "/y"), (Names{"new"}));
	     }},
	    {"rename the existing folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kRenameTarget, false, "x-old"}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(entry_names(t + "/x-old"), (Names{"old"}));
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"new"}));
	     }},
	    {"trash the existing folder",
	     kFolder,
	     kFolder,
	     false,
	     {{T::kMoveTargetToTrash}},
	     0,
	     1,
	     [&](auto t, auto trash) {
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"new"}));
		     EXPECT_EQ(entry_names(trash + "/x"), (Names{"old"}));
	     }},

	    {"replace a folder by a file",
	     kFile,
	     kFolder,
	     false,
	     {{T::kReplace}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "new file"); }},
	    {"replace a file by a folder",
	     kFolder,
	     kFile,
	     false,
	     {{T::kReplace}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(entry_names(t + "/x"), (Names{"new"})); }},
	    {"a unique name beside a folder",
	     kFile,
	     kFolder,
	     false,
	     {{T::kMakeUniqueName}},
	     0,
	     1,
	     [&](auto t, auto) {
		     EXPECT_EQ(entry_names(t + "/x"), (Names{"old"}));
		     EXPECT_EQ(file(t + "/x 2"), "new file");
	     }},
	    {"replace a file by a link",
	     kLink,
	     kFile,
	     false,
	     {{T::kReplace}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_TRUE(std::filesystem::is_symlink(t + "/x")); }},
	    {"skip a link",
	     kLink,
	     kFile,
	     false,
	     {{T::kSkipEntry}},
	     0,
	     1,
	     [&](auto t, auto) { EXPECT_EQ(file(t + "/x"), "old"); }},
	};

	std::string trash = trash_path();
	int index = 0;
	for (const Clash& clash : clashes) {
		SCOPED_TRACE(clash.label);
		std::string root = fresh_folder(test_home::Root() + "/clash/" + std::to_string(index++));
		std::string source = fresh_folder(root + "/source") + "/x";
		std::string target = fresh_folder(root + "/target");
		// The Trash is shared by the rows, and both trash rows expect their entry there as plain
		// "x". One left by an earlier row or run would occupy that name.
		std::filesystem::remove_all(trash + "/x");
		time_t older = 1262304000;
		time_t newer = older + 1000000;
		// The first answer tells which row this is, as the continue row needs other existing
		// contents.
		int32 first = clash.answers[0].command;
		make_entry(source, clash.source, clash.source == kFolder ? "new" : "new file",
		           clash.sourceNewer ? newer : older);
		// To continue, the existing file holds "new ", the first 4 of the 8 bytes of "new file".
		// Going on from there gives "new file", while appending everything would give "new new
		// file".
		make_entry(target + "/x", clash.existing, first == T::kContinue ? "new " : "old",
		           clash.sourceNewer ? older : newer);

		fs::AnswerTable table;
		int32 interaction = interaction_of(clash.source, clash.existing);
		table.AnswerInteraction(interaction, clash.answers);
		EXPECT_EQ(copy_into({source}, target, table), clash.expectedResult);
		clash.check(target, trash);

		// The question came as often as the answers asked for it; each
		// answer was one the step allowed, and nothing the top level cannot
		// take was offered.
		std::vector<fs::AnswerTable::Question> questions = table.Questions();
		EXPECT_EQ(table.CountAsked(interaction), clash.asked);
		// The line above counts only the expected question; this one shows that no different
		// question was asked besides it.
		EXPECT_EQ(static_cast<int32>(questions.size()), clash.asked);
		for (const fs::AnswerTable::Question& question : questions) {
			EXPECT_FALSE(question.refused) << question.number << " answered " << question.answer;
			auto offered = [&](int32 command) {
				return std::count(question.allowed.begin(), question.allowed.end(), command);
			};
			EXPECT_EQ(offered(T::kSkipOperation), 0);
			EXPECT_EQ(offered(T::kIgnore), 0);
			// Skipping "the current directory" is skipping the folder itself.
			EXPECT_EQ(offered(T::kSkipDirectory), clash.source == kFolder ? 1 : 0);
		}
	}
}

// Three copies that depend on what went before or on where the source lies: a kept answer, a
// folder skipped from within, and a folder copied onto the one that contains it.
TEST(FSCopyTest, KeptAnswersAndSkippedFoldersHoldForTheRestOfTheCopy)
{
	using T = FSContext;
	std::string root = fresh_folder(test_home::Root() + "/kept");
	std::string source = fresh_folder(root + "/source");
	std::string target = fresh_folder(root + "/target");
	for (const char* name : {"a", "b", "c"}) {
		write_file(source + "/" + name, std::string("new ") + name);
		write_file(target + "/" + name, "old");
	}
	// "Don't ask again": the first answer holds for the other two clashes.
	fs::AnswerTable table;
	// The second value, true, keeps the answer. One question for three clashes is then the proof
	// that it was reused.
	table.AnswerInteraction(T::kFileExists, {{T::kReplace, true}});
	EXPECT_EQ(copy_into({source + "/a", source + "/b", source + "/c"}, target, table), Y_OK);
	EXPECT_EQ(table.CountAsked(T::kFileExists), 1);
	for (const char* name : {"a", "b", "c"})
		EXPECT_EQ(read_file(target + "/" + name), std::string("new ") + name);

	// Skip current directory inside a merged folder: the folder counts as
	// skipped, the copy goes on with the next entry, and a kept "skip
	// current directory" is not thrown where no folder is being copied.
	std::string folderSource = fresh_folder(root + "/folder-source");
	std::string folderTarget = fresh_folder(root + "/folder-target");
	fresh_folder(folderSource + "/d");
	write_file(folderSource + "/d/a", "new");
	write_file(folderSource + "/top", "new");
	fresh_folder(folderTarget + "/d");
	write_file(folderTarget + "/d/a", "old");
	write_file(folderTarget + "/top", "old");
	fs::AnswerTable skips;
	skips.AnswerInteraction(T::kDirectoryExists, {{T::kEnterBoth}});
	// Three questions are expected: "d" clashes and both are entered, "d/a" clashes and its folder
	// is skipped with the answer kept, then "top" clashes at the top level, where that kept answer
	// does not apply, and takes the second one.
	skips.AnswerInteraction(T::kFileExists, {{T::kSkipDirectory, true}, {T::kSkipEntry}});
	Outcome outcome;
	EXPECT_EQ(
	    copy_into({folderSource + "/d", folderSource + "/top"}, folderTarget, skips, &outcome),
	    Y_OK);
	EXPECT_EQ(read_file(folderTarget + "/d/a"), "old");
	EXPECT_EQ(read_file(folderTarget + "/top"), "old");
	// Entering "d" is not enough to count it as done, since it was skipped partway.
	EXPECT_EQ(outcome.doneDirectories, 0);
	EXPECT_TRUE(outcome.totalsDisabled);
	std::vector<fs::AnswerTable::Question> questions = skips.Questions();
	// The checks below rely on the order of asking: 0 is the folder "d", 1 is "d/a", 2 is "top".
	ASSERT_EQ(questions.size(), 3u);
	EXPECT_EQ(
	    std::count(questions[1].allowed.begin(), questions[1].allowed.end(), T::kSkipDirectory), 1);
	// The top-level clash is asked, not answered by the kept skip.
	EXPECT_EQ(questions[2].number, T::kFileExists);
	EXPECT_EQ(questions[2].answer, T::kSkipEntry);

	// A folder copied out to its parent, where the name is that of the
	// folder it lies in: nothing that would take the source with the
	// existing folder is offered.
	std::string parent = fresh_folder(root + "/parent");
	// The source is parent/x/x and the target is parent, so the entry in the way is parent/x, the
	// folder holding the source. Replacing or trashing it would remove the source before it could
	// be copied.
	fresh_folder(parent + "/x/x");
	write_file(parent + "/x/x/inside", "the source");
	fs::AnswerTable outwards;
	outwards.AnswerInteraction(T::kDirectoryExists, {{T::kSkipEntry}});
	EXPECT_EQ(copy_into({parent + "/x/x"}, parent, outwards), Y_OK);
	EXPECT_EQ(read_file(parent + "/x/x/inside"), "the source");
	questions = outwards.Questions();
	ASSERT_EQ(questions.size(), 1u);
	for (int32 command : {T::kReplace, T::kReplaceIfNewer, T::kMoveTargetToTrash, T::kRenameTarget})
		EXPECT_EQ(std::count(questions[0].allowed.begin(), questions[0].allowed.end(), command), 0)
		    << command;
	// Merging stays possible, as it leaves the existing folder, and with it the source, in place.
	EXPECT_EQ(std::count(questions[0].allowed.begin(), questions[0].allowed.end(), T::kEnterBoth),
	          1);
}

} // namespace
