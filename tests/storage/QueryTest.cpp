// Queries over a real tree of 10,000 files in the temporary home, checked
// against find(1) on the same tree; the push interface's text; the parser's
// errors; live updates.
#include "StorageTestSupport.h"
#include "Wait.h"
#include "Subprocess.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/FsIndex.h"
#include "storage/Node.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using storage_test::home;
using storage_test::make_folder;

namespace {

using test_process::capture;

// Turns find's output into a set, so that it can be compared with a query's results whatever order
// either gives. Names are split at line ends, so a test tree must not use a name that holds one.
std::set<std::string> lines(const std::string& text)
{
	std::set<std::string> result;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		if (!line.empty())
			result.insert(line);
	}
	return result;
}

device_t device_of(const std::string& path)
{
	YEntry entry(path.c_str());
	y_stat st;
	EXPECT_EQ(entry.GetStat(&st), Y_OK);
	return st.st_dev;
}

// Runs a query on the tree's volume, walking the tree only; the paths found.
status_t run_query(const char* predicate, std::set<std::string>* paths, bool* duplicate = nullptr)
{
	YVolume volume(device_of(home()));
	YQuery query;
	EXPECT_EQ(query.SetVolume(&volume), Y_OK);
	status_t status = query.SetPredicate(predicate);
	if (status != Y_OK)
		return status;
	if ((status = query.Fetch()) != Y_OK)
		return status;
	YEntry entry;
	// Results are added to what the set already holds. A caller that uses one set for two queries
	// has to clear it between them, or old paths would count as found and as duplicates.
	while ((status = query.GetNextEntry(&entry)) == Y_OK) {
		YPath path;
		EXPECT_EQ(entry.GetPath(&path), Y_OK);
		if (!paths->insert(path.Path()).second && duplicate != nullptr)
			*duplicate = true;
	}
	// Y_ENTRY_NOT_FOUND is how the iteration ends after the last entry, so it counts as success;
	// another status is a real failure.
	return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
}

// Lies before 2018-01-01, which the date query below relies on to tell these files from those just
// made.
const time_t kOld = 1500000000; // July 2017

// A tree of 10,000 files in 110 folders; some names hold "report" in either
// case, sizes vary, every fifth file is old, some carry a type.
class QueryTreeTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		sTree = make_folder();
		setenv("ORCHARD_QUERY_ROOT", sTree.c_str(), 1);
		int file = 0;
		for (int top = 0; top < 10; top++) {
			std::string topFolder = sTree + "/area " + std::to_string(top);
			ASSERT_EQ(mkdir(topFolder.c_str(), 0755), 0);
			for (int sub = 0; sub < 10; sub++) {
				std::string folder = topFolder + "/part-" + std::to_string(sub);
				// These ten folders match *Report* themselves, so name queries have to return
				// folders as well as files.
				if (sub == 3)
					folder = topFolder + "/Reports " + std::to_string(sub);
				ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
				for (int i = 0; i < 100; i++, file++)
					_MakeFile(folder, file);
			}
		}
	}

	static void TearDownTestSuite() { unsetenv("ORCHARD_QUERY_ROOT"); }

	static void _MakeFile(const std::string& folder, int n)
	{
		char name[64];
		// Multiples of 7 are tested first, so 77, also a multiple of 11, becomes
		// Quarterly-Report-00077.txt, while 22 becomes report_00022.dat. The two spellings make
		// case-sensitive and case-blind patterns give different results.
		if (n % 7 == 0)
			snprintf(name, sizeof(name), "Quarterly-Report-%05d.txt", n);
		else if (n % 11 == 0)
			snprintf(name, sizeof(name), "report_%05d.dat", n);
		else
			snprintf(name, sizeof(name), "file-%05d", n);
		std::string path = folder + "/" + name;
		int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
		ASSERT_GE(fd, 0);
		// Sizes run from 0 to 36000 in steps of 1000: file 36 gets 36000 and file 37 gets 0 again.
		// ftruncate sets the length without writing data.
		ASSERT_EQ(ftruncate(fd, (n % 37) * 1000), 0);
		// The times are set after ftruncate, which would otherwise move the modification time to
		// now. They equal kOld exactly, so the query with <= also tests the boundary.
		if (n % 5 == 0) {
			struct timespec times[2] = {{kOld, 0}, {kOld, 0}};
			ASSERT_EQ(futimens(fd, times), 0);
		}
		close(fd);
		if (n % 13 == 0) {
			// Some keep their type in the attribute store.
			if (n % 390 == 0)
				storage_test::fill_attribute_space(path);
			YNode node(path.c_str());
			const char type[] = "text/x-orchard-test";
			ASSERT_EQ(node.WriteAttr("OPAL:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof(type)),
			          static_cast<ssize_t>(sizeof(type)));
			// A file numbered 65 gets rank 65 and joins both sets; 13 gets rank 13 and joins only
			// sTyped. The sets are the expected results of the attribute queries, as find cannot
			// look at attributes.
			int32 rank = n % 100;
			ASSERT_EQ(node.WriteAttr("test:rank", Y_INT32_TYPE, 0, &rank, sizeof(rank)), 4);
			sTyped.insert(path);
			if (rank >= 50)
				sHighRank.insert(path);
		}
	}

	static std::string sTree;
	static std::set<std::string> sTyped;
	static std::set<std::string> sHighRank;
};

