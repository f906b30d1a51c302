/*
 * Reads entry lists over real folders: plain lists, chains of them, cached lists and a wrapped
 * walker. Most of the comparisons go through read_names, which reads a list as refs, entries or
 * records and reports the names along with the answer that ended the read. The yardstick is
 * folder_order, what a plain directory read gives. Chains and cached refs keep that order, while
 * cached records are sorted by inode within a batch and so are compared as sets. A list remembers
 * its place, so reading it again takes a Rewind.
 */
#include "services/EntryIterator.h"

#include "EntryListTestSupport.h"
#include "services/NodeWalker.h"

#include "storage/Directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace entry_list_test;
using YPrivate::CachedDirectoryEntryList;
using YPrivate::CachedEntryIterator;
using YPrivate::CachedEntryIteratorList;
using YPrivate::DirectoryEntryList;
using YPrivate::EntryIteratorList;
using YPrivate::EntryListBase;
using YPrivate::TWalkerWrapper;

namespace {

std::string leaf(const std::string& path)
{
	// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
	return path.substr(path.rfind('/') + 1);
}

std::vector<std::string> names_of(const std::vector<Record>& records)
{
	std::vector<std::string> names;
	for (const Record& record : records)
		names.push_back(record.name);
	return names;
}

std::vector<std::string> leaves(const std::vector<std::string>& paths)
{
	std::vector<std::string> names;
	for (const std::string& path : paths)
		names.push_back(leaf(path));
	return names;
}

std::multiset<std::string> as_set(const std::vector<std::string>& names)
{
	// Drops the order but keeps duplicates, so an entry handed out twice still fails a comparison.
	return std::multiset<std::string>(names.begin(), names.end());
}

// The names of a folder in the order the folder itself gives them.
std::vector<std::string> folder_order(const std::string& path)
{
	// Opened anew for each call, so the reading starts at the first entry.
	YDirectory folder(path.c_str());
	return leaves(read_ref_paths(&folder));
}

// Reads a list through one of its forms, as names: what came, and the answer
// that ended it.
enum class Form { kRefs, kEntries, kRecords };

// The forms end differently: refs and entries with an error such as Y_ENTRY_NOT_FOUND, records
// with a count of 0.
std::vector<std::string> read_names(YEntryList* list, Form form, int32* last)
{
	switch (form) {
	case Form::kRefs:
		return leaves(read_ref_paths(list, last));
	case Form::kEntries:
		return leaves(read_entry_paths(list, false, last));
	case Form::kRecords:
		return names_of(read_records(list, last));
	}
	return {};
}

const char* form_name(Form form)
{
	return form == Form::kRefs ? "refs" : form == Form::kEntries ? "entries" : "records";
}

class EntryIteratorTest : public EntryListTest
{
protected:
	// A folder of count files named prefix0, prefix1, ...
	std::string MakeFolderOf(const std::string& relative, int count,
	                         const std::string& prefix = "file")
	{
		std::string folder = MakeFolder(relative);
		for (int i = 0; i < count; i++)
			MakeFile(relative + "/" + prefix + std::to_string(i));
		return folder;
	}

	static DirectoryEntryList* ListOf(const std::string& path)
	{
		YDirectory folder(path.c_str());
		// The folder object ends with this function while the list lives on, so the list cannot
		// lean on it. The callers hand the list to a chain and do not delete it themselves.
		return new DirectoryEntryList(folder);
	}
};

} // namespace

TEST_F(EntryIteratorTest, ChainReadsItsListsInOrderPastEmptyOnes)
{
	std::string a = MakeFolderOf("a", 3, "a");
	std::string b = MakeFolder("b");
	std::string c = MakeFolderOf("c", 2, "c");
	for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		EntryIteratorList chain;
		chain.AddItem(ListOf(a));
		chain.AddItem(ListOf(b));
		chain.AddItem(ListOf(c));
		// 3 + 0 + 2: the empty folder adds nothing, and must not end the reading either.
		EXPECT_EQ(chain.CountEntries(), 5);

		int32 last;
		std::vector<std::string> names = read_names(&chain, form, &last);
		ASSERT_EQ(names.size(), 5u);
		// The chain does not sort: the first three names are those of a in its own order, the rest
		// those of c.
		EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), folder_order(a));
		EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()), folder_order(c));
		EXPECT_EQ(last, form == Form::kRecords ? 0 : Y_ENTRY_NOT_FOUND);
		// The end of the reading stays in InitCheck until the Rewind below sets it back to Y_OK.
		// The cast makes both sides of the comparison unsigned.
		EXPECT_EQ(static_cast<uint32>(chain.InitCheck()), 0x80006003u);
		EXPECT_EQ(chain.CountEntries(), 5);

		// Rewinding starts the chain over.
		EXPECT_EQ(chain.Rewind(), Y_OK);
		EXPECT_EQ(chain.InitCheck(), Y_OK);
		EXPECT_EQ(read_names(&chain, form, &last), names);
	}
}

