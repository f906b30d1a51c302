// The pose view's selection and keyboard in a folder window on the offscreen
// display, over a real folder: keys sent as the display delivers them, and
// the selected names read back. Type-ahead runs on a clock of the test's, so
// that a pause is a step of that clock; its timer is the real one.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "Wait.h"
#include "poseview/CountView.h"
#include "poseview/Pose.h"

#include "services/OrchardSettings.h"
#include "services/OrchardString.h"

#include "interface/InputState.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// Far beyond the system clock, so that no earlier key seems recent.
std::atomic<bigtime_t> sNow{bigtime_t(1) << 52};

bigtime_t TestClock()
{
	return sNow.load();
}

constexpr bigtime_t kClickSpeed = 100'000;

const char kLeft[] = {char(Y_LEFT_ARROW), 0};
const char kRight[] = {char(Y_RIGHT_ARROW), 0};
const char kUp[] = {char(Y_UP_ARROW), 0};
const char kDown[] = {char(Y_DOWN_ARROW), 0};
const char kTab[] = {char(Y_TAB), 0};
const char kBackspace[] = {char(Y_BACKSPACE), 0};
const char kDelete[] = {char(Y_DELETE), 0};

class PoseViewSelectionTest : public testing::Test
{
protected:
	void SetUp() override
	{
		get_click_speed(&fOldClickSpeed);
		set_click_speed(kClickSpeed);
		YPoseView::SetTypeAheadClock(TestClock);
		OrchardSettings().SetShowSelectionWhenInactive(false);
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}

	void TearDown() override
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
		YPoseView::SetTypeAheadClock(nullptr);
		set_click_speed(fOldClickSpeed);
		set_modifiers_state(0);
	}

	void Show(const std::vector<std::string>& names, uint32 mode)
	{
		for (const std::string& name : names)
			WriteFile(fFolder + "/" + name, name);
		fShown = ShowPoseView(fFolder, mode);
	}

	void Press(const char* key, uint32 modifiers = 0)
	{
		PressKey(YMessenger(fShown.window), key, modifiers);
		EXPECT_TRUE(Settle(fShown.window));
	}

	std::vector<std::string> Selected() { return SelectedNames(fShown); }

	std::string CountText()
	{
		EXPECT_TRUE(fShown.window->Lock());
		std::string text = fShown.view->CountView()->TypeAhead();
		fShown.window->Unlock();
		return text;
	}

	// The name in the row, list mode.
	std::string Row(int32 index)
	{
		EXPECT_TRUE(fShown.window->Lock());
		std::string name = fShown.view->PoseAtIndex(index)->TargetModel()->Name();
		fShown.window->Unlock();
		return name;
	}

	std::string fFolder;
	ShownView fShown;
	bigtime_t fOldClickSpeed = 500000;
};

const std::vector<std::string> kNames = {"abacus", "Abz", "apple", "Banana", "cherry", "Date"};

TEST_F(PoseViewSelectionTest, TypeAheadSelectsTheBestNameAndRestartsAfterAPause)
{
	Show(kNames, kListMode);
	struct Step
	{
		const char* key;
		bigtime_t pauseBefore;
		const char* selected;
		const char* shown; // in the count view
		const char* match; // the match text afterwards
	};
	const bigtime_t kLong = 2 * kClickSpeed + 1;
	const std::vector<Step> steps = {
	    {"a", kLong, "abacus", "a", "a"},
	    {"b", 0, "abacus", "ab", "ab"},
	    {"Z", kClickSpeed, "Abz", "abZ", "abZ"},
	    // A pause of more than twice the click speed restarts the match.
	    {"c", kLong, "cherry", "c", "c"},
	    {"h", 0, "cherry", "ch", "ch"},
	    {kBackspace, 0, "cherry", "c", "c"},
	    {"z", 0, "Date", "cz", "cz"},
	    // Beyond every name: the first in order, the match emptied, the
	    // count still showing what was typed.
	    {"z", kLong, "abacus", "z", ""},
	    // Nothing left to take back.
	    {kBackspace, 0, "abacus", "z", ""},
	    {"B", kLong, "Banana", "B", "B"},
	};
	for (const Step& step : steps) {
		sNow += step.pauseBefore;
		Press(step.key);
		EXPECT_EQ(Selected(), std::vector<std::string>{step.selected}) << "key " << step.key;
		EXPECT_EQ(CountText(), step.shown) << "key " << step.key;
		EXPECT_STREQ(YPoseView::TypeAheadText().String(), step.match) << "key " << step.key;
	}

	// The timer ends the typing once the pause is long enough, not before:
	// it ticks every click speed, and the typing goes on while the clock
	// stands still.
	ASSERT_TRUE(fShown.window->Lock());
	int32 ticksBefore = fShown.view->Count(kCheckTypeahead);
	fShown.window->Unlock();
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		fShown.window->Lock();
		bool ticked = fShown.view->Count(kCheckTypeahead) > ticksBefore + 1;
		fShown.window->Unlock();
		return ticked;
	}));
	EXPECT_EQ(CountText(), "B");
	sNow += kLong;
	EXPECT_TRUE(test_wait::WaitUntil([&] { return CountText().empty(); }));
	EXPECT_STREQ(YPoseView::TypeAheadText().String(), "");
	EXPECT_EQ(Selected(), std::vector<std::string>{"Banana"});
}