std::string QueryTreeTest::sTree;
std::set<std::string> QueryTreeTest::sTyped;
std::set<std::string> QueryTreeTest::sHighRank;

TEST_F(QueryTreeTest, NameQueriesFindWhatFindFinds)
{
	struct
	{
		const char* predicate;
		std::vector<std::string> find;
	} cases[] = {
	    {"name == \"*[rR][eE][pP][oO][rR][tT]*\"", {"-iname", "*report*"}},
	    {"name == \"*Report*\"", {"-name", "*Report*"}},
	    {"name == \"report_*\"", {"-name", "report_*"}},
	    {"name == \"*.txt\"", {"-name", "*.txt"}},
	    {"name == \"file-0?0?7\"", {"-name", "file-0?0?7"}},
	    {"name == \"[qr]*\"", {"-name", "[qr]*"}},
	    {"name != \"file-*\"", {"!", "-name", "file-*"}},
	};
	for (const auto& test : cases) {
		std::set<std::string> found;
		bool duplicate = false;
		ASSERT_EQ(run_query(test.predicate, &found, &duplicate), Y_OK) << test.predicate;
		// -mindepth 1 leaves out the root folder itself, which the query is not expected to return
		// either.
		std::vector<std::string> argv = {"find", sTree, "-mindepth", "1"};
		argv.insert(argv.end(), test.find.begin(), test.find.end());
		std::set<std::string> expected = lines(capture(argv));
		// Without this, a find that fails and a query that finds nothing would agree.
		EXPECT_FALSE(expected.empty()) << test.predicate;
		EXPECT_EQ(found, expected) << test.predicate;
		EXPECT_FALSE(duplicate) << test.predicate;
	}
}

TEST_F(QueryTreeTest, SizeAndDateQueriesFindWhatFindFinds)
{
	// find reads "@1500000000" as seconds since the epoch. Its tests are strict, so the limits are
	// shifted: "+9999c" means more than 9999 bytes and stands for >= 10000, and "! -newermt" means
	// no later than, which stands for <=. With < in the third case the two differ just for a file
	// dated exactly 2018-01-01, and the tree has none.
	std::string old = "@";
	old += std::to_string(kOld);
	struct
	{
		std::string predicate;
		std::vector<std::string> find;
	} cases[] = {
	    {"size > 30000", {"-type", "f", "-size", "+30000c"}},
	    {"(size >= 10000) && (last_modified <= " + std::to_string(kOld) + ")",
	     {"-type", "f", "-size", "+9999c", "!", "-newermt", old}},
	    {"last_modified < %2018-01-01% && name == \"*[rR][eE][pP][oO][rR][tT]*\"",
	     {"!", "-newermt", "2018-01-01", "-iname", "*report*"}},
	    {"size < 1000 || size == 36000",
	     {"-type", "f", "(", "-size", "-1000c", "-o", "-size", "36000c", ")"}},
	};
	for (const auto& test : cases) {
		std::set<std::string> found;
		ASSERT_EQ(run_query(test.predicate.c_str(), &found), Y_OK) << test.predicate;
		std::vector<std::string> argv = {"find", sTree, "-mindepth", "1"};
		argv.insert(argv.end(), test.find.begin(), test.find.end());
		std::set<std::string> expected = lines(capture(argv));
		EXPECT_FALSE(expected.empty()) << test.predicate;
		// Folders have sizes too; the find commands above count files only.
		std::set<std::string> files;
		for (const std::string& path : found) {
			struct stat st;
			if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
				files.insert(path);
		}
		EXPECT_EQ(files, expected) << test.predicate;
	}
}

TEST_F(QueryTreeTest, TypedAttributeQueriesFindTheTaggedFiles)
{
	std::set<std::string> found;
	ASSERT_EQ(run_query("OPAL:TYPE == text/x-orchard-test", &found), Y_OK);
	EXPECT_EQ(found, sTyped);

	found.clear();
	ASSERT_EQ(run_query("(OPAL:TYPE = \"text/x-orchard-*\") && (test:rank >= 50)", &found), Y_OK);
	EXPECT_EQ(found, sHighRank);

	// Entries without the attribute never match, not even with !=.
	found.clear();
	ASSERT_EQ(run_query("test:rank != -1", &found), Y_OK);
	// Ranks run from 0 to 99, so != -1 holds wherever the attribute exists, and the result is the
	// set of tagged files.
	EXPECT_EQ(found, sTyped);
}

