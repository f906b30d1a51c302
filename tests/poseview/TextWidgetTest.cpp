// Renaming in place on real files of a temporary home, in windows on the
// offscreen display: a click, the wait of the click interval, typed text and
// Enter rename the file; a name that is taken is asked about; Tab moves to
// the next editable column; each name that cannot be given leaves the file
// as it was and says why; names that are not valid UTF-8 show and rename.
#include "poseview/TextWidget.h"

#include "PoseViewTestSupport.h"
#include "poseview/MoreOptions.h"
#include "poseview/Pose.h"
#include "poseview/WidgetAttributeText.h"
#include "TemporaryHome.h"

#include "interface/TextView.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {


// Short, so that the tests wait little; long enough for a loaded machine to
// see the release before it ends.
constexpr bigtime_t kClickSpeed = 250000;

const char* const kCommentAttr = "Orchard:comment";

bool Exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

// Makes the folder one the user may not change, or lets it be changed
// again: without write permission, or for root, whom permissions do not
// stop, immutable.
bool ReadOnly(const std::string& folder, bool readOnly)
{
	if (geteuid() != 0)
		return chmod(folder.c_str(), readOnly ? 0555 : 0755) == 0;
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
	if (fd < 0)
		return false;
	int flags = 0;
	bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
	flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
	done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
	close(fd);
	return done;
}

class RenameTest : public testing::Test
{
protected:
	void SetUp() override
	{
		get_click_speed(&fOldClickSpeed);
		set_click_speed(kClickSpeed);
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}
	void TearDown() override
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
		set_click_speed(fOldClickSpeed);
	}

	void Show(uint32 mode, const std::vector<ColumnSpec>& columns = {})
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
		fShown = ShowPoseView(fFolder, mode, columns);
	}

	// The pose of the entry named so, and its index; under the window lock.
	YPose* PoseNamed(const std::string& name, int32* index = nullptr)
	{
		PoseList* poses = fShown.view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			if (name == poses->ItemAt(i)->TargetModel()->EntryRef()->name) {
				if (index != nullptr)
					*index = i;
				return poses->ItemAt(i);
			}
		}
		return nullptr;
	}

	// The middle of the text of a column of the pose of that entry.
	YPoint TextPoint(const std::string& name, int32 column = 0)
	{
		YPoseView* view = fShown.view;
		EXPECT_TRUE(fShown.window->Lock());
		int32 index = 0;
		YPose* pose = PoseNamed(name, &index);
		YPoint point;
		if (pose != nullptr) {
			YColumn* which = view->ColumnAt(column);
			YTextWidget* widget = pose->WidgetFor(which->AttrHash());
			bool list = view->ViewMode() == kListMode;
			YRect rect =
			    list ? widget->CalcRect(YPoint(0, index * view->ListElemHeight()), which, view)
			         : widget->CalcRect(pose->Location(), nullptr, view);
			point.Set(std::floor((rect.left + rect.right) / 2),
			          std::floor((rect.top + rect.bottom) / 2));
		}
		fShown.window->Unlock();
		EXPECT_NE(pose, nullptr) << name;
		return point;
	}

	// The editor's text view, or null; null too while the window is busy.
	YTextView* Editor()
	{
		if (fShown.window->LockWithTimeout(50000) != Y_OK)
			return nullptr;
		YTextView* editor = dynamic_cast<YTextView*>(fShown.view->FindView(kWidgetTextViewName));
		fShown.window->Unlock();
		return editor;
	}

	std::string EditorText()
	{
		std::string text;
		if (fShown.window->Lock()) {
			if (auto* editor = dynamic_cast<YTextView*>(fShown.view->FindView(kWidgetTextViewName)))
				text = editor->Text();
			fShown.window->Unlock();
		}
		return text;
	}

	// Clicks the name (or another column's text) and waits for the editor;
	// how long it took to come.
	bigtime_t StartEditing(const std::string& name, int32 column = 0)
	{
		YPoint point = TextPoint(name, column);
		bigtime_t start = system_time();
		ClickAt(fShown.view, point);
		EXPECT_TRUE(WaitFor([&] { return Editor() != nullptr; })) << name;
		return system_time() - start;
	}

	void Type(const std::string& text)
	{
		for (char c : text) {
			char key[2] = {c, '\0'};
			TypeKey(fShown.window, key);
		}
	}

	// Puts the text into the editor as a paste would, past the keys it
	// refuses.
	void Paste(const std::string& text)
	{
		ASSERT_TRUE(fShown.window->Lock());
		auto* editor = dynamic_cast<YTextView*>(fShown.view->FindView(kWidgetTextViewName));
		ASSERT_NE(editor, nullptr);
		editor->SetText(text.c_str());
		fShown.window->Unlock();
	}

	YMessenger WindowMessenger() { return YMessenger(fShown.window, fShown.window); }

	std::string fFolder;
	ShownView fShown;
	bigtime_t fOldClickSpeed = 500000;
};

} // namespace

