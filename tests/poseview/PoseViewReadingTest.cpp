// Reading folders into pose views on the offscreen display, over real
// folders of the temporary home: the chunks a reading hands over, the
// entries it never shows, switching to another folder in the middle of a
// large reading, and the order of the list by each sort key.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"
#include "poseview/WidgetAttributeText.h"

#include "storage/EntryList.h"
#include "storage/NodeMonitor.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

std::string TestName()
{
	return testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::vector<std::string> PoseNames(YPoseView* view)
{
	std::vector<std::string> names;
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++)
		names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
	return names;
}

// Makes count empty files named name-00000 on in the folder, quickly.
void MakeFiles(const std::string& folder, int32 count)
{
	for (int32 i = 0; i < count; i++) {
		char name[32];
		snprintf(name, sizeof(name), "/name-%05d", int(i));
		int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
	}
}

// A view that notes the number of Models of each CreatePoses call.
class ChunkView : public RecordingPoseView
{
public:
	using RecordingPoseView::RecordingPoseView;

	void CreatePoses(Model** models, PoseInfo* infos, int32 count, YPose** results,
	                 bool insertionSort, int32* lastIndex, YRect* bounds, bool forceDraw) override
	{
		fChunks.push_back(count);
		RecordingPoseView::CreatePoses(models, infos, count, results, insertionSort, lastIndex,
		                               bounds, forceDraw);
	}

	std::vector<int32> fChunks; // with the window locked
};

class PoseViewReadingTest : public testing::Test
{
protected:
	void SetUp() override { fFolder = test_home::FreshFolder(TestName()); }
	void TearDown() override
	{
		YPoseView::SetAddPosesChunkInterval(300000);
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
	}

	std::string fFolder;
	ShownView fShown;
};

} // namespace

TEST_F(PoseViewReadingTest, AFolderArrivesAsTheFirstEntryThenChunksOfTen)
{
	// The time limit of a chunk is taken out: only the count decides.
	YPoseView::SetAddPosesChunkInterval(kWaitTimeout);
	MakeFiles(fFolder, 25);
	for (uint32 mode : {kListMode, kIconMode}) {
		SCOPED_TRACE(mode);
		fShown = ShowPoseView<ChunkView>(fFolder, mode);
		ASSERT_TRUE(fShown.window->Lock());
		auto* view = static_cast<ChunkView*>(fShown.view);
		EXPECT_EQ(view->fChunks, (std::vector<int32>{1, 10, 10, 4}));
		std::vector<std::string> names = PoseNames(view);
		EXPECT_EQ(names.size(), 25u);
		// "." and ".." are no entries of the folder.
		EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
		EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
		if (mode == kListMode) {
			EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front();
		}
		fShown.window->Unlock();
		ASSERT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
	}
}

namespace {

// The entries of a folder, read through the list the view would use, held
// at one entry until the test lets it go on.
class GatedList : public YEntryList
{
public:
	GatedList(YEntryList* list, int32 gateAt, test_wait::Latch* reached, test_wait::Latch* open,
	          test_wait::Latch* gone)
	    : fList(list), fGateAt(gateAt), fRead(0), fReached(reached), fOpen(open), fGone(gone)
	{
	}
	// The reading is over: it deletes its list last.
	~GatedList() override { fGone->CountDown(); }

	status_t GetNextEntry(YEntry* entry, bool traverse) override
	{
		return fList->GetNextEntry(entry, traverse);
	}
	status_t GetNextRef(entry_ref* ref) override { return fList->GetNextRef(ref); }
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count) override
	{
		if (++fRead == fGateAt) {
			fReached->CountDown();
			EXPECT_TRUE(fOpen->Wait());
		}
		return fList->GetNextDirents(buffer, length, count);
	}
	status_t Rewind() override { return fList->Rewind(); }
	int32 CountEntries() override { return fList->CountEntries(); }

private:
	std::unique_ptr<YEntryList> fList;
	int32 fGateAt;
	int32 fRead;
	test_wait::Latch* fReached;
	test_wait::Latch* fOpen;
	test_wait::Latch* fGone;
};

// A view whose first reading stops at its 1,000th entry until let go.
class GatedView : public RecordingPoseView
{
public:
	using RecordingPoseView::RecordingPoseView;

	YEntryList* InitDirentIterator(const entry_ref* ref) override
	{
		YEntryList* list = RecordingPoseView::InitDirentIterator(ref);
		if (list == nullptr || fGated)
			return list;
		fGated = true;
		return new GatedList(list, 1000, &fReached, &fOpen, &fGone);
	}

	bool fGated = false;
	test_wait::Latch fReached;
	test_wait::Latch fOpen;
	test_wait::Latch fGone;
};

} // namespace

