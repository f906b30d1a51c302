// The file clipboard on real folders of the temporary home, with the
// clipboard's watcher running in this process as it runs in the program:
// cut files move on paste and paste again as copies, clipped files are
// followed when renamed or removed from outside, and what another process
// puts on the clipboard is never taken for clipped files.
#include "FileOpsTestSupport.h"
#include "Subprocess.h"

#include "fileops/ClipboardRefsWatcher.h"
#include "fileops/FSClipboard.h"

#include "services/Model.h"

#include "app/Clipboard.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>

using namespace fileops_test;
using namespace YPrivate;

namespace {

// Stands for a registered pose view: keeps the clipboard notices it gets.
class NoticeRecorder : public YLooper
{
public:
	NoticeRecorder() : YLooper("clipboard notices") {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != kClipboardPosesChanged)
			return YLooper::MessageReceived(message);
		std::lock_guard<std::mutex> hold(fLock);
		bool clear = false;
		message->FindBool("clearClipboard", &clear);
		fNotices.push_back({clear, !message->HasData("device", Y_INT32_TYPE)});
	}

	// Whether a notice came that drops every mark (clear, and no folder).
	bool GotDropAll()
	{
		std::lock_guard<std::mutex> hold(fLock);
		for (const auto& notice : fNotices) {
			if (notice.first && notice.second)
				return true;
		}
		return false;
	}

	size_t Count()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fNotices.size();
	}

private:
	std::mutex fLock;
	std::vector<std::pair<bool, bool>> fNotices;
};

std::unique_ptr<Model> model_of(const std::string& path)
{
	YEntry entry(path.c_str());
	entry_ref ref;
	EXPECT_EQ(entry.GetRef(&ref), Y_OK) << path;
	return std::make_unique<Model>(&ref);
}

node_ref node_of(const std::string& path)
{
	YEntry entry(path.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK) << path;
	return node;
}

// The clipped entries as they stand on the shared clipboard.
std::vector<ClippedEntry> clipped_now()
{
	YClipboard* clipboard = FileClipboard();
	if (!clipboard->Lock())
		return {};
	std::vector<ClippedEntry> entries = ClipboardEntries(*clipboard->Data());
	clipboard->Unlock();
	return entries;
}

class FSClipboardTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FSClipboardClear();
		fWatcher = new YClipboardRefsWatcher;
		fWatcher->Run();
		fRecorder = new NoticeRecorder;
		fRecorder->Run();
		FSClipboardStartWatch(YMessenger(fRecorder));
		fRoot = fresh_folder(test_home::Path("clipboard"));
	}

	void TearDown() override
	{
		FSClipboardStopWatch(YMessenger(fRecorder));
		for (YLooper* looper :
		     {static_cast<YLooper*>(fWatcher), static_cast<YLooper*>(fRecorder)}) {
			looper->Lock();
			looper->Quit();
		}
		// The watcher is gone before the next test makes its own.
		EXPECT_TRUE(
		    test_wait::WaitUntil([] { return YClipboardRefsWatcher::Current() == nullptr; }));
		FSClipboardClear();
	}

	int32 Clip(const std::vector<std::string>& paths, uint32 mode, bool clear = true)
	{
		std::vector<std::unique_ptr<Model>> owned;
		std::vector<Model*> models;
		for (const std::string& path : paths) {
			owned.push_back(model_of(path));
			models.push_back(owned.back().get());
		}
		node_ref folder = node_of(fRoot + "/src");
		return FSClipboardAddModels(&folder, models, mode, clear);
	}

	bool Paste(const std::string& folder, uint32 linkMode = 0)
	{
		std::unique_ptr<Model> target = model_of(folder);
		return FSClipboardPaste(target.get(), linkMode);
	}

	YClipboardRefsWatcher* fWatcher = nullptr;
	NoticeRecorder* fRecorder = nullptr;
	std::string fRoot;
};