TEST_F(RenameTest, AClickTheClickIntervalAndTypingRenameTheFile)
{
	for (uint32 mode : {kListMode, kIconMode, kMiniIconMode}) {
		SCOPED_TRACE(mode);
		std::string from = fFolder + "/draft.txt";
		std::string to = fFolder + "/final report.txt";
		std::filesystem::remove(to);
		WriteFile(from, "words");
		Show(mode);

		// The editor waits out the click interval: a second press may come.
		EXPECT_GE(StartEditing("draft.txt"), kClickSpeed);
		EXPECT_EQ(EditorText(), "draft.txt");
		Type("final report.txt");
		TypeKey(fShown.window, "\n");
		EXPECT_TRUE(WaitFor([&] { return Exists(to) && !Exists(from); }));
		EXPECT_EQ(ReadFile(to), "words");
		ASSERT_TRUE(Settle(fShown.window));
		EXPECT_EQ(Editor(), nullptr);

		// The pose follows the entry: it renames again, and Escape leaves the
		// name alone.
		StartEditing("final report.txt");
		Type("abandoned.txt");
		TypeKey(fShown.window, "\x1b");
		ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
		EXPECT_TRUE(Exists(to));
		std::filesystem::rename(to, from);
	}
}

TEST_F(RenameTest, ASecondPressWithinTheIntervalStartsNoEditor)
{
	// Long enough that the second press surely comes within it.
	set_click_speed(1000000);
	WriteFile(fFolder + "/twice.txt", "");
	Show(kListMode);
	YPoint point = TextPoint("twice.txt");
	YPoint moved = point + YPoint(10, 0);
	// The second press is still held when the window looks: held and moved,
	// it becomes a drag rather than a rename.
	PostMouseSteps(fShown.view, {{Y_MOUSE_DOWN, point, Y_PRIMARY_MOUSE_BUTTON},
	                             {Y_MOUSE_UP, point, 0},
	                             {Y_MOUSE_DOWN, point, Y_PRIMARY_MOUSE_BUTTON},
	                             {Y_MOUSE_MOVED, moved, Y_PRIMARY_MOUSE_BUTTON}});
	ASSERT_TRUE(Settle(fShown.window));
	PostMouseSteps(fShown.view, {{Y_MOUSE_UP, moved, 0}});
	ASSERT_TRUE(Settle(fShown.window));
	EXPECT_EQ(Editor(), nullptr);
}

TEST_F(RenameTest, ATakenNameIsAskedAbout)
{
	struct Case
	{
		const char* answer; // the key pressed in the alert
		bool replaced;
	};
	const Case cases[] = {{"\n", false}, {"r", true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.answer);
		WriteFile(fFolder + "/mine.txt", "mine");
		WriteFile(fFolder + "/theirs.txt", "theirs");
		Show(kListMode);
		StartEditing("mine.txt");
		Paste("theirs.txt");
		TypeKey(fShown.window, "\n");
		EXPECT_EQ(AnswerAlert(c.answer), "That name is already taken. Please type another one.");
		ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
		EXPECT_EQ(Exists(fFolder + "/mine.txt"), !c.replaced);
		EXPECT_EQ(ReadFile(fFolder + "/theirs.txt"), c.replaced ? "mine" : "theirs");
		std::filesystem::remove(fFolder + "/mine.txt");
	}
}