TEST_F(QueryTreeTest, RefsAndDirentsNameTheSameEntries)
{
	YVolume volume(device_of(home()));
	YQuery byRef;
	ASSERT_EQ(byRef.SetVolume(&volume), Y_OK);
	ASSERT_EQ(byRef.SetPredicate("name == \"Quarterly*\""), Y_OK);
	ASSERT_EQ(byRef.Fetch(), Y_OK);
	std::set<std::string> viaRefs;
	entry_ref ref;
	while (byRef.GetNextRef(&ref) == Y_OK) {
		YEntry entry(&ref);
		YPath path;
		ASSERT_EQ(entry.GetPath(&path), Y_OK);
		viaRefs.insert(path.Path());
	}

	YQuery byDirents;
	ASSERT_EQ(byDirents.SetVolume(&volume), Y_OK);
	ASSERT_EQ(byDirents.SetPredicate("name == \"Quarterly*\""), Y_OK);
	ASSERT_EQ(byDirents.Fetch(), Y_OK);
	std::set<std::string> viaDirents;
	// The records have unequal lengths and are packed into raw bytes, aligned for the cast to
	// dirent. The 1429 names that match need far more than 4096 bytes, so the loop has to carry on
	// over several calls.
	alignas(8) char buffer[4096];
	int32 count;
	while ((count = byDirents.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		size_t offset = 0;
		for (int32 i = 0; i < count; i++) {
			// The fixed fields are copied out, so that reading them does not depend on how a
			// record is aligned in the buffer.
			dirent record;
			memcpy(&record, buffer + offset, sizeof(record));
			EXPECT_EQ(record.d_dev, volume.Device());
			// The name is read from the buffer, where it starts 26 bytes into the record; d_pdev
			// and d_pino name the folder that holds the entry, while d_dev and d_ino name the
			// entry itself.
			entry_ref fromRecord(record.d_pdev, record.d_pino, buffer + offset + 26);
			YEntry entry(&fromRecord);
			YPath path;
			ASSERT_EQ(entry.GetPath(&path), Y_OK);
			y_stat st;
			ASSERT_EQ(entry.GetStat(&st), Y_OK);
			EXPECT_EQ(st.st_ino, record.d_ino);
			viaDirents.insert(path.Path());
			offset += record.d_reclen;
		}
	}
	// The loop also stops on a negative count, which would be an error and not the end.
	EXPECT_EQ(count, 0);
	EXPECT_EQ(viaRefs, lines(capture({"find", sTree, "-name", "Quarterly*"})));
	EXPECT_EQ(viaDirents, viaRefs);
}

TEST(QueryTest, PushedTermsRenderAsThePredicateLanguage)
{
	// Terms are pushed operands first, and an operator takes the two items before it. Here
	// Y_CONTAINS and Y_EQ build two comparisons, Y_AND joins them, size >= 10240 is built next and
	// Y_OR joins that to the pair, which gives the nesting of the expected text.
	YQuery query;
	query.PushAttr("name");
	// The second argument asks for a case-blind match: each letter becomes a pair such as [rR],
	// and the quote gets a backslash so that it does not end the string.
	query.PushString("Rep\"ort", true);
	query.PushOp(Y_CONTAINS);
	query.PushAttr("OPAL:TYPE");
	query.PushString("text/*");
	query.PushOp(Y_EQ);
	query.PushOp(Y_AND);
	query.PushAttr("size");
	query.PushInt64(10240);
	query.PushOp(Y_GE);
	query.PushOp(Y_OR);
	YString text;
	ASSERT_EQ(query.GetPredicate(&text), Y_OK);
	EXPECT_STREQ(text.String(),
	             "(((name==\"*[rR][eE][pP]\\\"[oO][rR][tT]*\")&&(OPAL:TYPE==\"text/*\"))||"
	             "(size>=10240))");
	// The length includes the terminating null.
	EXPECT_EQ(query.PredicateLength(), strlen(text.String()) + 1);
	char small[8];
	EXPECT_EQ(query.GetPredicate(small, sizeof(small)), Y_BAD_VALUE);

	// The rendered text is a predicate the parser takes back.
	YQuery again;
	EXPECT_EQ(again.SetPredicate(text.String()), Y_OK);

	struct
	{
		query_op op;
		const char* value;
		const char* rendered;
	} ops[] = {
	    {Y_BEGINS_WITH, "ab", "(name==\"ab*\")"},
	    {Y_ENDS_WITH, "ab", "(name==\"*ab\")"},
	    {Y_NE, "a b", "(name!=\"a b\")"},
	    {Y_EQ, "[1]", "(name==\"\\[1\\]\")"},
	    {Y_LE, "x", "(name<=\"x\")"},
	};
	for (const auto& test : ops) {
		YQuery one;
		one.PushAttr("name");
		one.PushString(test.value);
		one.PushOp(test.op);
		ASSERT_EQ(one.GetPredicate(&text), Y_OK);
		EXPECT_STREQ(text.String(), test.rendered);
	}

	YQuery spaced;
	spaced.PushAttr("_spool/Page Count");
	spaced.PushInt32(3);
	spaced.PushOp(Y_GT);
	spaced.PushAttr("last_modified");
	// The date keeps its words between percent signs rather than becoming a time, so a relative
	// date stays relative in the text.
	spaced.PushDate("2 days ago");
	spaced.PushOp(Y_LT);
	spaced.PushOp(Y_AND);
	ASSERT_EQ(spaced.GetPredicate(&text), Y_OK);
	EXPECT_STREQ(text.String(), "((_spool/Page\\ Count>3)&&(last_modified<%2 days ago%))");
	EXPECT_EQ(again.SetPredicate(text.String()), Y_OK);
}

TEST(QueryTest, BadPushesAndPredicatesAreErrors)
{
	YQuery missingOperand;
	missingOperand.PushAttr("name");
	missingOperand.PushOp(Y_EQ);
	YString text;
	EXPECT_EQ(missingOperand.GetPredicate(&text), Y_BAD_VALUE);

	YQuery dangling;
	dangling.PushAttr("name");
	dangling.PushString("a");
	dangling.PushOp(Y_EQ);
	dangling.PushOp(Y_AND);
	EXPECT_EQ(dangling.GetPredicate(&text), Y_BAD_VALUE);

	YQuery containsNumber;
	containsNumber.PushAttr("size");
	containsNumber.PushInt32(3);
	EXPECT_EQ(containsNumber.PushOp(Y_CONTAINS), Y_BAD_VALUE);

	YQuery empty;
	EXPECT_EQ(empty.GetPredicate(&text), Y_NO_INIT);
	EXPECT_EQ(empty.Fetch(), Y_NO_INIT);
	entry_ref ref;
	EXPECT_EQ(empty.GetNextRef(&ref), Y_FILE_ERROR);

	const char* malformed[] = {
	    "",
	    "name",
	    "name ==",
	    "== 3",
	    "(name == a",
	    "name == a)",
	    "name == \"unterminated",
	    "name == a &&",
	    "name == a || || size > 1",
	    "last_modified < %not a date%",
	    "last_modified < %unterminated",
	    "name ~ a",
	    "\\",
	};
	for (const char* predicate : malformed) {
		YQuery query;
		EXPECT_EQ(query.SetPredicate(predicate), Y_BAD_VALUE) << predicate;
		EXPECT_EQ(query.Fetch(), Y_NO_INIT) << predicate;
	}
	// The forms the program writes are accepted.
	const char* accepted[] = {
	    "_orc/recentQuery == 1",
	    "OPAL:APP_SIG = application/x-vnd.Oz-ORCH || OPAL:APP_SIG = application/x-vnd.Oz-SKLK",
	    "( OPAL:APP_SIG = \"*\" ) && ( OPAL:TYPE = application/x-vnd.Oz-application ) ",
	    "last_modified >= %yesterday%",
	};
	for (const char* predicate : accepted) {
		YQuery query;
		EXPECT_EQ(query.SetPredicate(predicate), Y_OK) << predicate;
	}
	// Nesting is bounded.
	std::string deep(200, '(');
	// The 200 parentheses are balanced, so the depth is the one reason left to refuse a text whose
	// inside is well formed.
	deep += "name == a";
	deep += std::string(200, ')');
	YQuery query;
	EXPECT_EQ(query.SetPredicate(deep.c_str()), Y_BAD_VALUE);
}

// Collects the updates a live query sends.
class UpdateCollector : public YLooper
{
public:
	UpdateCollector() : YLooper("query updates") {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != Y_QUERY_UPDATE)
			return YLooper::MessageReceived(message);
		std::lock_guard<std::mutex> lock(fLock);
		fUpdates.push_back(*message);
		fArrived.notify_all();
	}

	// The next update, waiting up to `timeout`; false when none came.
	bool Next(YMessage* update, std::chrono::microseconds timeout)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// The condition is tested before waiting and after each wake-up, so an update that came
		// before the call is found and a spurious wake-up does no harm.
		if (!fArrived.wait_for(lock, timeout, [this] { return !fUpdates.empty(); }))
			return false;
		*update = fUpdates.front();
		fUpdates.pop_front();
		return true;
	}

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	std::deque<YMessage> fUpdates;
};

