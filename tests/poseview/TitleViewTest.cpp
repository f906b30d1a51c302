// The column titles above a list-mode pose view, in a folder window on the
// offscreen display, driven by injected mouse reports: an edge dragged
// resizes its column (never under 20 pixels), a title dragged over another
// moves its column, dragged out removes it, and clicks and Shift-clicks set
// the sort keys.
#include "poseview/TitleView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"
#include "poseview/PoseView.h"

#include "interface/InputState.h"

#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

const std::vector<ColumnSpec> kColumns = {
    {"Name", "_stat/name", Y_STRING_TYPE, 100, true},
    {"Size", "_stat/size", Y_OFF_T_TYPE, 60, false},
    {"Modified", "_stat/modified", Y_TIME_TYPE, 100, false},
};

class TitleViewTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string folder = test_home::FreshFolder("titles");
		for (const char* name : {"a", "bb", "ccc"})
			WriteFile(folder + "/" + name, name);
		fShown = ShowPoseView(folder, kListMode, kColumns);
		ASSERT_TRUE(fShown.window->Lock());
		fTitles = fShown.view->TitleView();
		fShown.window->Unlock();
		ASSERT_NE(fTitles, nullptr);
	}

	void TearDown() override
	{
		set_modifiers_state(0);
		EXPECT_TRUE(Close(fShown.window));
	}

	// Posts the steps to the strip and waits until the window has handled
	// them (the press tracks the rest).
	void Mouse(const std::vector<MouseStep>& steps)
	{
		PostMouseSteps(fTitles, steps);
		ASSERT_TRUE(Settle(fShown.window));
	}

	void Drag(YPoint from, YPoint to)
	{
		YPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
		Mouse({{Y_MOUSE_DOWN, from, Y_PRIMARY_MOUSE_BUTTON},
		       {Y_MOUSE_MOVED, middle, Y_PRIMARY_MOUSE_BUTTON},
		       {Y_MOUSE_MOVED, to, Y_PRIMARY_MOUSE_BUTTON},
		       {Y_MOUSE_UP, to, 0}});
	}

	struct Column
	{
		std::string title;
		float offset;
		float width;
		uint32 hash;
	};

	std::vector<Column> Columns()
	{
		std::vector<Column> columns;
		EXPECT_TRUE(fShown.window->Lock());
		for (int32 i = 0; i < fShown.view->CountColumns(); i++) {
			YColumn* column = fShown.view->ColumnAt(i);
			columns.push_back(
			    {column->Title(), column->Offset(), column->Width(), column->AttrHash()});
		}
		fShown.window->Unlock();
		return columns;
	}

	std::vector<std::string> Titles()
	{
		std::vector<std::string> titles;
		for (const Column& column : Columns())
			titles.push_back(column.title);
		return titles;
	}

	// A point in the title of the column, away from its edges.
	YPoint InTitle(const std::string& title)
	{
		for (const Column& column : Columns()) {
			if (column.title == title)
				return YPoint(column.offset + column.width / 2, 8);
		}
		ADD_FAILURE() << "no column " << title;
		return YPoint();
	}

	ShownView fShown;
	YTitleView* fTitles = nullptr;
};

TEST_F(TitleViewTest, DraggingAnEdgeResizesTheColumnNeverUnderTwentyPixels)
{
	struct Case
	{
		float by;
		float width;
	};
	// Size starts 60 wide.
	const Case cases[] = {{40, 100}, {-30, 70}, {-200, 20}, {25, 45}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.by);
		const std::vector<Column> before = Columns();
		// The title's right edge lies 5 pixels right of the column.
		YPoint edge(before[1].offset + before[1].width + 5, 8);
		Drag(edge, YPoint(edge.x + c.by, 8));
		const std::vector<Column> after = Columns();
		EXPECT_EQ(after[1].width, c.width);
		EXPECT_EQ(after[0].width, before[0].width);
		// The columns right of it move with its edge.
		EXPECT_EQ(after[2].offset - before[2].offset, c.width - before[1].width);
	}
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Name", "Size", "Modified"}));
}

TEST_F(TitleViewTest, TheTertiaryButtonOrADoublePressOnAnEdgeFitsTheColumn)
{
	auto edgeOfName = [&] {
		const std::vector<Column> columns = Columns();
		return YPoint(columns[0].offset + columns[0].width + 5, 8);
	};
	YPoint edge = edgeOfName();
	Mouse({{Y_MOUSE_DOWN, edge, Y_TERTIARY_MOUSE_BUTTON}, {Y_MOUSE_UP, edge, 0}});
	const float fitted = Columns()[0].width;
	EXPECT_NE(fitted, 100);
	// Made wide again by a drag, which is no click of a double press.
	edge = edgeOfName();
	Drag(edge, YPoint(edge.x + 100 - fitted, 8));
	EXPECT_EQ(Columns()[0].width, 100);
	edge = edgeOfName();
	Mouse({{Y_MOUSE_DOWN, edge, Y_PRIMARY_MOUSE_BUTTON},
	       {Y_MOUSE_UP, edge, 0},
	       {Y_MOUSE_DOWN, edge, Y_PRIMARY_MOUSE_BUTTON},
	       {Y_MOUSE_UP, edge, 0}});
	EXPECT_EQ(Columns()[0].width, fitted);
}

