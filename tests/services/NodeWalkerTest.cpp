#include "services/NodeWalker.h"

#include "EntryListTestSupport.h"
#include "services/EntryIterator.h"

#include "storage/Directory.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

using namespace entry_list_test;
using YOrchardPrivate::TNodeWalker;
using YOrchardPrivate::TVolWalker;

namespace {

enum class Form { kRefs, kEntries, kRecords };

const char* form_name(Form form)
{
	return form == Form::kRefs ? "refs" : form == Form::kEntries ? "entries" : "records";
}

// A tree with every kind of link a walk must not enter:
//   top/a/a1, top/a/a/deep, top/a/b/b1, top/a/b/up -> ../.. (round to top),
//   top/a/self -> . , top/c, top/link -> a, top/broken -> nowhere
// top/a/a has its parent's name, so that a walk deciding on where a link
// leads would take top/a/self for a folder of top/a and go round.
class NodeWalkerTest : public EntryListTest
{
protected:
	void SetUp() override
	{
		EntryListTest::SetUp();
		fTop = MakeFolder("top");
		MakeFile("top/a/a1");
		MakeFile("top/a/a/deep");
		MakeFile("top/a/b/b1");
		MakeLink("top/a/b/up", "../..");
		MakeLink("top/a/self", ".");
		MakeFile("top/c");
		MakeLink("top/link", "a");
		MakeLink("top/broken", "nowhere");
		fExpected = {"a",      "a/a1",   "a/a", "a/a/deep", "a/b",   "a/b/b1",
		             "a/b/up", "a/self", "c",   "link",     "broken"};
	}

	// The path below top ("" for top itself; "../x" for what lies beside it).
	std::string Relative(const std::string& path) const
	{
		if (path == fTop)
			return "";
		if (path.compare(0, fTop.size() + 1, fTop + "/") == 0)
			return path.substr(fTop.size() + 1);
		return "../" + path;
	}

	// What a walk hands out, as paths below top, read through one form.
	// Records are placed by their folder's inode, and each record's identity
	// is checked against the node at that path.
	std::vector<std::string> Walk(YEntryList* walker, Form form, int32* last = nullptr)
	{
		std::vector<std::string> paths;
		switch (form) {
		case Form::kRefs:
			paths = read_ref_paths(walker, last, 1000);
			break;
		case Form::kEntries:
			paths = read_entry_paths(walker, false, last, 1000);
			break;
		case Form::kRecords:
			for (const Record& record : read_records(walker, last, 1000))
				paths.push_back(PathOf(record));
			break;
		}
		for (std::string& path : paths)
			path = Relative(path);
		return paths;
	}

	// Every folder of the test home, by inode.
	void IndexFolders()
	{
		for (const auto& item : std::filesystem::recursive_directory_iterator(test_home::Root())) {
			if (item.is_directory() && !item.is_symlink())
				fFolders[lstat_of(item.path()).st_ino] = item.path();
		}
		fFolders[lstat_of(test_home::Root()).st_ino] = test_home::Root();
	}

	std::string PathOf(const Record& record)
	{
		if (fFolders.empty())
			IndexFolders();
		auto folder = fFolders.find(record.folderNode);
		if (folder == fFolders.end()) {
			ADD_FAILURE() << record.name << ": no folder with inode " << record.folderNode;
			return record.name;
		}
		std::string path = folder->second + "/" + record.name;
		struct stat st = lstat_of(path);
		EXPECT_EQ(record.node, static_cast<inode_t>(st.st_ino)) << path;
		EXPECT_EQ(record.device, static_cast<device_t>(st.st_dev)) << path;
		EXPECT_EQ(record.folderDevice, static_cast<device_t>(st.st_dev)) << path;
		return path;
	}

	// Each folder's contents come right after its own entry.
	static void ExpectPreOrder(const std::vector<std::string>& paths)
	{
		for (size_t i = 0; i < paths.size(); i++) {
			std::string prefix = paths[i].empty() ? "" : paths[i] + "/";
			size_t below = std::count_if(paths.begin(), paths.end(), [&](const std::string& p) {
				return p != paths[i] && p.compare(0, prefix.size(), prefix) == 0;
			});
			for (size_t j = i + 1; j <= i + below && j < paths.size(); j++)
				EXPECT_EQ(paths[j].compare(0, prefix.size(), prefix), 0)
				    << paths[j] << " interrupts the contents of " << paths[i];
		}
	}