// Aims a live query at the volume of a tree with a predicate, its updates
// going to a target.
void aim_live_query(YQuery& query, const std::string& tree, const char* predicate,
                    YMessenger target)
{
	YVolume volume(device_of(tree));
	ASSERT_EQ(query.SetVolume(&volume), Y_OK);
	ASSERT_EQ(query.SetPredicate(predicate), Y_OK);
	// The target is what makes the query live, and it is set before the caller fetches. A failed
	// ASSERT returns from this helper alone, which is why callers wrap it in
	// ASSERT_NO_FATAL_FAILURE.
	ASSERT_EQ(query.SetTarget(target), Y_OK);
	EXPECT_TRUE(query.IsLive());
}

TEST(QueryTest, LiveQuerySeesEntriesComeAndGo)
{
	std::string tree = make_folder();
	ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
	storage_test::write_file(tree + "/sub/old match.log", "x");
	setenv("ORCHARD_QUERY_ROOT", tree.c_str(), 1);

	UpdateCollector* collector = new UpdateCollector;
	collector->Run();
	YVolume volume(device_of(tree));
	{
		// The query lives in an inner block so that it is gone before the collector, its target,
		// is told to quit.
		YQuery query;
		ASSERT_NO_FATAL_FAILURE(aim_live_query(query, tree, "name == \"*.log\" || test:tag == 1",
		                                       YMessenger(collector)));
		ASSERT_EQ(query.Fetch(), Y_OK);
		entry_ref ref;
		ASSERT_EQ(query.GetNextRef(&ref), Y_OK);
		EXPECT_STREQ(ref.name, "old match.log");
		EXPECT_EQ(query.GetNextRef(&ref), Y_ENTRY_NOT_FOUND);

		auto inode = [](const std::string& path) {
			struct stat st;
			EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
			return static_cast<int64>(st.st_ino);
		};
		auto expect_update = [&](int32 opcode, int64 folder, const char* name) {
			YMessage update;
			auto start = std::chrono::steady_clock::now();
			// The wait is long so that a late update is still identified; being later than two
			// seconds is then a failure of its own. ASSERT in a lambda leaves just the lambda, so
			// later steps run on.
			ASSERT_TRUE(collector->Next(&update, std::chrono::microseconds(test_wait::kPatience))) << name;
			EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
			int32 got = 0;
			int32 device = 0;
			int64 directory = 0;
			int64 node = 0;
			const char* gotName = "";
			EXPECT_EQ(update.FindInt32("opcode", &got), Y_OK);
			EXPECT_EQ(got, opcode) << name;
			EXPECT_EQ(update.FindInt32("device", &device), Y_OK);
			EXPECT_EQ(device, volume.Device());
			EXPECT_EQ(update.FindInt64("directory", &directory), Y_OK);
			EXPECT_EQ(directory, folder) << name;
			EXPECT_EQ(update.FindString("name", &gotName), Y_OK);
			EXPECT_STREQ(gotName, name);
			EXPECT_EQ(update.FindInt64("node", &node), Y_OK);
			EXPECT_GT(node, 0);
		};

		// A file that does not match sends nothing; one that matches does.
		storage_test::write_file(tree + "/sub/notes.txt", "x");
		storage_test::write_file(tree + "/sub/new.log", "x");
		const int64 sub = inode(tree + "/sub");
		expect_update(Y_ENTRY_CREATED, sub, "new.log");
		// A new folder is walked and watched.
		ASSERT_EQ(mkdir((tree + "/later").c_str(), 0755), 0);
		// Written straight after the mkdir, so the file may be there before the folder is watched;
		// the query has to find it by walking and still report it once.
		storage_test::write_file(tree + "/later/deep.log", "x");
		// Taken now because the path is gone after the rename below, whose removal still names
		// this inode as the folder.
		const int64 later = inode(tree + "/later");
		expect_update(Y_ENTRY_CREATED, later, "deep.log");
		// An attribute makes a file match.
		YNode notes((tree + "/sub/notes.txt").c_str());
		int32 one = 1;
		ASSERT_EQ(notes.WriteAttr("test:tag", Y_INT32_TYPE, 0, &one, 4), 4);
		expect_update(Y_ENTRY_CREATED, sub, "notes.txt");
		// Removed and moved-away entries go.
		ASSERT_EQ(unlink((tree + "/sub/new.log").c_str()), 0);
		expect_update(Y_ENTRY_REMOVED, sub, "new.log");
		ASSERT_EQ(rename((tree + "/later").c_str(), (home() + "/elsewhere").c_str()), 0);
		expect_update(Y_ENTRY_REMOVED, later, "deep.log");
		// Nothing else came: the next update is that of a file made last.
		storage_test::write_file(tree + "/last.log", "x");
		expect_update(Y_ENTRY_CREATED, inode(tree), "last.log");
	}
	unsetenv("ORCHARD_QUERY_ROOT");
	collector->Lock();
	collector->Quit();
}