TEST_F(RenameTest, ANameThatCannotBeGivenLeavesTheFileAndSaysWhy)
{
	struct Case
	{
		std::string name;
		const char* why;
	};
	const Case cases[] = {
	    {"", "A name cannot be empty."},
	    {"in/folder", "A name cannot contain \"/\"."},
	    {"..", "The names \".\" and \"..\" are taken by every folder."},
	    {std::string(256, 'n'), "That name is too long. A name can have at most 255 bytes."},
	};
	WriteFile(fFolder + "/kept.txt", "kept");
	Show(kListMode);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		StartEditing("kept.txt");
		Paste(c.name);
		TypeKey(fShown.window, "\n");
		EXPECT_EQ(AnswerAlert("\n"), c.why);
		ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
		EXPECT_EQ(ReadFile(fFolder + "/kept.txt"), "kept");
		// Nothing else appeared: the folder holds the one file.
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fFolder),
		                        std::filesystem::directory_iterator()),
		          1);
	}

	// A rename the file system refuses leaves the file too, and says why:
	// replacing a folder that holds entries, and renaming in a folder the
	// user may not change.
	std::filesystem::create_directories(fFolder + "/full/inside");
	// The view follows the folder: the new folder's row comes first, and
	// the rows move before any click is aimed.
	ASSERT_TRUE(WaitFor([&] {
		EXPECT_TRUE(fShown.window->Lock());
		bool shown = PoseNamed("full") != nullptr;
		fShown.window->Unlock();
		return shown;
	}));
	auto refused = [&](const char* name, bool asked) {
		StartEditing("kept.txt");
		Paste(name);
		TypeKey(fShown.window, "\n");
		if (asked) {
			EXPECT_EQ(AnswerAlert("r"), "That name is already taken. Please type another one.");
		}
		std::string why = AnswerAlert("\n");
		EXPECT_EQ(why.rfind("The name could not be changed: ", 0), 0u) << why;
		ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
		EXPECT_EQ(ReadFile(fFolder + "/kept.txt"), "kept");
	};
	refused("full", true);
	EXPECT_TRUE(Exists(fFolder + "/full/inside"));
	if (ReadOnly(fFolder, true)) {
		refused("other.txt", false);
		ReadOnly(fFolder, false);
		EXPECT_FALSE(Exists(fFolder + "/other.txt"));
	} else {
		GTEST_SKIP() << "the folder cannot be made read-only here";
	}
}