	std::string fTop;
	std::vector<std::string> fExpected;
	std::map<inode_t, std::string> fFolders;
};

std::multiset<std::string> as_set(const std::vector<std::string>& paths)
{
	return std::multiset<std::string>(paths.begin(), paths.end());
}

} // namespace

TEST_F(NodeWalkerTest, WalksTheTreeOnceWithoutEnteringLinks)
{
	for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
		for (bool includeTop : {false, true}) {
			SCOPED_TRACE(std::string(form_name(form)) + (includeTop ? " with top" : ""));
			TNodeWalker walker(fTop.c_str(), includeTop);
			int32 last;
			std::vector<std::string> paths = Walk(&walker, form, &last);
			EXPECT_EQ(last, form == Form::kRecords ? 0 : Y_ENTRY_NOT_FOUND);
			std::vector<std::string> expected = fExpected;
			if (includeTop) {
				ASSERT_FALSE(paths.empty());
				EXPECT_EQ(paths.front(), "");
				expected.push_back("");
			}
			EXPECT_EQ(as_set(paths), as_set(expected));
			if (form != Form::kRecords)
				ExpectPreOrder(paths);
			EXPECT_EQ(walker.CountEntries(), -1);
		}
	}
}

TEST_F(NodeWalkerTest, StartsOnAFolderGivenAsRefOrDirectory)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(fTop.c_str(), &ref), Y_OK);
	TNodeWalker byRef(&ref, true);
	std::vector<std::string> withTop = fExpected;
	withTop.push_back("");
	EXPECT_EQ(as_set(Walk(&byRef, Form::kRefs)), as_set(withTop));

	YDirectory folder(fTop.c_str());
	TNodeWalker byFolder(&folder);
	EXPECT_EQ(as_set(Walk(&byFolder, Form::kRefs)), as_set(fExpected));
}

TEST_F(NodeWalkerTest, FollowingLinksInEntriesStillEnds)
{
	// Entries come as the links' targets, but the walk enters only the
	// folders the tree holds.
	TNodeWalker walker(fTop.c_str());
	status_t last;
	std::vector<std::string> paths = read_entry_paths(&walker, true, &last, 1000);
	EXPECT_EQ(last, Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(paths.size(), fExpected.size());
	EXPECT_EQ(std::count(paths.begin(), paths.end(), fTop + "/a"), 3); // a, self, link
	EXPECT_EQ(std::count(paths.begin(), paths.end(), fTop), 1);        // up
}

TEST_F(NodeWalkerTest, EntryThatIsNoFolderIsHandedOutAlone)
{
	for (const char* name : {"c", "broken"}) {
		std::string path = fTop + "/" + name;
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
		for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
			SCOPED_TRACE(std::string(name) + " " + form_name(form));
			TNodeWalker byPath(path.c_str(), true);
			TNodeWalker byRef(&ref, true);
			for (TNodeWalker* walker : {&byPath, &byRef}) {
				int32 last;
				std::vector<std::string> paths = Walk(walker, form, &last);
				ASSERT_EQ(paths.size(), 1u);
				EXPECT_EQ(lstat_of(fTop + "/" + paths[0]).st_ino, lstat_of(path).st_ino);
				EXPECT_EQ(last, form == Form::kRecords ? 0 : Y_ENTRY_NOT_FOUND);
				EXPECT_EQ(walker->Rewind(), Y_OK);
				EXPECT_EQ(Walk(walker, form), paths);
			}
		}
	}
}

TEST_F(NodeWalkerTest, EmptyFolderAndMissingPathEndAtOnce)
{
	std::string empty = MakeFolder("empty");
	for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		int32 end = form == Form::kRecords ? 0 : Y_ENTRY_NOT_FOUND;
		int32 last;
		TNodeWalker emptyWalker(empty.c_str());
		EXPECT_TRUE(Walk(&emptyWalker, form, &last).empty());
		EXPECT_EQ(last, end);

		TNodeWalker withTop(empty.c_str(), true);
		EXPECT_EQ(Walk(&withTop, form, &last), std::vector<std::string>{"../" + empty});
		EXPECT_EQ(last, end);

		TNodeWalker missing((fRoot + "/nope/deeper").c_str(), true);
		EXPECT_TRUE(Walk(&missing, form, &last).empty());
		EXPECT_EQ(last, end);
		missing.Rewind();
		EXPECT_TRUE(Walk(&missing, form, &last).empty());
	}
}