TEST_F(TitleViewTest, DraggingATitleOverAnotherMovesItsColumn)
{
	Drag(InTitle("Name"), InTitle("Size"));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Size", "Name", "Modified"}));
	Drag(InTitle("Modified"), InTitle("Size"));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Modified", "Size", "Name"}));
	// Moved only a little within its own title, nothing moves.
	YPoint name = InTitle("Name");
	Drag(name, YPoint(name.x + 4, name.y));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Modified", "Size", "Name"}));
	// The widths go with their columns.
	const std::vector<Column> columns = Columns();
	EXPECT_EQ(columns[0].width, 100);
	EXPECT_EQ(columns[1].width, 60);
	EXPECT_LT(columns[0].offset, columns[1].offset);
	EXPECT_LT(columns[1].offset, columns[2].offset);
}

TEST_F(TitleViewTest, DraggingATitleOutRemovesItsColumnAndBackInReinsertsIt)
{
	// Released 24 pixels below the strip: the column stays removed.
	YPoint size = InTitle("Size");
	Drag(size, YPoint(size.x, 40));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Name", "Modified"}));

	// Out and back over another title: after that column again.
	YPoint name = InTitle("Name");
	YPoint modified = InTitle("Modified");
	Mouse({{Y_MOUSE_DOWN, name, Y_PRIMARY_MOUSE_BUTTON},
	       {Y_MOUSE_MOVED, YPoint(name.x, -30), Y_PRIMARY_MOUSE_BUTTON},
	       {Y_MOUSE_MOVED, modified, Y_PRIMARY_MOUSE_BUTTON},
	       {Y_MOUSE_UP, modified, 0}});
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Modified", "Name"}));
	const std::vector<Column> columns = Columns();
	ASSERT_EQ(columns.size(), 2u);
	EXPECT_EQ(columns[1].width, 100);
	EXPECT_GT(columns[1].offset, columns[0].offset + columns[0].width);

	// The last column cannot go: dragged out, it only moves.
	Drag(InTitle("Modified"), YPoint(InTitle("Modified").x, 40));
	Drag(InTitle("Name"), YPoint(InTitle("Name").x, 40));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"Name"}));
}

TEST_F(TitleViewTest, ClicksAndShiftClicksSetTheSortKeys)
{
	struct Case
	{
		const char* title;
		bool shift;
		const char* primary;
		const char* secondary; // "" none
		bool reverse;
	};
	const Case cases[] = {
	    {"Size", false, "Size", "", false},
	    {"Size", false, "Size", "", true},
	    {"Name", true, "Size", "Name", true},
	    {"Name", true, "Size", "", true},
	    {"Modified", true, "Size", "Modified", true},
	    {"Size", true, "Modified", "Size", true},
	    {"Size", false, "Size", "", true},
	    {"Name", false, "Name", "", true},
	};
	auto hashOf = [&](const std::string& title) -> uint32 {
		for (const Column& column : Columns()) {
			if (column.title == title)
				return column.hash;
		}
		return 0;
	};
	int step = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(step++);
		set_modifiers_state(c.shift ? Y_SHIFT_KEY : 0);
		YPoint where = InTitle(c.title);
		Mouse({{Y_MOUSE_DOWN, where, Y_PRIMARY_MOUSE_BUTTON}, {Y_MOUSE_UP, where, 0}});
		set_modifiers_state(0);
		ASSERT_TRUE(fShown.window->Lock());
		const YViewState* state = fShown.view->ViewState();
		EXPECT_EQ(state->PrimarySort(), hashOf(c.primary));
		EXPECT_EQ(state->SecondarySort(), *c.secondary ? hashOf(c.secondary) : 0u);
		EXPECT_EQ(state->ReverseSort(), c.reverse);
		fShown.window->Unlock();
	}
	// The rows follow the keys: by name, reversed.
	ASSERT_TRUE(fShown.window->Lock());
	PoseList* poses = fShown.view->CurrentPoseList();
	std::vector<std::string> names;
	for (int32 i = 0; i < poses->CountItems(); i++)
		names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
	fShown.window->Unlock();
	EXPECT_EQ(names, (std::vector<std::string>{"ccc", "bb", "a"}));
}

} // namespace