// A live query's target that keeps what the query says: the results it
// fetches (on its own thread, as a window does, while the updates wait in its
// queue) and the updates after them. Anything the two say that does not fit
// together (an entry created twice, a removal of an entry it was never given)
// is counted.
class TruthCollector : public YLooper
{
public:
	// A folder keeps its inode when it is moved within a file system, so the entries inside keep
	// their keys.
	typedef std::pair<int64, std::string> Key; // folder inode, name
	static constexpr uint32 kFetch = 'ftch';
	static constexpr uint32 kHold = 'hold';

	explicit TruthCollector(int32 capacity = Y_LOOPER_PORT_DEFAULT_CAPACITY)
	    : YLooper("query truth", Y_NORMAL_PRIORITY, capacity)
	{
	}

	// The query has to be set before kFetch is posted, as _Fetch uses the pointer as it is.
	void SetQuery(YQuery* query) { fQuery = query; }

	void MessageReceived(YMessage* message) override
	{
		switch (message->what) {
		case kFetch:
			_Fetch();
			break;
		case kHold: {
			std::unique_lock<std::mutex> lock(fLock);
			fHeld = true;
			fChanged.notify_all();
			// Blocks the looper's thread, so its queue fills up. The wait gives fLock back
			// meanwhile, which lets the test thread see fHeld and clear it through Release().
			fChanged.wait(lock, [this] { return !fHeld; });
			break;
		}
		case Y_QUERY_UPDATE:
			_Update(message);
			break;
		default:
			YLooper::MessageReceived(message);
		}
	}