TEST_F(EntryIteratorTest, ChainCountsItsListsWhileBeingRead)
{
	EntryIteratorList chain;
	chain.AddItem(ListOf(MakeFolderOf("a", 4)));
	chain.AddItem(ListOf(MakeFolderOf("b", 7)));
	entry_ref ref;
	// Six reads use up the four entries of the first list and go two into the second. The total
	// has to stay 4 + 7 = 11 across that change.
	for (int i = 0; i < 6; i++) {
		ASSERT_EQ(chain.GetNextRef(&ref), Y_OK);
		EXPECT_EQ(chain.CountEntries(), 11);
	}
}

TEST_F(EntryIteratorTest, ChainPassesOnAnErrorOfAList)
{
	std::string a = MakeFolderOf("a", 3, "a");
	std::string file = MakeFile("plain");
	std::string c = MakeFolderOf("c", 2, "c");
	// withThird decides whether a good list follows the failing one, which is what changes the
	// final answer for records.
	auto makeChain = [&](EntryIteratorList* chain, bool withThird) {
		chain->AddItem(ListOf(a));
		chain->AddItem(ListOf(file)); // not a folder: Y_BAD_VALUE
		if (withThird)
			chain->AddItem(ListOf(c));
	};

	// Entries and refs stop at the error and stay there.
	for (Form form : {Form::kRefs, Form::kEntries}) {
		SCOPED_TRACE(form_name(form));
		EntryIteratorList chain;
		makeChain(&chain, true);
		int32 last;
		EXPECT_EQ(read_names(&chain, form, &last), folder_order(a));
		EXPECT_EQ(last, Y_BAD_VALUE);
		EXPECT_EQ(chain.InitCheck(), Y_BAD_VALUE);
		// Read on without a Rewind: the error is given again, and the third list is never reached.
		EXPECT_TRUE(read_names(&chain, form, &last).empty());
		EXPECT_EQ(last, Y_BAD_VALUE);
	}

	// Records leave a list that gives none; the last list's error is the
	// chain's answer once it is through.
	EntryIteratorList through;
	makeChain(&through, true);
	int32 last;
	// 3 + 2: the failing list in the middle is passed over, and the end of the last list gives the
	// 0.
	EXPECT_EQ(read_names(&through, Form::kRecords, &last).size(), 5u);
	EXPECT_EQ(last, 0);

	EntryIteratorList endsOnError;
	makeChain(&endsOnError, false);
	EXPECT_EQ(read_names(&endsOnError, Form::kRecords, &last), folder_order(a));
	EXPECT_EQ(last, Y_BAD_VALUE);
}

TEST_F(EntryIteratorTest, NextStepsThroughTheRecordsOfAFolder)
{
	// The numbers run from 0 to 29, so the names differ in length, and Next has to go by each
	// record's own length.
	std::string folder = MakeFolderOf("a", 30, "a-rather-longer-name-");
	YDirectory directory(folder.c_str());
	// Aligned because the bytes are used as dirent records.
	alignas(8) char buffer[8192];
	int32 count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 100);
	ASSERT_EQ(count, 30);
	std::vector<std::string> names;
	dirent* record = reinterpret_cast<dirent*>(buffer);
	// Next also runs after the last record, but the loop ends before that pointer is read.
	for (int32 i = 0; i < count; i++, record = EntryListBase::Next(record))
		names.push_back(record->d_name);
	EXPECT_EQ(names, folder_order(folder));
}

TEST_F(EntryIteratorTest, CachedFolderOf100HandsOutInodeSortedBatches)
{
	std::string folder = MakeFolderOf("hundred", 100);
	// The folder's own device and inode, which each record has to name as its parent.
	struct stat own = lstat_of(folder);
	std::vector<std::string> order = folder_order(folder);
	ASSERT_EQ(order.size(), 100u);

	YDirectory directory(folder.c_str());
	CachedDirectoryEntryList list(directory);
	EXPECT_EQ(list.InitCheck(), Y_OK);
	EXPECT_EQ(list.CountEntries(), 100);
	int32 last;
	std::vector<Record> records = read_records(&list, &last);
	EXPECT_EQ(last, 0);
	ASSERT_EQ(records.size(), 100u);
	EXPECT_EQ(as_set(names_of(records)), as_set(order));

	// Batches of 40: each in ascending inode order, and holding the names
	// the folder gives in that stretch.
	for (size_t start = 0; start < 100; start += 40) {
		SCOPED_TRACE(start);
		size_t end = std::min<size_t>(start + 40, 100);
		auto first = records.begin() + start;
		auto past = records.begin() + end;
		EXPECT_TRUE(std::is_sorted(
		    first, past, [](const Record& x, const Record& y) { return x.node < y.node; }));
		std::vector<std::string> batch = names_of(std::vector<Record>(first, past));
		// Sorting may move a record only within its batch, so each batch has to hold the same
		// names as that stretch of the folder.
		EXPECT_EQ(as_set(batch),
		          as_set(std::vector<std::string>(order.begin() + start, order.begin() + end)));
	}

	// Each record names its own node and the folder it lies in.
	for (const Record& record : records) {
		SCOPED_TRACE(record.name);
		struct stat st = lstat_of(folder + "/" + record.name);
		EXPECT_EQ(record.node, static_cast<inode_t>(st.st_ino));
		EXPECT_EQ(record.device, static_cast<device_t>(st.st_dev));
		EXPECT_EQ(record.folderNode, static_cast<inode_t>(own.st_ino));
		EXPECT_EQ(record.folderDevice, static_cast<device_t>(own.st_dev));
		// A lower bound, since a record may be padded after the name and its terminating zero.
		EXPECT_GE(record.length, offsetof(dirent, d_name) + record.name.size() + 1);
	}
}