TEST_F(PoseViewReadingTest, SwitchingFoldersInTheMiddleOfAReadingLeavesNothingOfTheOldOne)
{
	std::string large = fFolder + "/large";
	std::string small = fFolder + "/small";
	std::filesystem::create_directories(large);
	std::filesystem::create_directories(small);
	MakeFiles(large, 5000);
	MakeFiles(small, 3);
	node_ref smallNode;
	ASSERT_EQ(YEntry(small.c_str()).GetNodeRef(&smallNode), Y_OK);

	fShown.window = new HostWindow;
	fShown.window->Show();
	ASSERT_TRUE(Settle(fShown.window));
	ASSERT_TRUE(fShown.window->Lock());
	auto* view = new GatedView(ModelOf(large), fShown.window->Bounds(), kListMode);
	fShown.view = view;
	fShown.window->AddChild(view);
	view->Init(YMessage());
	fShown.window->Unlock();

	// The reading has handed over its first chunks and is held in the middle.
	ASSERT_TRUE(view->fReached.Wait());
	ASSERT_TRUE(Settle(fShown.window));
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_GT(view->CurrentPoseList()->CountItems(), 0);
	entry_ref smallRef;
	ASSERT_EQ(YEntry(small.c_str()).GetRef(&smallRef), Y_OK);
	view->SwitchDir(&smallRef);
	fShown.window->Unlock();
	view->fOpen.CountDown();

	// Only the new folder's entries, once the old reading has given up and
	// the new one has ended.
	ASSERT_TRUE(WaitUntilRead(fShown.window, view));
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(PoseNames(view),
	          (std::vector<std::string>{"name-00000", "name-00001", "name-00002"}));
	for (int32 i = 0; i < view->CurrentPoseList()->CountItems(); i++) {
		const entry_ref* ref = view->CurrentPoseList()->ItemAt(i)->TargetModel()->EntryRef();
		EXPECT_EQ(ref->directory, smallNode.node);
	}
	EXPECT_TRUE(view->Represents(&smallRef));
	fShown.window->Unlock();

	// Once the old reading is over, none of the old folder's entries is
	// watched for the view any more, whether it had been shown or was read
	// after the switch.
	ASSERT_TRUE(view->fGone.Wait());
	YMessenger target(view);
	int32 watched = 0;
	for (int32 i = 0; i < 5000; i++) {
		char name[32];
		snprintf(name, sizeof(name), "/name-%05d", int(i));
		node_ref node;
		ASSERT_EQ(YEntry((large + name).c_str()).GetNodeRef(&node), Y_OK);
		watched += watch_node(&node, Y_STOP_WATCHING, target) == Y_OK ? 1 : 0;
	}
	EXPECT_EQ(watched, 0);
	ASSERT_TRUE(fShown.window->Lock());

	// A plain file and an entry that is gone are no folders to switch to:
	// the view stays as it is, reading nothing.
	WriteFile(fFolder + "/plain", "x");
	entry_ref plain, gone;
	ASSERT_EQ(YEntry((fFolder + "/plain").c_str()).GetRef(&plain), Y_OK);
	ASSERT_EQ(YEntry((fFolder + "/gone").c_str()).GetRef(&gone), Y_OK);
	for (const entry_ref* ref : {&plain, &gone}) {
		view->SwitchDir(ref);
		EXPECT_TRUE(view->Represents(&smallRef));
		EXPECT_FALSE(view->IsReading());
		EXPECT_EQ(view->CurrentPoseList()->CountItems(), 3);
	}
	fShown.window->Unlock();
	// A Model of the old folder that no one deleted is reported as a leak
	// when the test process ends.
}

namespace {

struct Entry
{
	const char* name;
	int32 size;
	time_t modified;
};

// Sizes in bytes and times in seconds: two pairs of equal sizes, every
// time different, and the times of each pair in the other order than the
// names.
const Entry kEntries[] = {
    {"delta", 30, 6000}, {"Alpha", 10, 4000}, {"charlie", 30, 2000},
    {"bravo", 20, 5000}, {"echo", 10, 3000},
};

} // namespace