	// Waits until the first results are all fetched.
	bool WaitFetched()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(test_wait::kPatience), [this] { return fFetched; });
	}

	// Waits until the looper holds on a kHold message, and lets it go again.
	bool WaitHeld()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(test_wait::kPatience), [this] { return fHeld; });
	}
	void Release()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fHeld = false;
		fChanged.notify_all();
	}

	// Waits until what the query said is `expected`; false (with the
	// difference printed) when it is not after a long while.
	bool WaitFor(const std::set<Key>& expected)
	{
		std::unique_lock<std::mutex> lock(fLock);
		if (fChanged.wait_for(lock, std::chrono::microseconds(test_wait::kPatience), [&] { return _Holds(expected); }))
			return true;
		std::set<Key> have = _Keys();
		for (const Key& key : have)
			if (expected.count(key) == 0)
				ADD_FAILURE() << "kept after it went: " << key.second;
		for (const Key& key : expected)
			if (have.count(key) == 0)
				ADD_FAILURE() << "never given: " << key.second;
		return false;
	}

	int Contradictions()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fContradictions;
	}

private:
	bool _Holds(const std::set<Key>& expected) const
	{
		// Map and set sort by the same key, so they can be compared side by side. The sizes are
		// tested first, because std::equal here takes as many keys from `expected` as there are
		// entries.
		return fEntries.size() == expected.size() &&
		       std::equal(fEntries.begin(), fEntries.end(), expected.begin(),
		                  [](const auto& entry, const Key& key) { return entry.first == key; });
	}

	std::set<Key> _Keys() const
	{
		std::set<Key> keys;
		for (const auto& [key, node] : fEntries)
			keys.insert(key);
		return keys;
	}

	void _Fetch()
	{
		alignas(8) char buffer[4096];
		int32 count;
		while ((count = fQuery->GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
		       0) {
			// Locked for each batch and not during GetNextDirents, so that a waiting test thread
			// is not held up by the walk. Updates cannot slip in between: they are handled on this
			// same thread, after _Fetch returns.
			std::lock_guard<std::mutex> lock(fLock);
			size_t offset = 0;
			for (int32 i = 0; i < count; i++) {
				dirent record;
				// Only the part before d_name is copied: a record may be shorter than
				// sizeof(dirent), and copying the last one whole could then read past the buffer's
				// end.
				memcpy(&record, buffer + offset, offsetof(dirent, d_name));
				Key key(record.d_pino, buffer + offset + offsetof(dirent, d_name));
				if (!fEntries.emplace(key, record.d_ino).second)
					fContradictions++;
				offset += record.d_reclen;
			}
		}
		std::lock_guard<std::mutex> lock(fLock);
		EXPECT_EQ(count, 0);
		fFetched = true;
		fChanged.notify_all();
	}

	void _Update(YMessage* message)
	{
		int32 opcode = 0;
		int64 directory = 0;
		int64 node = 0;
		const char* name = nullptr;
		if (message->FindInt32("opcode", &opcode) != Y_OK ||
		    message->FindInt64("directory", &directory) != Y_OK ||
		    message->FindInt64("node", &node) != Y_OK ||
		    message->FindString("name", &name) != Y_OK) {
			ADD_FAILURE() << "an update without its fields";
			return;
		}
		std::lock_guard<std::mutex> lock(fLock);
		Key key(directory, name);
		if (opcode == Y_ENTRY_CREATED) {
			if (!fEntries.emplace(key, node).second)
				fContradictions++;
		} else if (opcode == Y_ENTRY_REMOVED) {
			auto found = fEntries.find(key);
			// The inode has to match too: a file removed and made again under one name is another
			// entry, and a removal that names the wrong one counts as a contradiction.
			if (found == fEntries.end() || found->second != node)
				fContradictions++;
			else
				fEntries.erase(found);
		}
		fChanged.notify_all();
	}

	YQuery* fQuery = nullptr;
	std::mutex fLock;
	std::condition_variable fChanged;
	std::map<Key, int64> fEntries;
	int fContradictions = 0;
	bool fFetched = false;
	bool fHeld = false;
};

bool is_match(const std::string& name)
{
	// The length is tested first, since size() - 4 would wrap round for a shorter name and compare
	// would throw.
	return name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// The entries below a folder that a query for "*.log" matches, as the disk
// has them now.
std::set<TruthCollector::Key> matches_on_disk(const std::string& tree)
{
	// Meant for a tree at rest: entries that change during the walk might be seen or missed. The
	// parent's inode and the name form the same key the collector uses.
	std::set<TruthCollector::Key> keys;
	std::error_code error;
	for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
	     it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
		std::string name = it->path().filename();
		struct stat folder;
		if (is_match(name) && lstat(it->path().parent_path().c_str(), &folder) == 0)
			keys.emplace(static_cast<int64>(folder.st_ino), name);
	}
	EXPECT_FALSE(error) << error.message();
	return keys;
}

// Makes and removes matching entries below a tree until told to stop: files
// made, removed and renamed to and from a matching name, and folders of them
// made, moved and removed.
class Churn
{
public:
	// Starts with the files of the tree's top folders to remove and rename.
	Churn(const std::string& tree, int topFolders)
	    : fTree(tree), fTopFolders(topFolders), fThread([this] { _Run(); })
	{
	}
	// Joins the thread even when a failed ASSERT leaves the test early; destroying a std::thread
	// that is still joinable ends the program.
	~Churn() { Stop(); }