TEST_F(PoseViewSelectionTest, TabAndShiftTabWalkTheNamesAndWrap)
{
	Show(kNames, kListMode);
	struct Step
	{
		uint32 modifiers;
		const char* selected;
	};
	const std::vector<Step> steps = {
	    {0, "abacus"}, {0, "Abz"},    {0, "apple"},          {0, "Banana"},           {0, "cherry"},
	    {0, "Date"},   {0, "abacus"}, {Y_SHIFT_KEY, "Date"}, {Y_SHIFT_KEY, "cherry"},
	};
	for (const Step& step : steps) {
		Press(kTab, step.modifiers);
		EXPECT_EQ(Selected(), std::vector<std::string>{step.selected});
	}

	// Shift-Tab with nothing selected: the last name.
	ASSERT_TRUE(fShown.window->Lock());
	fShown.view->ClearSelection();
	fShown.window->Unlock();
	Press(kTab, Y_SHIFT_KEY);
	EXPECT_EQ(Selected(), std::vector<std::string>{"Date"});
	// Tab leaves the count view alone.
	EXPECT_EQ(CountText(), "");
}

TEST_F(PoseViewSelectionTest, ArrowKeysInTheListAndShiftExtension)
{
	Show({"one", "two", "three", "four"}, kListMode);
	const std::string first = Row(0), second = Row(1), third = Row(2), last = Row(3);
	struct Step
	{
		const char* key;
		uint32 modifiers;
		std::vector<std::string> selected;
	};
	const std::vector<Step> steps = {
	    {kDown, 0, {first}},
	    {kUp, 0, {first}},    // before the first row: nothing happens
	    {kLeft, 0, {last}},   // wraps to the last row
	    {kDown, 0, {last}},   // past the last row: nothing happens
	    {kRight, 0, {first}}, // wraps to the first row
	    {kDown, Y_SHIFT_KEY, {first, second}},
	    {kDown, Y_SHIFT_KEY, {first, second, third}},
	    // Back onto a selected pose: the last one added leaves.
	    {kUp, Y_SHIFT_KEY, {first, second}},
	    {kDown, 0, {third}},
	};
	for (const Step& step : steps) {
		Press(step.key, step.modifiers);
		EXPECT_EQ(Selected(), step.selected);
	}
	// Clearing resets the pivot.
	ASSERT_TRUE(fShown.window->Lock());
	fShown.view->ClearSelection();
	EXPECT_EQ(fShown.view->SelectionPivot(), nullptr);
	fShown.window->Unlock();
	// With nothing selected, Up finds the last row.
	Press(kUp);
	EXPECT_EQ(Selected(), std::vector<std::string>{last});
}

TEST_F(PoseViewSelectionTest, ArrowKeysInIconModeFindTheNearestPose)
{
	// More than fit in one row of the 600-pixel window.
	std::vector<std::string> names;
	for (int i = 0; i < 14; i++)
		names.push_back("file" + std::to_string(100 + i));
	Show(names, kIconMode);

	// The poses by their places on the grid: column, row.
	std::map<std::pair<int, int>, std::string> byPlace;
	ASSERT_TRUE(fShown.window->Lock());
	PoseList* poses = fShown.view->CurrentPoseList();
	YPoint grid = fShown.view->Grid();
	float left = 1e9, top = 1e9;
	for (int32 i = 0; i < poses->CountItems(); i++) {
		left = std::min(left, poses->ItemAt(i)->Location().x);
		top = std::min(top, poses->ItemAt(i)->Location().y);
	}
	for (int32 i = 0; i < poses->CountItems(); i++) {
		YPoint at = poses->ItemAt(i)->Location();
		byPlace[{int((at.x - left) / grid.x), int((at.y - top) / grid.y)}] =
		    poses->ItemAt(i)->TargetModel()->Name();
	}
	fShown.window->Unlock();
	ASSERT_TRUE(byPlace.count({0, 1})) << "the poses fill one row only";
	ASSERT_TRUE(byPlace.count({1, 1}));

	struct Step
	{
		const char* key;
		std::pair<int, int> place;
	};
	const std::vector<Step> steps = {
	    {kRight, {0, 0}}, // nothing selected: the leftmost pose of the top row
	    {kRight, {1, 0}}, {kDown, {1, 1}},
	    {kLeft, {0, 1}},  {kLeft, {0, 1}}, // nothing to its left: it stays
	    {kUp, {0, 0}},    {kUp, {0, 0}},
	};
	for (const Step& step : steps) {
		Press(step.key);
		EXPECT_EQ(Selected(), std::vector<std::string>{byPlace[step.place]})
		    << "to " << step.place.first << "," << step.place.second;
	}
	// Shift extends in icon mode too.
	Press(kRight, Y_SHIFT_KEY);
	EXPECT_EQ(Selected(), (std::vector<std::string>{byPlace[{0, 0}], byPlace[{1, 0}]}));
}