TEST_F(PoseViewReadingTest, TheListIsInTheOrderOfItsSortKeys)
{
	for (const Entry& entry : kEntries) {
		std::string path = fFolder + "/" + entry.name;
		WriteFile(path, std::string(size_t(entry.size), 'x'));
		timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	}
	auto hashOf = [](const char* attr, uint32 type) {
		return YColumn("", 0, 10, 0, attr, type, true, false).AttrHash();
	};
	const uint32 name = hashOf(kAttrStatName, Y_STRING_TYPE);
	const uint32 size = hashOf(kAttrStatSize, Y_OFF_T_TYPE);
	const uint32 modified = hashOf(kAttrStatModified, Y_TIME_TYPE);
	struct Case
	{
		const char* what;
		uint32 primary;
		uint32 secondary;
		bool reverse;
		std::vector<std::string> order;
	};
	const Case cases[] = {
	    {"names A to Z, whatever the case",
	     name,
	     0,
	     false,
	     {"Alpha", "bravo", "charlie", "delta", "echo"}},
	    {"names reversed", name, 0, true, {"echo", "delta", "charlie", "bravo", "Alpha"}},
	    {"larger first, equal sizes by name",
	     size,
	     name,
	     false,
	     {"charlie", "delta", "bravo", "Alpha", "echo"}},
	    {"reversed: smaller first, equal sizes by name reversed",
	     size,
	     name,
	     true,
	     {"echo", "Alpha", "bravo", "delta", "charlie"}},
	    {"newer first", modified, 0, false, {"delta", "bravo", "Alpha", "echo", "charlie"}},
	    {"equal sizes by time",
	     size,
	     modified,
	     false,
	     {"delta", "charlie", "bravo", "Alpha", "echo"}},
	};
	// The first entry alone, the others merged into the list it starts.
	YPoseView::SetAddPosesChunkInterval(0);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YViewState state;
		state.SetViewMode(kListMode);
		state.SetPrimarySort(c.primary);
		state.SetSecondarySort(c.secondary);
		state.SetReverseSort(c.reverse);
		fShown = ShowPoseView(fFolder, kListMode, {}, &state);
		ASSERT_TRUE(fShown.window->Lock());
		// As the reading inserted them, and sorted anew.
		EXPECT_EQ(PoseNames(fShown.view), c.order);
		fShown.view->SortPoses();
		EXPECT_EQ(PoseNames(fShown.view), c.order);
		fShown.window->Unlock();
		ASSERT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
	}
}

TEST_F(PoseViewReadingTest, AFolderGoneBeforeItIsReadShowsNothingAndEndsTheReading)
{
	std::string gone = fFolder + "/gone";
	std::filesystem::create_directories(gone);
	MakeFiles(gone, 3);
	fShown.window = new HostWindow;
	fShown.window->Show();
	ASSERT_TRUE(Settle(fShown.window));
	Model* model = ModelOf(gone);
	ASSERT_NE(model, nullptr);
	std::filesystem::remove_all(gone);
	ASSERT_TRUE(fShown.window->Lock());
	fShown.view = new RecordingPoseView(model, fShown.window->Bounds(), kListMode);
	fShown.window->AddChild(fShown.view);
	fShown.view->Init(YMessage());
	fShown.window->Unlock();
	ASSERT_TRUE(WaitUntilRead(fShown.window, fShown.view));
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(fShown.view->CurrentPoseList()->CountItems(), 0);
	fShown.window->Unlock();
}

TEST_F(PoseViewReadingTest, AnEntryThatHasAPoseGetsNoSecond)
{
	MakeFiles(fFolder, 30);
	for (uint32 mode : {kListMode, kIconMode}) {
		SCOPED_TRACE(mode);
		fShown = ShowPoseView(fFolder, mode);
		ASSERT_TRUE(fShown.window->Lock());
		YPoseView* view = fShown.view;
		PoseInfo info{};
		info.fInitedDirectory = -1;
		EXPECT_EQ(view->CreatePose(ModelOf(fFolder + "/name-00017"), &info), nullptr);
		EXPECT_EQ(view->CurrentPoseList()->CountItems(), 30);
		// One made since is known too, and one taken out can come again.
		WriteFile(fFolder + "/new", "");
		EXPECT_NE(view->CreatePose(ModelOf(fFolder + "/new"), &info), nullptr);
		EXPECT_EQ(view->CreatePose(ModelOf(fFolder + "/new"), &info), nullptr);
		std::unique_ptr<Model> third(ModelOf(fFolder + "/name-00003"));
		YPose* taken = view->CurrentPoseList()->FindPose(third.get());
		ASSERT_NE(taken, nullptr);
		view->RemoveFromVSList(taken);
		view->CurrentPoseList()->RemoveItem(taken);
		EXPECT_NE(view->CreatePose(ModelOf(fFolder + "/name-00003"), &info), nullptr);
		EXPECT_EQ(view->CurrentPoseList()->CountItems(), 31);
		fShown.window->Unlock();
		ASSERT_TRUE(Close(fShown.window));
		fShown.window = nullptr;
		std::filesystem::remove(fFolder + "/new");
	}
}