TEST_F(FSClipboardTest, CutFilesMoveOnPasteThenPasteAgainAsCopies)
{
	std::string source = fresh_folder(fRoot + "/src");
	std::string moved = fresh_folder(fRoot + "/moved");
	std::string copied = fresh_folder(fRoot + "/copied");
	write_file(source + "/a", "first");
	write_file(source + "/b", "second");
	// The Trash is never clipped, whatever is selected with it.
	YPath trash;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	std::string trashPath = trash.Path();

	EXPECT_EQ(Clip({source + "/a", trashPath, source + "/b"}, kClipboardCut), 2);
	EXPECT_TRUE(FSClipboardHasRefs());
	EXPECT_EQ(FSClipboardFindNodeMode(model_of(source + "/a").get(), false), kClipboardCut);
	EXPECT_TRUE(fWatcher->IsWatching(node_of(source + "/b")));

	ASSERT_TRUE(Paste(moved));
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		return entry_names(moved) == std::vector<std::string>{"a", "b"} &&
		       entry_names(source).empty();
	}));
	EXPECT_EQ(read_file(moved + "/a"), "first");
	// The watcher followed both files to their new folder; they are copies now.
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		std::vector<ClippedEntry> entries = clipped_now();
		return entries.size() == 2 && entries[0].ref.directory == node_of(moved).node &&
		       entries[1].ref.directory == node_of(moved).node;
	}));
	for (const ClippedEntry& entry : clipped_now())
		EXPECT_EQ(entry.mode, kClipboardCopy);

	ASSERT_TRUE(Paste(copied));
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		return entry_names(copied) == std::vector<std::string>{"a", "b"};
	}));
	EXPECT_TRUE(test_wait::WaitUntil([&] { return read_file(copied + "/b") == "second"; }));
	EXPECT_EQ(entry_names(moved), (std::vector<std::string>{"a", "b"}));
	// Pasting where the files already are does nothing to them.
	EXPECT_TRUE(Paste(moved));
	EXPECT_EQ(entry_names(moved), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FSClipboardTest, AddingACutToAClippedCopyMakesItACut)
{
	std::string source = fresh_folder(fRoot + "/src");
	write_file(source + "/a", "a");
	write_file(source + "/b", "b");
	EXPECT_EQ(Clip({source + "/a"}, kClipboardCopy), 1);
	EXPECT_EQ(Clip({source + "/a", source + "/b"}, kClipboardCut, false), 2);
	std::vector<ClippedEntry> entries = clipped_now();
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[0].mode, kClipboardCut);
	EXPECT_EQ(entries[1].mode, kClipboardCut);
}

TEST_F(FSClipboardTest, ClippedFileIsFollowedWhenRenamedAndDroppedWhenRemoved)
{
	std::string source = fresh_folder(fRoot + "/src");
	std::string elsewhere = source;
	write_file(source + "/c", "c");
	node_ref node = node_of(source + "/c");
	EXPECT_EQ(Clip({source + "/c"}, kClipboardCopy), 1);

	ASSERT_EQ(rename((source + "/c").c_str(), (elsewhere + "/renamed").c_str()), 0);
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		std::vector<ClippedEntry> entries = clipped_now();
		return entries.size() == 1 && strcmp(entries[0].ref.name, "renamed") == 0 &&
		       entries[0].ref.directory == node_of(elsewhere).node;
	}));
	// Looked up by its new ref, the file is still a clipped copy.
	EXPECT_EQ(FSClipboardFindNodeMode(model_of(elsewhere + "/renamed").get(), false),
	          kClipboardCopy);

	ASSERT_EQ(unlink((elsewhere + "/renamed").c_str()), 0);
	ASSERT_TRUE(test_wait::WaitUntil([&] { return clipped_now().empty(); }));
	EXPECT_FALSE(fWatcher->IsWatching(node));
}

// What another process puts there: plain text, or fields shaped like a cut
// file whose ref names the parent of a folder.
struct ForeignCase
{
	const char* kind;
	bool holdsRefs;
};

class ForeignClipboardTest : public FSClipboardTest,
                             public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P(ForeignClipboardTest, IsNeverTakenForClippedFiles)
{
	std::string source = fresh_folder(fRoot + "/src");
	std::string target = fresh_folder(fRoot + "/target");
	std::string inner = fresh_folder(source + "/inner");
	write_file(source + "/kept", "kept");
	EXPECT_EQ(Clip({source + "/kept"}, kClipboardCut), 1);

	std::vector<std::string> argv{CLIPBOARD_WRITER_PATH, GetParam().kind};
	if (std::string(GetParam().kind) == "forged") {
		node_ref folder = node_of(inner);
		node_ref parent = node_of(source);
		argv.push_back(std::to_string(folder.device));
		argv.push_back(std::to_string(folder.node));
		argv.push_back(std::to_string(parent.node));
	}
	ASSERT_EQ(test_process::run(argv), 0);

	EXPECT_EQ(FSClipboardHasRefs(), GetParam().holdsRefs);
	// The marks of every view go once the clipboard no longer holds files.
	if (!GetParam().holdsRefs) {
		EXPECT_TRUE(test_wait::WaitUntil([&] { return fRecorder->GotDropAll(); }));
	}
	EXPECT_EQ(FSClipboardFindNodeMode(model_of(source + "/kept").get(), true), 0u);
	Paste(target);
	// The forged entry left the clipboard; nothing moved.
	EXPECT_TRUE(clipped_now().empty());
	EXPECT_TRUE(entry_names(target).empty());
	EXPECT_EQ(entry_names(source), (std::vector<std::string>{"inner", "kept"}));
}

INSTANTIATE_TEST_SUITE_P(Foreign, ForeignClipboardTest,
                         ::testing::Values(ForeignCase{"text", false}, ForeignCase{"forged", true}),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
