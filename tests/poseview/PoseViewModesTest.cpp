// The pose view's modes and icon placement in folder windows on the
// offscreen display, over real folders: switching between icons, mini
// icons and the list keeps every icon's column and row; the clean-ups put
// the icons on the grid; new icons take free slots, on the desktop clear of
// the task bar.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// The task bar of the desktop window below, in the view's coordinates.
const YRect kTaskBar(0, 0, 150, 90);

class DesktopWindow : public HostWindow
{
public:
	bool IsDesktopWindow() const override { return true; }
	bool GetTaskBarFrame(YRect* frame) const override
	{
		*frame = kTaskBar;
		return true;
	}
};

struct Place
{
	int column, row;
	bool operator==(const Place& other) const { return column == other.column && row == other.row; }
};

class PoseViewModesTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		for (int i = 0; i < 14; i++)
			WriteFile(fFolder + "/file" + std::to_string(100 + i), "");
	}

	void TearDown() override
	{
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
	}

	// Each pose's grid place in the view's mode, by name; fails for a pose
	// off the grid.
	std::map<std::string, Place> Places()
	{
		std::map<std::string, Place> places;
		YPoseView* view = fShown.view;
		PoseList* poses = view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			YPoint at = poses->ItemAt(i)->Location() - view->Offset();
			Place place{int(at.x / view->Grid().x), int(at.y / view->Grid().y)};
			EXPECT_EQ(at.x, place.column * view->Grid().x)
			    << poses->ItemAt(i)->TargetModel()->Name();
			EXPECT_EQ(at.y, place.row * view->Grid().y) << poses->ItemAt(i)->TargetModel()->Name();
			places[poses->ItemAt(i)->TargetModel()->Name()] = place;
		}
		return places;
	}

	// No two poses overlap.
	void ExpectNoOverlap()
	{
		PoseList* poses = fShown.view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			for (int32 j = i + 1; j < poses->CountItems(); j++) {
				EXPECT_FALSE(poses->ItemAt(i)
				                 ->CalcRect(fShown.view)
				                 .Intersects(poses->ItemAt(j)->CalcRect(fShown.view)))
				    << poses->ItemAt(i)->TargetModel()->Name() << " on "
				    << poses->ItemAt(j)->TargetModel()->Name();
			}
		}
	}

	YPose* Named(const std::string& name)
	{
		PoseList* poses = fShown.view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			if (name == poses->ItemAt(i)->TargetModel()->Name())
				return poses->ItemAt(i);
		}
		ADD_FAILURE() << "no pose " << name;
		return nullptr;
	}

	void MoveTo(YPose* pose, YPoint where)
	{
		fShown.view->RemoveFromVSList(pose);
		pose->SetLocation(where);
		fShown.view->AddToVSList(pose);
	}

	std::string fFolder;
	ShownView fShown;
};