TEST_F(NodeWalkerTest, RewindStartsTheWalkAgain)
{
	for (Form form : {Form::kRefs, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		TNodeWalker fresh(fTop.c_str(), true);
		std::vector<std::string> whole = Walk(&fresh, form);

		TNodeWalker walker(fTop.c_str(), true);
		alignas(8) char buffer[1024];
		entry_ref ref;
		for (int i = 0; i < 5; i++) {
			if (form == Form::kRefs)
				ASSERT_EQ(walker.GetNextRef(&ref), Y_OK);
			else
				ASSERT_GT(
				    walker.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 1), 0);
		}
		EXPECT_EQ(walker.Rewind(), Y_OK);
		EXPECT_EQ(Walk(&walker, form), whole);
	}
}

TEST_F(NodeWalkerTest, RecordThatDoesNotFitIsKept)
{
	TNodeWalker walker(fTop.c_str(), true);
	alignas(8) char buffer[1024];
	dirent* record = reinterpret_cast<dirent*>(buffer);
	size_t tooSmall = offsetof(dirent, d_name) + 2;
	// The top folder's own record, then one read from a folder.
	EXPECT_EQ(walker.GetNextDirents(record, tooSmall, 1), Y_BAD_VALUE);
	ASSERT_EQ(walker.GetNextDirents(record, sizeof(buffer), 1), 1);
	EXPECT_STREQ(record->d_name, "top");
	EXPECT_EQ(walker.GetNextDirents(record, tooSmall, 1), Y_BAD_VALUE);
	EXPECT_EQ(walker.GetNextDirents(record, sizeof(buffer), 0), 0);
	EXPECT_EQ(as_set(Walk(&walker, Form::kRecords)), as_set(fExpected));
}

TEST_F(NodeWalkerTest, RecordsOfManyAtATimeEnterEachFolder)
{
	TNodeWalker walker(fTop.c_str());
	alignas(8) char buffer[8192];
	std::vector<std::string> paths;
	int32 count;
	while ((count = walker.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) > 0) {
		dirent* record = reinterpret_cast<dirent*>(buffer);
		for (int32 i = 0; i < count; i++) {
			paths.push_back(Relative(PathOf(to_record(record))));
			record = YPrivate::EntryListBase::Next(record);
		}
	}
	EXPECT_EQ(count, 0);
	EXPECT_EQ(as_set(paths), as_set(fExpected));
}

TEST_F(NodeWalkerTest, UnreadableFolderIsLeft)
{
	std::string locked = fTop + "/a/b";
	std::vector<std::string> expected;
	for (const std::string& path : fExpected) {
		if (path.compare(0, 4, "a/b/") != 0)
			expected.push_back(path);
	}
	// What the walks found, compared in the caller: the walks may run in a
	// child process.
	auto walk = [&]() {
		std::string problems;
		auto expect = [&](bool ok, const char* what) {
			if (!ok)
				problems += std::string(what) + "; ";
		};
		TNodeWalker byRefs(fTop.c_str());
		expect(as_set(Walk(&byRefs, Form::kRefs)) == as_set(expected), "refs");
		// Records: the folder's error is answered once, then the walk goes
		// on with the rest.
		TNodeWalker byRecords(fTop.c_str());
		int32 last;
		std::vector<std::string> paths = Walk(&byRecords, Form::kRecords, &last);
		expect(last == Y_PERMISSION_DENIED, "records error");
		std::vector<std::string> rest = Walk(&byRecords, Form::kRecords, &last);
		paths.insert(paths.end(), rest.begin(), rest.end());
		expect(last == 0, "records end");
		expect(as_set(paths) == as_set(expected), "records");
		return problems;
	};

	ASSERT_EQ(chmod(locked.c_str(), 0), 0);
	if (geteuid() != 0) {
		EXPECT_EQ(walk(), "");
	} else {
		// Permissions do not bind root: the walks run as nobody, in a child.
		for (const std::string& path : {test_home::Root(), fRoot})
			ASSERT_EQ(chmod(path.c_str(), 0755), 0);
		IndexFolders(); // while root can read them all
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		EXPECT_EXIT(
		    {
			    if (setegid(65534) != 0 || seteuid(65534) != 0)
				    _exit(2);
			    std::string problems = walk();
			    fprintf(stderr, "%s", problems.c_str());
			    // The child has a home of its own, which root removes.
			    if (seteuid(0) == 0) {
				    std::error_code error;
				    std::filesystem::remove_all(test_home::Root(), error);
			    }
			    _exit(problems.empty() ? 0 : 1);
		    },
		    testing::ExitedWithCode(0), "");
	}
	chmod(locked.c_str(), 0755);
}