TEST_F(PoseViewSelectionTest, SelectingMatchingNamesByEachKindOfPattern)
{
	Show(kNames, kListMode);
	struct Case
	{
		int32 type;
		const char* expression;
		bool invert;
		bool ignoreCase;
		std::vector<std::string> selected;
	};
	const std::vector<Case> cases = {
	    {kExpressionStartsWith, "a", false, false, {"abacus", "apple"}},
	    {kExpressionStartsWith, "a", false, true, {"abacus", "Abz", "apple"}},
	    {kExpressionEndsWith, "E", false, true, {"apple", "Date"}},
	    {kExpressionContains, "an", false, false, {"Banana"}},
	    {kExpressionGlob, "?a*", false, false, {"Banana", "Date"}},
	    {kExpressionGlob, "*[yz]", true, false, {"abacus", "apple", "Banana", "Date"}},
	    {kExpressionRegExp, "^(ch|da)", false, true, {"cherry", "Date"}},
	    // No such kind: nothing matches, so the inverse is everything.
	    {7, "a", false, false, {}},
	    {7, "a", true, false, {"abacus", "Abz", "apple", "Banana", "cherry", "Date"}},
	};
	for (const Case& test : cases) {
		// An old selection never lingers.
		Press(kTab);
		YMessage message(kSelectMatchingEntries);
		message.AddInt32("ExpressionType", test.type);
		message.AddString("Expression", test.expression);
		message.AddBool("InvertSelection", test.invert);
		message.AddBool("IgnoreCase", test.ignoreCase);
		ASSERT_TRUE(fShown.window->Lock());
		int32 count = fShown.view->SelectMatchingEntries(&message);
		fShown.window->Unlock();
		std::vector<std::string> selected = Selected();
		std::sort(selected.begin(), selected.end(), [](const std::string& a, const std::string& b) {
			return strcasecmp(a.c_str(), b.c_str()) < 0;
		});
		EXPECT_EQ(selected, test.selected) << test.type << " " << test.expression;
		EXPECT_EQ(count, int32(test.selected.size()));
	}

	// Through the window, as the selection dialog sends it; a bad regular
	// expression says so and selects nothing.
	Press(kTab);
	YMessage bad(kSelectMatchingEntries);
	bad.AddInt32("ExpressionType", kExpressionRegExp);
	bad.AddString("Expression", "(unclosed");
	bad.AddBool("InvertSelection", false);
	bad.AddBool("IgnoreCase", false);
	fShown.window->PostMessage(&bad, fShown.view);
	std::string alert = AnswerAlert("\n");
	EXPECT_EQ(alert.rfind("Error in regular expression:\n\n'", 0), 0u) << alert;
	EXPECT_EQ(alert.back(), '\'');
	EXPECT_TRUE(Settle(fShown.window));
	EXPECT_TRUE(Selected().empty());
}