TEST_F(RenameTest, TabMovesToTheNextEditableColumn)
{
	WriteFile(fFolder + "/tabbed.txt", "");
	Show(kListMode, {{"Name", kAttrStatName, Y_STRING_TYPE, 145, true},
	                 {"Size", kAttrStatSize, Y_OFF_T_TYPE, 80, false},
	                 {"Comment", kCommentAttr, Y_STRING_TYPE, 150, true}});
	uint32 commentHash = AttrHashString(kCommentAttr, Y_STRING_TYPE);
	auto activeHash = [&]() -> uint32 {
		EXPECT_TRUE(fShown.window->Lock());
		YPose* pose = fShown.view->ActivePose();
		YTextWidget* widget = pose != nullptr ? pose->ActiveWidget() : nullptr;
		uint32 hash = widget != nullptr ? widget->AttrHash() : 0;
		fShown.window->Unlock();
		return hash;
	};

	// Tab commits the name and passes over the size, which cannot be edited.
	StartEditing("tabbed.txt");
	Type("named.txt");
	TypeKey(fShown.window, "\t");
	ASSERT_TRUE(Settle(fShown.window));
	EXPECT_TRUE(Exists(fFolder + "/named.txt"));
	EXPECT_EQ(activeHash(), commentHash);
	EXPECT_EQ(EditorText(), "-");
	Type("written in place");
	TypeKey(fShown.window, "\n");
	ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
	YNode node((fFolder + "/named.txt").c_str());
	char comment[64] = "";
	EXPECT_EQ(node.ReadAttr(kCommentAttr, Y_STRING_TYPE, 0, comment, sizeof(comment)), 17);
	EXPECT_STREQ(comment, "written in place");

	// Shift-Tab goes back to the name.
	StartEditing("named.txt", 2);
	EXPECT_EQ(activeHash(), commentHash);
	TypeKey(fShown.window, "\t", Y_SHIFT_KEY);
	ASSERT_TRUE(Settle(fShown.window));
	EXPECT_EQ(activeHash(), AttrHashString(kAttrStatName, Y_STRING_TYPE));
	EXPECT_EQ(EditorText(), "named.txt");
	TypeKey(fShown.window, "\x1b");
	ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
}

TEST_F(RenameTest, NamesThatAreNotUtf8ShowAndRename)
{
	const std::string raw = "caf\xe9.txt";
	const std::string shown = "caf\xEF\xBF\xBD.txt";
	WriteFile(fFolder + "/" + raw, "latin-1");
	Show(kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPose* pose = PoseNamed(raw);
	ASSERT_NE(pose, nullptr);
	std::string fitted = pose->WidgetFor(fShown.view->FirstColumn()->AttrHash())
	                         ->AttributeText()
	                         ->FittingText(fShown.view);
	fShown.window->Unlock();
	EXPECT_EQ(fitted, shown);

	// Unchanged, the shown name is not taken for a new one.
	StartEditing(raw);
	EXPECT_EQ(EditorText(), shown);
	TypeKey(fShown.window, "\n");
	ASSERT_TRUE(WaitFor([&] { return Editor() == nullptr; }));
	EXPECT_TRUE(Exists(fFolder + "/" + raw));

	StartEditing(raw);
	Type("cafe.txt");
	TypeKey(fShown.window, "\n");
	EXPECT_TRUE(WaitFor([&] { return Exists(fFolder + "/cafe.txt"); }));
	EXPECT_FALSE(Exists(fFolder + "/" + raw));
	EXPECT_EQ(ReadFile(fFolder + "/cafe.txt"), "latin-1");
}

TEST_F(RenameTest, ANamedQueryIsKept)
{
	// A query the find window saved as temporary, with its options open.
	std::string from = fFolder + "/Untitled query";
	WriteFile(from, "");
	{
		YNode node(from.c_str());
		ASSERT_EQ(YNodeInfo(&node).SetType(kQueryMimeType), Y_OK);
		MoreOptionsStruct options = MoreOptionsStruct::Defaults();
		options.showMoreOptions = 1;
		ASSERT_EQ(node.WriteAttr(kAttrQueryMoreOptions, Y_RAW_TYPE, 0, &options, sizeof(options)),
		          ssize_t(sizeof(options)));
		ASSERT_TRUE(MoreOptionsStruct::QueryTemporary(&node));
	}
	Show(kListMode);
	StartEditing("Untitled query");
	Type("Big files");
	TypeKey(fShown.window, "\n");
	std::string to = fFolder + "/Big files";
	ASSERT_TRUE(WaitFor([&] { return Exists(to); }));
	YNode node(to.c_str());
	EXPECT_FALSE(MoreOptionsStruct::QueryTemporary(&node));
	MoreOptionsStruct options{};
	EXPECT_EQ(node.ReadAttr(kAttrQueryMoreOptions, Y_RAW_TYPE, 0, &options, sizeof(options)),
	          ssize_t(sizeof(options)));
	EXPECT_EQ(options.showMoreOptions, 1);
}
