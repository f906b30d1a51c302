// The shared clipboard: what one holder commits the others see, watchers hear
// of every commit, uncommitted changes can be reverted, and another process's
// commit arrives here.
#include "app/Clipboard.h"

#include "RemoteAppSupport.h"
#include "app/AppDefs.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

using app_test::kTestAppSignature;
using app_test::RunningLooper;

namespace {

std::string text_of(YClipboard& clipboard)
{
	std::string text;
	if (!clipboard.Lock())
		return "(not locked)";
	const void* data;
	ssize_t size;
	if (clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK)
		text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
	clipboard.Unlock();
	return text;
}

void put_text(YClipboard& clipboard, const char* text, bool commit = true)
{
	ASSERT_TRUE(clipboard.Lock());
	clipboard.Clear();
	clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, text, static_cast<ssize_t>(strlen(text)));
	if (commit) {
		EXPECT_EQ(clipboard.Commit(), Y_OK);
	}
	clipboard.Unlock();
}

TEST(ClipboardTest, CommitsAreSharedAndWatched)
{
	YClipboard writer("test"), reader("test");
	EXPECT_EQ(writer.Data(), nullptr);
	EXPECT_EQ(writer.Commit(), Y_NOT_ALLOWED);
	RunningLooper watcher;
	ASSERT_EQ(reader.StartWatching(watcher.Messenger()), Y_OK);

	put_text(writer, "first");
	EXPECT_EQ(text_of(reader), "first");
	ASSERT_TRUE(watcher.recorder->WaitFor(1));
	YMessage notice = watcher.recorder->Messages()[0];
	EXPECT_EQ(notice.what, Y_CLIPBOARD_CHANGED);
	const char* name;
	EXPECT_EQ(notice.FindString("name", &name), Y_OK);
	EXPECT_STREQ(name, "test");

	// Dropped on Unlock, or by Revert, without a commit.
	put_text(writer, "never committed", false);
	EXPECT_EQ(text_of(reader), "first");
	ASSERT_TRUE(writer.Lock());
	writer.Data()->AddString("junk", "x");
	EXPECT_EQ(writer.Revert(), Y_OK);
	EXPECT_FALSE(writer.Data()->HasData("junk", Y_STRING_TYPE));
	writer.Unlock();

	// Another clipboard is another store.
	YClipboard other("other");
	EXPECT_EQ(text_of(other), "");

	ASSERT_EQ(reader.StopWatching(watcher.Messenger()), Y_OK);
	put_text(writer, "second");
	EXPECT_EQ(text_of(reader), "second");
	// A commit tells its watchers before it returns: a marker sent after it
	// comes back once the watcher has handled whatever came.
	ASSERT_TRUE(watcher.Settle());
	EXPECT_EQ(watcher.recorder->Messages().size(), 1u);
}

class ClipboardBetweenProcesses : public app_test::RemoteAppTest
{
};

TEST_F(ClipboardBetweenProcesses, AnotherProcessCommitReachesOurWatcher)
{
	YClipboard clipboard("system");
	RunningLooper watcher;
	ASSERT_EQ(clipboard.StartWatching(watcher.Messenger()), Y_OK);
	team_id team;
	ASSERT_EQ(oz_roster->Launch(kTestAppSignature, static_cast<YMessage*>(nullptr), &team), Y_OK);
	YMessage request('clip'), reply;
	request.AddString("text", "from afar");
	ASSERT_EQ(YMessenger(kTestAppSignature).SendMessage(&request, &reply), Y_OK);
	int32 error = Y_ERROR;
	reply.FindInt32("error", &error);
	EXPECT_EQ(error, Y_OK);
	EXPECT_EQ(text_of(clipboard), "from afar");
	ASSERT_TRUE(watcher.recorder->WaitFor(1));
	EXPECT_EQ(watcher.recorder->Messages()[0].what, Y_CLIPBOARD_CHANGED);
	EXPECT_EQ(clipboard.DataSource().Team(), team);
}

} // namespace