TEST_F(PoseViewSelectionTest, AnInactiveWindowHidesTheSelectionAndGetsItBackWhole)
{
	Show(kNames, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	ASSERT_EQ(fShown.view->SelectPoses(1, 4), Y_OK);
	YPose* pivot = fShown.view->SelectionPivot();
	ASSERT_EQ(pivot, fShown.view->PoseAtIndex(1));
	fShown.window->Unlock();
	std::vector<std::string> before = Selected();
	ASSERT_EQ(before.size(), 3u);

	for (bool active : {false, true}) {
		YMessage activated(Y_WINDOW_ACTIVATED);
		activated.AddBool("active", active);
		fShown.window->PostMessage(&activated);
		ASSERT_TRUE(Settle(fShown.window));
		ASSERT_TRUE(fShown.window->Lock());
		PoseList* selection = fShown.view->SelectionList();
		EXPECT_EQ(selection->CountItems(), 3);
		for (int32 i = 0; i < selection->CountItems(); i++)
			EXPECT_EQ(selection->ItemAt(i)->IsSelected(), active);
		EXPECT_EQ(fShown.view->SelectionPivot(), active ? pivot : nullptr);
		fShown.window->Unlock();
	}
	EXPECT_EQ(Selected(), before);
}

TEST_F(PoseViewSelectionTest, RangesAllAndTheInverse)
{
	Show(kNames, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	view->SelectAll();
	EXPECT_EQ(view->SelectionList()->CountItems(), 6);
	// A range replaces the old selection, flags and all.
	EXPECT_EQ(view->SelectPoses(4, 2), Y_BAD_INDEX);
	EXPECT_EQ(view->SelectPoses(2, 4), Y_OK);
	fShown.window->Unlock();
	EXPECT_EQ(Selected(), (std::vector<std::string>{Row(2), Row(3)}));

	ASSERT_TRUE(fShown.window->Lock());
	view->InvertSelection();
	EXPECT_EQ(view->SelectionPivot(), view->PoseAtIndex(0));
	view->RemovePoseFromSelection(view->PoseAtIndex(0));
	EXPECT_EQ(view->SelectionPivot(), nullptr);
	fShown.window->Unlock();
	EXPECT_EQ(Selected(), (std::vector<std::string>{Row(1), Row(4), Row(5)}));
}

TEST_F(PoseViewSelectionTest, ShiftClickTogglesOnePose)
{
	Show({"one", "two", "three"}, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	const float rowHeight = fShown.view->ListElemHeight();
	fShown.window->Unlock();
	auto icon = [&](int32 row) { return YPoint(28, row * rowHeight + rowHeight - 8); };
	struct Step
	{
		int32 row;
		uint32 modifiers;
		std::vector<int32> selected;
	};
	const std::vector<Step> steps = {
	    {0, 0, {0}},
	    {2, Y_SHIFT_KEY, {0, 2}},
	    {0, Y_SHIFT_KEY, {2}},
	    {1, 0, {1}},
	};
	for (const Step& step : steps) {
		set_modifiers_state(step.modifiers);
		ClickAt(fShown.view, icon(step.row));
		ASSERT_TRUE(Settle(fShown.window));
		set_modifiers_state(0);
		std::vector<std::string> expected;
		for (int32 row : step.selected)
			expected.push_back(Row(row));
		EXPECT_EQ(Selected(), expected) << "row " << step.row;
	}
}

TEST_F(PoseViewSelectionTest, DoubleClicksNeedTheSamePoseCloseByInTime)
{
	Show({"one", "two"}, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	YPose* one = view->PoseAtIndex(0);
	YPose* two = view->PoseAtIndex(1);
	struct Click
	{
		YPose* pose;
		YPoint where;
		bool doubleClick;
	};
	const std::vector<Click> clicks = {
	    {one, {10, 5}, false},  {one, {15, 10}, true}, // 5 pixels off: still a double
	    {one, {15, 10}, false},                        // a third click starts anew
	    {one, {21, 10}, false},                        // 6 pixels off
	    {two, {21, 10}, false},                        // another pose
	    {two, {21, 16}, false},                        // 6 pixels down
	    {two, {21, 16}, true},
	};
	for (const Click& click : clicks)
		EXPECT_EQ(view->WasDoubleClick(click.pose, click.where), click.doubleClick)
		    << click.where.x << "," << click.where.y;

	// Slower than the click speed: no double click.
	EXPECT_FALSE(view->WasDoubleClick(one, YPoint(10, 5)));
	bigtime_t start = system_time();
	EXPECT_TRUE(test_wait::WaitUntil([&] { return system_time() - start > kClickSpeed; }));
	EXPECT_FALSE(view->WasDoubleClick(one, YPoint(10, 5)));
	fShown.window->Unlock();
}

} // namespace

TEST_F(PoseViewSelectionTest, TheDeleteKeyMovesTheSelectionToTheTrash)
{
	Show(kNames, kListMode);
	Press(kTab);
	ASSERT_EQ(Selected(), std::vector<std::string>{"abacus"});
	YPath trash;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	Press(kDelete);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return !std::filesystem::exists(fFolder + "/abacus") &&
		       std::filesystem::exists(std::string(trash.Path()) + "/abacus");
	}));
	EXPECT_TRUE(std::filesystem::exists(fFolder + "/apple"));
}