namespace {

// The roots of the roster's volumes that pass the walker's tests, by the
// entry_ref of each root folder.
std::vector<entry_ref> qualifying_roots(bool knowsAttributes, bool writable)
{
	std::vector<entry_ref> roots;
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if ((knowsAttributes && !volume.KnowsAttr()) || (writable && volume.IsReadOnly()))
			continue;
		YDirectory root;
		YEntry entry;
		entry_ref ref;
		if (volume.GetRootDirectory(&root) == Y_OK && root.GetEntry(&entry) == Y_OK &&
		    entry.GetRef(&ref) == Y_OK)
			roots.push_back(ref);
	}
	return roots;
}

} // namespace

TEST_F(NodeWalkerTest, VolumeWalkerStartsEachQualifyingVolumeInTurn)
{
	for (bool knowsAttributes : {false, true}) {
		for (bool writable : {false, true}) {
			SCOPED_TRACE(testing::Message()
			             << "attributes " << knowsAttributes << " writable " << writable);
			// Other programs and tests mount and unmount meanwhile: a walk
			// counts when the volumes stayed the same throughout.
			for (int attempt = 0;; attempt++) {
				ASSERT_LT(attempt, 10) << "the volumes never held still";
				std::vector<entry_ref> before = qualifying_roots(knowsAttributes, writable);
				TVolWalker walker(knowsAttributes, writable, true);
				std::vector<entry_ref> started;
				std::vector<status_t> ends;
				entry_ref ref;
				for (int pass = 0; pass < 2; pass++) {
					do {
						if (walker.GetNextRef(&ref) == Y_OK)
							started.push_back(ref);
					} while (walker.NextVolume() == Y_OK);
					ends.push_back(walker.GetNextRef(&ref));
					alignas(8) char buffer[1024];
					ends.push_back(
					    walker.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer)));
					walker.Rewind();
				}
				if (qualifying_roots(knowsAttributes, writable) != before)
					continue;
				// At the end, refs answer "not found" and records 0, on both passes.
				EXPECT_EQ(ends,
				          (std::vector<status_t>{Y_ENTRY_NOT_FOUND, 0, Y_ENTRY_NOT_FOUND, 0}));
				std::vector<entry_ref> twice = before;
				twice.insert(twice.end(), before.begin(), before.end());
				EXPECT_EQ(started, twice);
				break;
			}
		}
	}
}

TEST_F(NodeWalkerTest, VolumeWalkerWalksEachVolumeToItsEnd)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a tmpfs takes root";
	// Two small volumes of the test's own, next to each other in the roster
	// (other tests may mount volumes of their own meanwhile).
	std::unique_ptr<Mount> first, second;
	for (int attempt = 0; attempt < 5; attempt++) {
		second.reset();
		first = std::make_unique<Mount>(MakeFolder("first"));
		second = std::make_unique<Mount>(MakeFolder("second"));
		if (!first->Mounted() || !second->Mounted())
			GTEST_SKIP() << "mount refused a tmpfs here";
		std::vector<device_t> devices = YPrivate::roster_devices();
		auto at = std::find(devices.begin(), devices.end(), first->Root().device);
		if (at != devices.end() && at + 1 != devices.end() && at[1] == second->Root().device)
			break;
		second.reset();
		first.reset();
	}
	ASSERT_TRUE(first && second) << "the two volumes never came next to each other";
	MakeFile("first/f1");
	MakeFile("first/sub/f2");
	MakeFile("second/s1");

	for (Form form : {Form::kRefs, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		// What comes next: the node it names (the volume root's node for a
		// root) and its name.
		auto next = [form](TVolWalker* walker, node_ref* node, std::string* name) {
			if (form == Form::kRefs) {
				entry_ref ref;
				if (walker->GetNextRef(&ref) != Y_OK)
					return false;
				struct stat st = lstat_of(path_of(ref));
				*node = node_ref(st.st_dev, st.st_ino);
				*name = ref.name;
				return true;
			}
			alignas(8) char buffer[1024];
			if (walker->GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 1) < 1)
				return false;
			dirent* record = reinterpret_cast<dirent*>(buffer);
			*node = node_ref(record->d_dev, record->d_ino);
			*name = record->d_name;
			return true;
		};

		TVolWalker walker(false, false, true);
		node_ref node;
		std::string name;
		// Volume by volume to the first of the test's.
		bool found = false;
		for (int volume = 0; volume < 1000 && !found; volume++) {
			if (next(&walker, &node, &name))
				found = node == first->Root();
			if (!found && walker.NextVolume() != Y_OK)
				break;
		}
		ASSERT_TRUE(found);
		std::multiset<std::string> inFirst;
		while (next(&walker, &node, &name) && node != second->Root()) {
			EXPECT_EQ(node.device, first->Root().device) << name;
			inFirst.insert(name);
		}
		EXPECT_EQ(inFirst, (std::multiset<std::string>{"f1", "sub", "f2"}));
		// The walk went on by itself with the second volume.
		ASSERT_EQ(node, second->Root());
		ASSERT_TRUE(next(&walker, &node, &name));
		EXPECT_EQ(name, "s1");
		EXPECT_EQ(node.device, second->Root().device);
		if (next(&walker, &node, &name)) {
			EXPECT_NE(node.device, second->Root().device) << name;
		}
	}
}