	// Waits until `count` more changes than now are made.
	void WaitForMore(long count)
	{
		// Has no time limit, so it must not be called once the thread is stopped, when fDone no
		// longer grows.
		std::unique_lock<std::mutex> lock(fLock);
		long target = fDone + count;
		fProgress.wait(lock, [&] { return fDone >= target; });
	}

	void Stop()
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
	}

private:
	std::string _Top(unsigned n) const { return fTree + "/top-" + std::to_string(n % fTopFolders); }

	void _Run()
	{
		// The fixed seed repeats the same draws on each run, though how they interleave with the
		// query still varies.
		std::mt19937 random(20240315);
		std::vector<std::string> files, folders;
		for (int top = 0; top < fTopFolders; top++) {
			std::error_code error;
			for (const auto& file : std::filesystem::directory_iterator(_Top(top), error))
				files.push_back(file.path());
		}
		std::shuffle(files.begin(), files.end(), random);
		for (long n = 0; !fStop; n++) {
			std::string fresh = std::to_string(n) + ".log";
			switch (random() % 10) {
			case 0:
			case 1:
			case 2: // remove a file
				if (!files.empty()) {
					size_t pick = random() % files.size();
					unlink(files[pick].c_str());
					// The last path takes the place of the one removed, which avoids shifting the
					// rest; their order does not matter.
					files[pick] = files.back();
					files.pop_back();
					break;
				}
				[[fallthrough]];
			case 3:
			case 4:
			case 5: { // make one
				std::string path = _Top(random()) + "/new-" + fresh;
				storage_test::write_file(path, "x");
				files.push_back(path);
				break;
			}
			case 6: // rename one to a name that does not match, or back
				if (!files.empty()) {
					std::string& path = files[random() % files.size()];
					// Both suffixes have four characters, so new-7.log becomes new-7.txt and back.
					// The list takes the new name only if the rename worked.
					std::string other = is_match(path) ? path.substr(0, path.size() - 4) + ".txt"
					                                   : path.substr(0, path.size() - 4) + ".log";
					if (rename(path.c_str(), other.c_str()) == 0)
						path = other;
				}
				break;
			case 7: { // a folder of matches
				std::string folder = _Top(random()) + "/folder-" + std::to_string(n);
				if (mkdir(folder.c_str(), 0755) != 0)
					break;
				// These paths stay out of `files`, since moving or removing the folder would make
				// them stale.
				for (int i = 0; i < 5; i++)
					storage_test::write_file(folder + "/in-" + std::to_string(i) + ".log", "x");
				folders.push_back(folder);
				break;
			}
			case 8: // move a folder elsewhere in the tree
				if (!folders.empty()) {
					std::string& folder = folders[random() % folders.size()];
					std::string moved = _Top(random()) + "/moved-" + std::to_string(n);
					if (rename(folder.c_str(), moved.c_str()) == 0)
						folder = moved;
				}
				break;
			case 9: // remove a folder
				if (!folders.empty()) {
					size_t pick = random() % folders.size();
					storage_test::remove_tree(folders[pick]);
					folders[pick] = folders.back();
					folders.pop_back();
				}
				break;
			}
			std::lock_guard<std::mutex> lock(fLock);
			// Counts turns, including those that found nothing to change.
			fDone++;
			fProgress.notify_all();
		}
	}

	const std::string fTree;
	const int fTopFolders;
	std::atomic<bool> fStop{false};
	std::mutex fLock;
	std::condition_variable fProgress;
	long fDone = 0;
	// Declared last: members are built in this order, and the thread uses the ones above as soon
	// as it starts.
	std::thread fThread;
};

// A tree of folders of matching and other files, for a live query's root.
std::string make_query_tree(int topFolders, int filesEach)
{
	std::string tree = make_folder();
	for (int top = 0; top < topFolders; top++) {
		std::string folder = tree + "/top-" + std::to_string(top);
		EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
		// Every fourth file does not match: of 100 files, 25 end in .txt and 75 in .log.
		for (int i = 0; i < filesEach; i++)
			storage_test::write_file(
			    folder + "/file-" + std::to_string(i) + (i % 4 == 0 ? ".txt" : ".log"), "x");
	}
	return tree;
}

TEST(QueryTest, ALiveQueryStartedWhileEntriesComeAndGoEndsWithTheDisksTruth)
{
	const int kTopFolders = 8;
	// 8 folders of 1500 files give 12000, of which 9000 match at the start, so the fetch takes
	// many batches and changes can fall between them.
	std::string tree = make_query_tree(kTopFolders, 1500);
	setenv("ORCHARD_QUERY_ROOT", tree.c_str(), 1);
	TruthCollector* collector = new TruthCollector;
	collector->Run();
	{
		YQuery query;
		ASSERT_NO_FATAL_FAILURE(
		    aim_live_query(query, tree, "name == \"*.log\"", YMessenger(collector)));
		collector->SetQuery(&query);

		Churn churn(tree, kTopFolders);
		churn.WaitForMore(200);
		ASSERT_EQ(query.Fetch(), Y_OK);
		ASSERT_EQ(collector->PostMessage(TruthCollector::kFetch), Y_OK);
		ASSERT_TRUE(collector->WaitFetched());
		churn.WaitForMore(500);
		// The changes have to end before the disk is read, or the expected set would be out of
		// date at once.
		churn.Stop();

		EXPECT_TRUE(collector->WaitFor(matches_on_disk(tree)));
		EXPECT_EQ(collector->Contradictions(), 0);
	}
	unsetenv("ORCHARD_QUERY_ROOT");
	collector->Lock();
	collector->Quit();
}