TEST_F(EntryIteratorTest, CachedRefsAndEntriesKeepTheFolderOrder)
{
	// 57 is more than one batch of 40, so the order also has to hold where the cache is filled
	// again.
	std::string folder = MakeFolderOf("a", 57);
	for (Form form : {Form::kRefs, Form::kEntries}) {
		SCOPED_TRACE(form_name(form));
		YDirectory directory(folder.c_str());
		CachedDirectoryEntryList list(directory);
		int32 last;
		EXPECT_EQ(read_names(&list, form, &last), folder_order(folder));
		EXPECT_EQ(last, Y_ENTRY_NOT_FOUND);
	}
}

TEST_F(EntryIteratorTest, CachedFolderOfLongNamesLosesNothing)
{
	// Records of 288 bytes: a batch ends when the buffer is nearly full, well
	// before 40 records.
	std::string folder = MakeFolder("long");
	std::set<std::string> made;
	for (int i = 0; i < 90; i++) {
		std::string name = std::to_string(i) + "-";
		// Fills each name up to 255 characters; the number in front keeps them different.
		name.append(255 - name.size(), 'n');
		MakeFile("long/" + name);
		made.insert(name);
	}
	YDirectory directory(folder.c_str());
	CachedDirectoryEntryList list(directory);
	int32 last;
	std::vector<std::string> names = names_of(read_records(&list, &last));
	EXPECT_EQ(last, 0);
	// The count rules out a name given twice, the set below a name that is lost.
	EXPECT_EQ(names.size(), 90u);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), made);
}

TEST_F(EntryIteratorTest, CachedRecordThatDoesNotFitIsKept)
{
	std::string folder = MakeFolderOf("a", 5);
	YDirectory directory(folder.c_str());
	CachedDirectoryEntryList undisturbed(directory);
	// Read in one go, this list gives the order that the interrupted reading below has to match.
	std::vector<std::string> expected = names_of(read_records(&undisturbed));

	CachedDirectoryEntryList list(directory);
	alignas(8) char buffer[1024];
	dirent* record = reinterpret_cast<dirent*>(buffer);
	std::vector<std::string> names;
	for (int i = 0; i < 2; i++) {
		ASSERT_EQ(list.GetNextDirents(record, sizeof(buffer), 1), 1);
		names.push_back(record->d_name);
	}
	// Too small for the next record: refused, not passed over.
	EXPECT_EQ(list.GetNextDirents(record, offsetof(dirent, d_name) + 2, 1), Y_BAD_VALUE);
	// Asking for no records gives 0 and uses none up.
	EXPECT_EQ(list.GetNextDirents(record, sizeof(buffer), 0), 0);
	// Has to begin with the third record, the one refused above; a lost or repeated record would
	// break the comparison.
	std::vector<std::string> rest = names_of(read_records(&list));
	names.insert(names.end(), rest.begin(), rest.end());
	EXPECT_EQ(names, expected);
}

TEST_F(EntryIteratorTest, CachedRewindReadsTheListAgain)
{
	std::string folder = MakeFolderOf("a", 100);
	YDirectory directory(folder.c_str());
	CachedDirectoryEntryList list(directory);
	alignas(8) char buffer[1024];
	// 55 reads end 15 records into the second batch of 40, so the cache still holds 25 when it is
	// rewound. If Rewind kept them, the reading would give 125 names.
	for (int i = 0; i < 55; i++)
		ASSERT_EQ(list.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 1), 1);
	EXPECT_EQ(list.Rewind(), Y_OK);
	std::vector<std::string> names = names_of(read_records(&list));
	// Compared as sets because the records come sorted within their batches.
	EXPECT_EQ(as_set(names), as_set(folder_order(folder)));
}