TEST_F(NodeWalkerTest, VolumeWalkDoesNotEnterOtherVolumesMountedInIt)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a tmpfs takes root";
	Mount outer(MakeFolder("outer"));
	if (!outer.Mounted())
		GTEST_SKIP() << "mount refused a tmpfs here";
	std::string tag = std::to_string(getpid());
	MakeFile("outer/own-" + tag);
	Mount inner(MakeFolder("outer/inner-" + tag));
	ASSERT_TRUE(inner.Mounted());
	MakeFile("outer/inner-" + tag + "/hidden-" + tag);

	TVolWalker walker(false, false, true);
	entry_ref ref;
	bool found = false;
	for (int volume = 0; volume < 1000 && !found; volume++) {
		found = walker.GetNextRef(&ref) == Y_OK &&
		        lstat_of(path_of(ref)).st_dev == static_cast<dev_t>(outer.Root().device);
		if (!found && walker.NextVolume() != Y_OK)
			break;
	}
	ASSERT_TRUE(found);
	// The rest of the walk: the outer volume, the inner one in its own turn,
	// and whatever was mounted after them.
	std::multiset<std::string> names;
	for (int read = 0; read < 100000 && walker.GetNextRef(&ref) == Y_OK; read++)
		names.insert(ref.name);
	EXPECT_EQ(names.count("own-" + tag), 1u);
	EXPECT_EQ(names.count("hidden-" + tag), 1u);
	// The mount point in the outer walk, the inner volume's root in its own.
	EXPECT_EQ(names.count("inner-" + tag), 2u);
}

TEST_F(NodeWalkerTest, QueryWalkerRunsThePredicateOnEveryVolume)
{
	// Queries start at the test's tree on the volume that holds it.
	setenv("ORCHARD_QUERY_ROOT", fRoot.c_str(), 1);
	std::string tag = "walkerquery" + std::to_string(getpid());
	std::multiset<std::string> made;
	for (const char* place : {"q1", "top/q2", "top/a/b/q3"}) {
		std::string path = MakeFile(std::string(place) + "-" + tag);
		made.insert(path.substr(path.rfind('/') + 1));
	}
	std::string predicate = "name == \"*-" + tag + "\"";
	for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		YOrchardPrivate::TQueryWalker walker(predicate.c_str());
		EXPECT_EQ(walker.CountEntries(), -1);
		for (int pass = 0; pass < 2; pass++) {
			int32 last;
			std::vector<std::string> names;
			if (form == Form::kRecords) {
				for (const Record& record : read_records(&walker, &last, 1000))
					names.push_back(record.name);
			} else {
				std::vector<std::string> paths =
				    form == Form::kRefs ? read_ref_paths(&walker, &last, 1000)
				                        : read_entry_paths(&walker, false, &last, 1000);
				for (const std::string& path : paths)
					names.push_back(path.substr(path.rfind('/') + 1));
			}
			EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()), made);
			EXPECT_EQ(last, form == Form::kRecords ? 0 : Y_ENTRY_NOT_FOUND);
			walker.Rewind();
		}
	}

	YOrchardPrivate::TQueryWalker none(("name == \"nothing-" + tag + "\"").c_str());
	entry_ref ref;
	EXPECT_EQ(none.GetNextRef(&ref), Y_ENTRY_NOT_FOUND);
}
