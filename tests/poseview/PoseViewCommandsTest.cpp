// The pose view's commands sent to a view over a real folder, in a window on
// the offscreen display, each seen by its effect: the attribute menu's
// columns, the alert that keeps the last one, the setting notices, renaming
// and selecting the name's text, the selection window asked of the window.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"
#include "poseview/TextWidget.h"
#include "poseview/WidgetAttributeText.h"

#include "services/OrchardSettings.h"

#include "storage/FindDirectory.h"
#include "storage/Path.h"

#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/TextView.h"

#include <atomic>
#include <filesystem>
#include <set>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// A folder window that counts the selection-window requests it gets and has
// a menu bar with an attributes menu.
class CountingHost : public HostWindow
{
public:
	CountingHost()
	{
		YMenuBar* bar = new YMenuBar(YRect(0, 0, 599, 15), "menus");
		fAttributes = new YMenu("Attributes");
		fKind = new YMenuItem("Kind", nullptr);
		fAttributes->AddItem(fKind);
		bar->AddItem(fAttributes);
		AddChild(bar);
		SetKeyMenuBar(bar);
	}
	void MessageReceived(YMessage* message) override
	{
		if (message->what == 'Tssw')
			fSelectionWindowAsked++;
		HostWindow::MessageReceived(message);
	}

	YMenuItem* fKind;
	YMenu* fAttributes;
	std::atomic<int32> fSelectionWindowAsked{0};
};

YMessage ColumnToggle(const char* name, uint32 type, float width, void* source = nullptr)
{
	YMessage message('Tatr');
	message.AddInt32("attr_hash", int32(AttrHashString(name, type)));
	message.AddString("attr_name", name);
	message.AddInt32("attr_type", int32(type));
	message.AddFloat("attr_width", width);
	message.AddInt32("attr_align", 0);
	message.AddBool("attr_editable", false);
	message.AddBool("attr_statfield", false);
	if (source != nullptr)
		message.AddPointer("source", source);
	return message;
}

YMessage Notice(uint32 what, const char* field = nullptr, bool value = false)
{
	YMessage message('NTCH');
	message.AddInt32("oz:observe_change_what", int32(what));
	if (field != nullptr)
		message.AddBool(field, value);
	return message;
}

struct Seen
{
	std::string title;
	float offset;
	bool operator==(const Seen&) const = default;
};

class PoseViewCommandsTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		WriteFile(fFolder + "/b", "b");
		WriteFile(fFolder + "/a", "a");
		std::filesystem::create_directories(fFolder + "/zdir");
	}
	void TearDown() override
	{
		if (fWindow != nullptr) {
			EXPECT_TRUE(Close(fWindow));
		}
	}

	void Show(uint32 mode, const std::vector<ColumnSpec>& columns = {})
	{
		fWindow = new CountingHost;
		fWindow->Show();
		ASSERT_TRUE(Settle(fWindow));
		ASSERT_TRUE(fWindow->Lock());
		YRect frame = fWindow->Bounds();
		frame.top = 16;
		fView = new RecordingPoseView(ModelOf(fFolder), frame, mode);
		fWindow->AddChild(fView);
		fView->Init(ColumnsMessage(columns));
		fWindow->Unlock();
		ASSERT_TRUE(WaitUntilRead(fWindow, fView));
	}

	// Posts the command to the view and waits until the window handled it.
	void Send(YMessage message)
	{
		ASSERT_EQ(fWindow->PostMessage(&message, fView), Y_OK);
		ASSERT_TRUE(Settle(fWindow));
	}

	std::vector<Seen> Columns()
	{
		EXPECT_TRUE(fWindow->Lock());
		std::vector<Seen> seen;
		for (int32 i = 0; i < fView->CountColumns(); i++)
			seen.push_back({fView->ColumnAt(i)->Title(), fView->ColumnAt(i)->Offset()});
		fWindow->Unlock();
		return seen;
	}

	std::vector<std::string> Names()
	{
		EXPECT_TRUE(fWindow->Lock());
		std::vector<std::string> names;
		PoseList* poses = fView->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++)
			names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
		fWindow->Unlock();
		return names;
	}

	std::string fFolder;
	CountingHost* fWindow = nullptr;
	RecordingPoseView* fView = nullptr;
};

} // namespace

TEST_F(PoseViewCommandsTest, TheAttributeMenuTogglesColumns)
{
	Show(kListMode);
	// The size column goes; the one after it moves left by its width + 15.
	Send(ColumnToggle("_stat/size", 'OFFT', 80));
	EXPECT_EQ(Columns(), (std::vector<Seen>{{"Name", 40}, {"Modified", 200}}));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fView->StateNeedsSaving());
	fWindow->Unlock();

	// Chosen again it comes back at the right end, and every row in sight
	// shows it at once.
	Send(ColumnToggle("_stat/size", 'OFFT', 80));
	EXPECT_EQ(Columns(), (std::vector<Seen>{{"Name", 40}, {"Modified", 200}, {"_stat/size", 365}}));
	ASSERT_TRUE(fWindow->Lock());
	PoseList* poses = fView->CurrentPoseList();
	ASSERT_EQ(poses->CountItems(), 3);
	for (int32 i = 0; i < poses->CountItems(); i++)
		EXPECT_NE(poses->ItemAt(i)->WidgetFor(AttrHashString("_stat/size", 'OFFT')), nullptr);
	fWindow->Unlock();

	// The title is the label of the item chosen in the window's menu; a
	// "source" that is no item of it is never followed.
	Send(ColumnToggle("OPAL:TYPE", 'MIMS', 145, fWindow->fKind));
	int stranger = 0;
	Send(ColumnToggle("_stat/created", 'TIME', 150, &stranger));
	std::vector<Seen> columns = Columns();
	ASSERT_EQ(columns.size(), 5u);
	EXPECT_EQ(columns[3], (Seen{"Kind", 460}));
	EXPECT_EQ(columns[4], (Seen{"_stat/created", 620}));

	// A toggle that lacks a field, or asks for a column no record could
	// hold, changes nothing.
	YMessage partial = ColumnToggle("_stat/mode", 'CSTR', 80);
	partial.RemoveName("attr_width");
	Send(partial);
	Send(ColumnToggle("_stat/mode", 'CSTR', 20000));
	Send(YMessage('Tatr'));
	EXPECT_EQ(Columns().size(), 5u);
}