TEST_F(EntryIteratorTest, FolderThatFailsToOpenFailsEveryRead)
{
	const struct
	{
		const char* path;
		status_t status;
	} cases[] = {
	    {"missing", Y_ENTRY_NOT_FOUND},
	    {"plain", Y_BAD_VALUE},
	};
	MakeFile("plain");
	for (const auto& test : cases) {
		SCOPED_TRACE(test.path);
		// Neither path opens as a folder. The lists are built on that failed object and have to
		// carry its status.
		YDirectory directory((fRoot + "/" + test.path).c_str());
		DirectoryEntryList plain(directory);
		CachedDirectoryEntryList cached(directory);
		for (EntryListBase* list :
		     {static_cast<EntryListBase*>(&plain), static_cast<EntryListBase*>(&cached)}) {
			EXPECT_EQ(list->InitCheck(), test.status);
			entry_ref ref;
			YEntry entry;
			alignas(8) char buffer[1024];
			EXPECT_EQ(list->GetNextRef(&ref), test.status);
			EXPECT_EQ(list->GetNextEntry(&entry), test.status);
			EXPECT_EQ(list->GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer), 1),
			          test.status);
			// Rewinding must not turn the failure into Y_OK.
			EXPECT_EQ(list->Rewind(), test.status);
		}
	}
}

TEST_F(EntryIteratorTest, CacheHandsOnTheErrorThatEndedABatch)
{
	std::string a = MakeFolderOf("a", 3, "a");
	std::string file = MakeFile("plain");
	for (Form form : {Form::kRefs, Form::kEntries, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		EntryIteratorList chain;
		chain.AddItem(ListOf(a));
		chain.AddItem(ListOf(file));
		// A batch of 40 would hold everything, so the error turns up while the first batch is
		// being filled. The three entries gathered before it have to come out first, then the
		// error.
		CachedEntryIterator cache(&chain, 40, true);
		int32 last;
		EXPECT_EQ(read_names(&cache, form, &last).size(), 3u);
		EXPECT_EQ(last, Y_BAD_VALUE);
	}
}

TEST_F(EntryIteratorTest, CachedChainOfCachedFoldersSortsEachBatch)
{
	// The desktop's form: several folders behind one cache of 10.
	const int counts[] = {12, 0, 15};
	CachedEntryIteratorList list;
	std::vector<std::string> all;
	for (int i = 0; i < 3; i++) {
		std::string folder =
		    MakeFolderOf("f" + std::to_string(i), counts[i], "f" + std::to_string(i) + "-");
		std::vector<std::string> order = folder_order(folder);
		all.insert(all.end(), order.begin(), order.end());
		YDirectory directory(folder.c_str());
		list.AddItem(new CachedDirectoryEntryList(directory));
	}
	EXPECT_EQ(list.CountEntries(), 27);
	// The second pass follows a Rewind and has to give everything again, in sorted batches.
	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass);
		int32 last;
		std::vector<Record> records = read_records(&list, &last);
		EXPECT_EQ(last, 0);
		ASSERT_EQ(records.size(), 27u);
		EXPECT_EQ(as_set(names_of(records)), as_set(all));
		// The batches start at 0, 10 and 20, the last with 7 records. Each inner list is sorted
		// already, but a batch that spans two folders needs sorting again.
		for (size_t start = 0; start < records.size(); start += 10) {
			auto past = records.begin() + std::min<size_t>(start + 10, records.size());
			EXPECT_TRUE(
			    std::is_sorted(records.begin() + start, past,
			                   [](const Record& x, const Record& y) { return x.node < y.node; }));
		}
		EXPECT_EQ(list.Rewind(), Y_OK);
	}
}

TEST_F(EntryIteratorTest, WrappedWalkerJoinsAChain)
{
	MakeFile("walk/one");
	MakeFile("walk/sub/two");
	std::string other = MakeFolderOf("other", 2, "other");
	for (Form form : {Form::kRefs, Form::kRecords}) {
		SCOPED_TRACE(form_name(form));
		// The pointer is kept so that the wrapper can be asked for its state after the chain has
		// moved past it.
		auto* wrapper =
		    new TWalkerWrapper(new YOrchardPrivate::TNodeWalker((fRoot + "/walk").c_str()));
		EntryIteratorList chain;
		chain.AddItem(wrapper);
		chain.AddItem(ListOf(other));
		int32 last;
		std::vector<std::string> names = read_names(&chain, form, &last);
		// Compared as a set, since the order of the walk is not what is tested. The folder sub
		// counts as an entry itself, next to the file inside it; the top folder walk does not.
		EXPECT_EQ(as_set(names), as_set({"one", "sub", "two", "other0", "other1"}));
		// The walker had no more records.
		EXPECT_EQ(static_cast<uint32>(wrapper->InitCheck()), 0x80006003u);
	}
}