TEST_F(PoseViewModesTest, SwitchingModesKeepsEveryIconsColumnAndRow)
{
	fShown = ShowPoseView(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	std::map<std::string, Place> icons = Places();
	std::map<std::string, YPoint> locations;
	for (int32 i = 0; i < view->CurrentPoseList()->CountItems(); i++) {
		YPose* pose = view->CurrentPoseList()->ItemAt(i);
		locations[pose->TargetModel()->Name()] = pose->Location();
	}
	// More than one row, so that rows are mapped too.
	ASSERT_TRUE(std::any_of(icons.begin(), icons.end(),
	                        [](const auto& entry) { return entry.second.row == 1; }));

	struct Step
	{
		uint32 mode;
		YPoint grid;
	};
	const std::vector<Step> steps = {
	    {kMiniIconMode, {96, 20}}, {kListMode, {0, 0}},   {kIconMode, {60, 60}},
	    {kMiniIconMode, {96, 20}}, {kIconMode, {60, 60}},
	};
	for (const Step& step : steps) {
		view->SetViewMode(step.mode);
		EXPECT_EQ(view->ViewMode(), step.mode);
		EXPECT_EQ(view->Grid(), step.grid);
		if (step.mode != kListMode) {
			EXPECT_EQ(Places(), icons) << "mode " << step.mode;
		}
	}
	for (int32 i = 0; i < view->CurrentPoseList()->CountItems(); i++) {
		YPose* pose = view->CurrentPoseList()->ItemAt(i);
		EXPECT_EQ(pose->Location(), locations[pose->TargetModel()->Name()]);
	}
	ExpectNoOverlap();
	fShown.window->Unlock();
}

TEST_F(PoseViewModesTest, CleanUpPutsTheIconsOnTheGrid)
{
	fShown = ShowPoseView(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	std::map<std::string, Place> before = Places();

	// 'Tcln': a pose a little off the grid goes back to its point; one
	// snapped onto another's slot goes to a free one; the rest stay.
	YPose* nudged = Named("file103");
	YPoint nudgedHome = nudged->Location();
	MoveTo(nudged, nudgedHome + YPoint(7, -9));
	YPose* crowding = Named("file104");
	MoveTo(crowding, Named("file100")->Location() + YPoint(4, 4));
	view->Cleanup(false);
	EXPECT_EQ(nudged->Location(), nudgedHome);
	std::map<std::string, Place> after = Places();
	for (const auto& [name, place] : before) {
		if (name != "file104") {
			EXPECT_EQ(after[name], place) << name;
		}
	}
	ExpectNoOverlap();

	// 'Tcla': every pose anew, in name order row by row from the origin,
	// with nothing selected.
	view->ScrollTo(YPoint(0, 30));
	view->AddPoseToSelection(nudged, -1);
	view->Cleanup(true);
	EXPECT_EQ(view->LeftTop(), YPoint(0, 0));
	EXPECT_TRUE(view->SelectionList()->IsEmpty());
	EXPECT_FALSE(nudged->IsSelected());
	after = Places();
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 1; i < poses->CountItems(); i++) {
		std::string name = poses->ItemAt(i)->TargetModel()->Name();
		std::string previous = poses->ItemAt(i - 1)->TargetModel()->Name();
		EXPECT_LT(previous, name);
		const Place& a = after[previous];
		const Place& b = after[name];
		EXPECT_TRUE(b.row == a.row ? b.column == a.column + 1 : b.row == a.row + 1 && b.column == 0)
		    << previous << " then " << name;
	}
	EXPECT_EQ(after["file100"], (Place{0, 0}));
	ExpectNoOverlap();
	fShown.window->Unlock();
}

TEST_F(PoseViewModesTest, NewIconsTakeFreeSlotsClearOfTheTaskBar)
{
	fShown = ShowPoseView<RecordingPoseView, DesktopWindow>(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	ASSERT_TRUE(view->IsDesktopWindow());
	YRect avoid = kTaskBar;
	avoid.InsetBy(-10, -10);
	// The first pose of the empty view took the first slot untested, on
	// the bar; once the folder was read it made way like every pose placed
	// automatically, and every pose keeps 10 pixels from the bar.
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		EXPECT_FALSE(poses->ItemAt(i)->CalcRect(view).Intersects(avoid))
		    << poses->ItemAt(i)->TargetModel()->Name();
	}
	ExpectNoOverlap();

	// A pose placed now finds the first free slot past them all.
	YPose* later = Named("file113");
	view->RemoveFromVSList(later);
	view->ResetPosePlacementHint();
	view->PlacePose(later, view->Bounds());
	view->AddToVSList(later);
	EXPECT_FALSE(later->CalcRect(view).Intersects(avoid));
	ExpectNoOverlap();
	fShown.window->Unlock();
}

TEST_F(PoseViewModesTest, AViewNarrowerThanAStepPlacesEachIconInANewRow)
{
	fShown = ShowPoseView(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	YPoseView* view = fShown.view;
	view->ResizeTo(40, 400);
	view->Cleanup(true);
	std::map<std::string, Place> places = Places();
	std::vector<bool> rows(places.size(), false);
	for (const auto& [name, place] : places) {
		EXPECT_EQ(place.column, 0) << name;
		ASSERT_LT(size_t(place.row), rows.size());
		EXPECT_FALSE(rows[place.row]) << name;
		rows[place.row] = true;
	}
	fShown.window->Unlock();
}

} // namespace