TEST_F(PoseViewCommandsTest, TheLastColumnStays)
{
	Show(kListMode, {{"Name", "_stat/name", 'CSTR', 145, true}});
	YMessage toggle = ColumnToggle("_stat/name", 'CSTR', 145);
	ASSERT_EQ(fWindow->PostMessage(&toggle, fView), Y_OK);
	EXPECT_EQ(AnswerAlert("\x1b"), "You must have at least one Attribute showing.");
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(Columns(), (std::vector<Seen>{{"Name", 40}}));

	// Without the alert (the title view's drag) it stays silently.
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_FALSE(fView->RemoveColumn(fView->FirstColumn(), false));
	EXPECT_EQ(fView->CountColumns(), 1);
	fWindow->Unlock();
}

TEST_F(PoseViewCommandsTest, SettingNotices)
{
	OrchardSettings settings;
	settings.SetSortFolderNamesFirst(true);
	NameAttributeText::SetSortFolderNamesFirst(true);

	// An icon view leaves the folders-first setting alone.
	Show(kIconMode);
	std::vector<std::string> before = Names();
	Send(Notice('Sfnf', "SortFolderNamesFirst", false));
	EXPECT_TRUE(settings.SortFolderNamesFirst());
	EXPECT_EQ(Names(), before);
	ASSERT_TRUE(Close(fWindow));

	Show(kListMode);
	EXPECT_EQ(Names(), (std::vector<std::string>{"zdir", "a", "b"}));
	Send(Notice('Sfnf', "SortFolderNamesFirst", false));
	EXPECT_FALSE(settings.SortFolderNamesFirst());
	EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "zdir"}));
	Send(Notice('Sfnf', "SortFolderNamesFirst", true));
	EXPECT_EQ(Names(), (std::vector<std::string>{"zdir", "a", "b"}));

	for (bool value : {true, false, true}) {
		Send(Notice('Sswi', "ShowSelectionWhenInactive", value));
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fView->ShowSelectionWhenInactive(), value);
		fWindow->Unlock();
		EXPECT_EQ(settings.ShowSelectionWhenInactive(), value);
	}
	// Without its field, or without the notice's code, nothing changes.
	Send(Notice('Sswi'));
	YMessage bare('NTCH');
	bare.AddBool("ShowSelectionWhenInactive", false);
	Send(bare);
	EXPECT_TRUE(settings.ShowSelectionWhenInactive());
}

TEST_F(PoseViewCommandsTest, RenamingSelectingTheNameAndTheSelectionWindow)
{
	Show(kListMode);
	// Without a selection there is nothing to rename.
	Send(YMessage('Tedt'));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fView->ActivePose(), nullptr);
	YPose* a = fView->PoseAtIndex(1);
	fView->AddPoseToSelection(a, 1);
	fWindow->Unlock();

	Send(YMessage('Tedt'));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fView->ActivePose(), a);
	auto* text = dynamic_cast<YTextView*>(fView->FindView("WidgetTextView"));
	ASSERT_NE(text, nullptr);
	text->Select(0, 0);
	fWindow->Unlock();

	// Select all, while a name is edited, selects the name's text.
	Send(YMessage('SALL'));
	ASSERT_TRUE(fWindow->Lock());
	int32 start = -1, end = -1;
	text->GetSelection(&start, &end);
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, text->TextLength());
	EXPECT_GT(end, 0);
	fView->CommitActivePose(false);
	EXPECT_EQ(fView->ActivePose(), nullptr);
	fWindow->Unlock();

	Send(YMessage('Tssw'));
	// What the view posted comes before the window's next message.
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(fWindow->fSelectionWindowAsked.load(), 1);
}

TEST_F(PoseViewCommandsTest, TheMimeTypesOfTheShownEntries)
{
	WriteFile(fFolder + "/c", "c");
	Show(kListMode);
	ASSERT_TRUE(fWindow->Lock());
	// The files share one type; the folder has its own.
	EXPECT_EQ(fView->CountMimeTypes(), 2);
	std::set<std::string> types{fView->MimeTypeAt(0), fView->MimeTypeAt(1)};
	EXPECT_TRUE(types.count("application/x-vnd.Oz-directory")) << *types.begin();
	EXPECT_STREQ(fView->MimeTypeAt(2), "");
	fWindow->Unlock();
}

TEST_F(PoseViewCommandsTest, EmptyTrashEmptiesTheTrash)
{
	Show(kListMode);
	YPath trash;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	WriteFile(std::string(trash.Path()) + "/thrown away", "x");
	Send(YMessage('Tetr'));
	EXPECT_TRUE(WaitFor(
	    [&] { return !std::filesystem::exists(std::string(trash.Path()) + "/thrown away"); }));
}