TEST(QueryTest, ATargetThatStopsReadingStillEndsWithTheTruth)
{
	std::string tree = make_query_tree(2, 100);
	setenv("ORCHARD_QUERY_ROOT", tree.c_str(), 1);
	const int32 kCapacity = 20;
	TruthCollector* collector = new TruthCollector(kCapacity);
	collector->Run();
	YMessenger messenger(collector);
	{
		YQuery query;
		ASSERT_NO_FATAL_FAILURE(aim_live_query(query, tree, "name == \"*.log\"", messenger));
		collector->SetQuery(&query);
		ASSERT_EQ(query.Fetch(), Y_OK);
		ASSERT_EQ(collector->PostMessage(TruthCollector::kFetch), Y_OK);
		ASSERT_TRUE(collector->WaitFetched());

		// The target stops reading. Files are made until its queue is full;
		// then, for longer than a sender would ever wait for room, more are
		// made, removed and made again, and some of the first ones removed.
		ASSERT_EQ(collector->PostMessage(TruthCollector::kHold), Y_OK);
		ASSERT_TRUE(collector->WaitHeld());
		// Lets the looper go however the block is left, since a looper that stays held could not
		// handle anything more. Calling Release() twice does no harm.
		struct Releaser
		{
			TruthCollector* collector;
			~Releaser() { collector->Release(); }
		} releaser{collector};
		int made = 0;
		auto make = [&] {
			storage_test::write_file(tree + "/top-" + std::to_string(made % 2) + "/later-" +
			                             std::to_string(made) + ".log",
			                         "x");
			made++;
		};
		YMessage probe('prob');
		// The timeout of 0 makes the send fail at once when the queue is full. Probes and updates
		// both take up places, so the loop should end within about 20 turns.
		while (messenger.SendMessage(&probe, static_cast<YHandler*>(nullptr), 0) == Y_OK)
			make();
		for (int i = 0; i < 500; i++)
			make();
		const auto deafUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
		for (int round = 0; std::chrono::steady_clock::now() < deafUntil; round++) {
			std::string path = tree + "/top-1/again-" + std::to_string(round % 50) + ".log";
			// Each name is met every 50 rounds and toggled: round 0 makes again-0.log, round 50
			// removes it, round 100 makes it again.
			if (unlink(path.c_str()) != 0)
				storage_test::write_file(path, "x");
		}
		// Odd numbers are never multiples of 4, so these 50 files end in .log and were among the
		// first results.
		for (int i = 1; i < 100; i += 2)
			EXPECT_EQ(unlink((tree + "/top-0/file-" + std::to_string(i) + ".log").c_str()), 0);
		// The folder keeps its inode, so its entries keep their keys although their paths change.
		EXPECT_EQ(rename((tree + "/top-1").c_str(), (tree + "/top-0/inside").c_str()), 0);
		collector->Release();

		EXPECT_TRUE(collector->WaitFor(matches_on_disk(tree)));
		EXPECT_EQ(collector->Contradictions(), 0);
	}
	unsetenv("ORCHARD_QUERY_ROOT");
	collector->Lock();
	collector->Quit();
}

TEST(QueryTest, IndicesOfAVolumeReadBack)
{
	device_t device = device_of(home());
	EXPECT_EQ(fs_create_index(device, "_orc/qrylastchange", Y_INT32_TYPE, 0), Y_OK);
	EXPECT_EQ(fs_create_index(device, "_orc/recentQuery", Y_INT32_TYPE, 0), Y_OK);
	EXPECT_EQ(fs_create_index(device, "_orc/recentQuery", Y_INT32_TYPE, 0), Y_FILE_EXISTS);
	EXPECT_EQ(fs_create_index(device, "", Y_INT32_TYPE, 0), Y_BAD_VALUE);
	EXPECT_EQ(fs_create_index(-5, "x", Y_INT32_TYPE, 0), Y_DEV_BAD_DRIVE_NUM);

	index_info info;
	ASSERT_EQ(fs_stat_index(device, "_orc/recentQuery", &info), Y_OK);
	EXPECT_EQ(info.type, Y_INT32_TYPE);

	std::set<std::string> names;
	index_dir* list = fs_open_index_dir(device);
	ASSERT_NE(list, nullptr);
	while (dirent* record = fs_read_index_dir(list))
		names.insert(record->d_name);
	EXPECT_EQ(fs_close_index_dir(list), Y_OK);
	// The comparison is exact, so an index that another test leaves on this volume would fail it.
	EXPECT_EQ(names, (std::set<std::string>{"_orc/qrylastchange", "_orc/recentQuery"}));

	EXPECT_EQ(fs_remove_index(device, "_orc/recentQuery"), Y_OK);
	EXPECT_EQ(fs_remove_index(device, "_orc/recentQuery"), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(fs_stat_index(device, "_orc/recentQuery", &info), Y_ENTRY_NOT_FOUND);
}

} // namespace
