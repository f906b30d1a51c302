// A pose view's saved state on real folders of the temporary home: what a
// view writes into a folder's attributes and its entries' comes back when
// the folder is shown again; records of the other byte order are read;
// damaged ones give the defaults; a read-only folder gets nothing written.
// The attributes are looked at with the platform's own calls.
#include "poseview/PoseView.h"

#include "MountNamespace.h"
#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "poseview/Pose.h"

#include "services/AttributeStream.h"
#include "services/Attributes.h"

#include "storage/Directory.h"
#include "storage/Node.h"
#include "support/ByteOrder.h"
#include "support/DataIO.h"
#include "support/TypeConstants.h"

#include <filesystem>
#include <functional>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// The read-only folder holds two files.
test_process::ReadOnlyFolder sReadOnly(test_home::Root() + "/read-only",
                                       [](const std::string& folder) {
	                                       for (const char* name : {"one", "two"})
		                                       test_home::WriteFile(folder + "/" + name, name);
                                       });

// A host that passes for the desktop window. ShowFolder takes the host as a template argument, so
// a test picks this one where the view must behave as it does on the desktop.
class DesktopHost : public HostWindow
{
public:
	bool IsDesktopWindow() const override { return true; }
};

// A shown view over a folder, its state read from the folder's attributes.
template <class Host = HostWindow> ShownView ShowFolder(const std::string& folder, uint32 mode)
{
	// The view goes into a window that is already shown and settled, and Init runs with the window
	// locked and the view attached. The lock is released before the wait for the folder's entries.
	// This function returns a value, so it checks with EXPECT: the ASSERT macros work only in
	// functions that return void.
	ShownView shown;
	shown.window = new Host;
	shown.window->Show();
	EXPECT_TRUE(Settle(shown.window));
	shown.window->Lock();
	shown.view = new RecordingPoseView(ModelOf(folder), shown.window->Bounds(), mode);
	shown.window->AddChild(shown.view);
	YDirectory node(folder.c_str());
	AttributeStreamFileNode stream(&node);
	shown.view->Init(&stream);
	shown.window->Unlock();
	EXPECT_TRUE(WaitUntilRead(shown.window, shown.view));
	return shown;
}

// The view's state saved into its folder, as the window does when it closes.
void SaveInto(ShownView& shown, const std::string& folder)
{
	// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
	// fails at its own checks.
	ASSERT_TRUE(shown.window->Lock());
	YDirectory node(folder.c_str());
	AttributeStreamFileNode stream(&node);
	shown.view->SaveState(&stream);
	shown.window->Unlock();
}

// Tells only whether the attribute exists; its type, size and contents are not looked at.
bool HasAttr(const std::string& path, const char* name)
{
	YNode node(path.c_str());
	attr_info info;
	return node.GetAttrInfo(name, &info) == Y_OK;
}

void WriteRaw(const std::string& path, const char* name, const void* data, size_t size)
{
	YNode node(path.c_str());
	// Writes the bytes as they are, from offset 0, and expects the full length back, so that a
	// partly written record cannot pass for one damaged on purpose.
	ASSERT_EQ(node.WriteAttr(name, Y_RAW_TYPE, 0, data, size), ssize_t(size)) << name;
}

void WriteRaw(const std::string& path, const char* name, const std::string& bytes)
{
	WriteRaw(path, name, bytes.data(), bytes.size());
}

// Records written by hand, in either byte order, as another machine or a
// damaged disk leaves them.
class Record
{
public:
	// Numbers are swapped when the flag is set, so on a little-endian host true gives big-endian
	// records and false native ones. Each writer returns the record itself, so fields are chained
	// in the order they are stored.
	explicit Record(bool bigEndian) : fBig(bigEndian) {}
	Record& U32(uint32 value)
	{
		if (fBig)
			value = swap_uint32(value);
		fBytes.append(reinterpret_cast<const char*>(&value), 4);
		return *this;
	}
	Record& I64(int64 value)
	{
		if (fBig)
			value = swap_int64(value);
		fBytes.append(reinterpret_cast<const char*>(&value), 8);
		return *this;
	}
	Record& F32(float value)
	{
		// The float's bits are swapped as an integer. A float holding swapped bits could happen to
		// be a NaN, and copying it might change them.
		uint32 bits;
		memcpy(&bits, &value, 4);
		return U32(bits);
	}
	Record& Byte(uint8 value)
	{
		fBytes.push_back(char(value));
		return *this;
	}
	Record& Text(const std::string& text)
	{
		// The stored length leaves out the closing zero byte, which is written all the same:
		// "Size" gives a length of 4 and takes 4 + 4 + 1 = 9 bytes.
		U32(uint32(text.size()));
		fBytes.append(text);
		fBytes.push_back('\0');
		return *this;
	}
	Record& Raw(const std::string& bytes)
	{
		// Appends without a length or a swap, for filler and for text that does not match its
		// announced length.
		fBytes.append(bytes);
		return *this;
	}
	const std::string& Bytes() const { return fBytes; }

private:
	bool fBig;
	std::string fBytes;
};

// A complete view state of 49 bytes: twelve fields of 4 bytes and the reverse flag in one. The key
// and the version have defaults that are accepted; the damaged cases pass others to have the
// record refused.
Record ViewStateRecord(bool big, uint32 mode, uint32 primary, uint32 primaryType, bool reverse,
                       uint32 key = AttrHashString("YViewState", 'OPTR'), int32 version = 10)
{
	Record record(big);
	record.U32(key).U32(uint32(version)).U32(mode).U32(kIconMode);
	record.F32(0).F32(0).F32(0).F32(40); // list origin, icon origin
	record.U32(primary).U32(primaryType).U32(0).U32(0).Byte(reverse);
	return record;
}

// Appends one column, so several calls on the same record give a list. The attribute's hash is
// computed as for the primary sort key of a view state, which is how a sort key finds its column.
// "Size" over "_stat/size" takes 54 bytes.
void AppendColumn(Record& record, const char* title, float offset, float width, int32 alignment,
                  const char* name, uint32 type)
{
	record.U32(AttrHashString("YColumn", 'OPTR')).U32(21).Text(title).F32(offset).F32(width);
	record.U32(uint32(alignment)).Text(name).U32(AttrHashString(name, type)).U32(type);
	record.Byte(1).Byte(0);
}

// A place of 20 bytes: four single bytes, the inode of the folder it was stored for in 8, then x
// and y. Only the inode and the coordinates depend on the byte order.
Record PoseInfoRecord(bool big, int64 folder, float x, float y)
{
	Record record(big);
	record.Byte(0).Byte(0).Byte(0).Byte(0).I64(folder).F32(x).F32(y);
	return record;
}

struct ColumnSeen
{
	std::string title;
	float offset;
	float width;
	// Compares the floats exactly. That works because the offsets and widths expected here are
	// whole numbers, which a float holds without rounding.
	bool operator==(const ColumnSeen&) const = default;
};

// Copies what it sees, so the result can still be compared after the view has changed its columns.
// Callers hold the window lock.
std::vector<ColumnSeen> Columns(YPoseView* view)
{
	std::vector<ColumnSeen> columns;
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		columns.push_back({column->Title(), column->Offset(), column->Width()});
	}
	return columns;
}

// Each offset is the one before plus its width and a gap of 15: 40 + 145 + 15 = 200, and 200 + 80
// + 15 = 295.
const std::vector<ColumnSeen> kDefaultColumns = {
    {"Name", 40, 145}, {"Size", 200, 80}, {"Modified", 295, 150}};

// Gives the first pose whose entry has exactly this name, or null. The pose stays the view's, so
// callers look it up again after the folder is reopened.
YPose* PoseNamed(YPoseView* view, const char* name)
{
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (strcmp(poses->ItemAt(i)->TargetModel()->EntryRef()->name, name) == 0)
			return poses->ItemAt(i);
	}
	return nullptr;
}

// The number a stored place carries to say which folder it belongs to.
int64 InodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK);
	return node.node;
}

class PoseViewSaveStateTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The folder is named after the running test, so no attributes carry over from one test to
		// another.
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		for (const char* name : {"alpha", "beta", "gamma"})
			WriteFile(fFolder + "/" + name, name);
	}
	void TearDown() override { CloseShown(); }
	void CloseShown()
	{
		// Tests call this midway to have the view save, and TearDown calls it again. Resetting
		// fShown makes the second call do nothing instead of closing the same window twice.
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
			fShown = ShownView();
		}
	}

	std::string fFolder;
	ShownView fShown;
};

} // namespace

TEST_F(PoseViewSaveStateTest, ModeColumnsSortAndPlacesSurviveReopening)
{
	// Twins in the other byte order, left by another machine: the saves
	// replace them.
	WriteRaw(fFolder, kAttrViewStateForeign, "old");
	WriteRaw(fFolder, kAttrColumnsForeign, "old");
	WriteRaw(fFolder + "/beta", kAttrPoseInfoForeign, "old");

	// Shown first as a message gives it: icons, sorted by size, descending,
	// with a name and a size column.
	YMessage state = ColumnsMessage(
	    {{"Name", "_stat/name", 'CSTR', 145, true}, {"Size", "_stat/size", 'OFFT', 80, false}});
	YViewState viewState;
	viewState.SetViewMode(kIconMode);
	viewState.SetPrimarySort(AttrHashString("_stat/size", 'OFFT'));
	viewState.SetPrimarySortType('OFFT');
	viewState.SetReverseSort(true);
	// Added to the message that already holds the columns, so that one Init call gets both.
	viewState.ArchiveToMessage(state);

	fShown.window = new HostWindow;
	fShown.window->Show();
	ASSERT_TRUE(Settle(fShown.window));
	ASSERT_TRUE(fShown.window->Lock());
	// Built in list mode on purpose: the icon mode asserted after Init can then only come from the
	// message.
	fShown.view = new RecordingPoseView(ModelOf(fFolder), fShown.window->Bounds(), kListMode);
	fShown.window->AddChild(fShown.view);
	fShown.view->Init(state);
	ASSERT_EQ(fShown.view->ViewMode(), kIconMode);
	fShown.window->Unlock();
	ASSERT_TRUE(WaitUntilRead(fShown.window, fShown.view));
	ASSERT_TRUE(fShown.window->Lock());
	YPose* beta = PoseNamed(fShown.view, "beta");
	ASSERT_NE(beta, nullptr);
	beta->MoveTo(YPoint(300, 180), fShown.view);
	// A column more, after the last.
	fShown.view->AddColumn(new YColumn("Kind", 0, 145, 0, "OPAL:TYPE", 'MIMS', false, false),
	                       nullptr);
	fShown.window->Unlock();
	SaveInto(fShown, fFolder);
	// Closing saves the places of the icons.
	CloseShown();

	for (const char* name : {kAttrViewState, kAttrColumns})
		EXPECT_TRUE(HasAttr(fFolder, name)) << name;
	for (const char* name : {kAttrViewStateForeign, kAttrColumnsForeign})
		EXPECT_FALSE(HasAttr(fFolder, name)) << name;
	EXPECT_TRUE(HasAttr(fFolder + "/beta", kAttrPoseInfo));
	EXPECT_FALSE(HasAttr(fFolder + "/beta", kAttrPoseInfoForeign));
	// Read back without the view: the folder and the place of the moved icon.
	PoseInfo stored{};
	YNode betaNode((fFolder + "/beta").c_str());
	ASSERT_EQ(betaNode.ReadAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &stored, sizeof(stored)),
	          ssize_t(sizeof(stored)));
	// The record is packed: its fields are copied out before they are
	// compared.
	int64 storedFolder = stored.fInitedDirectory;
	YPoint storedLocation = stored.fLocation;
	EXPECT_EQ(storedFolder, InodeOf(fFolder));
	EXPECT_EQ(storedLocation, YPoint(300, 180));

	// Shown again from the folder alone, in whatever mode the window asks.
	fShown = ShowFolder(fFolder, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(fShown.view->ViewMode(), kIconMode);
	// "Kind" was built with offset 0, yet stands at 295: the view placed it behind "Size", at 200
	// + 80 + 15, and that offset is what was saved.
	EXPECT_EQ(Columns(fShown.view),
	          (std::vector<ColumnSeen>{{"Name", 40, 145}, {"Size", 200, 80}, {"Kind", 295, 145}}));
	const YViewState* restored = fShown.view->ViewState();
	EXPECT_EQ(restored->PrimarySort(), AttrHashString("_stat/size", 'OFFT'));
	EXPECT_EQ(restored->PrimarySortType(), uint32('OFFT'));
	EXPECT_TRUE(restored->ReverseSort());
	// A state taken over unchanged leaves nothing to save. TheDesktopShowsNoList has the opposite
	// case.
	EXPECT_FALSE(fShown.view->StateNeedsSaving());
	beta = PoseNamed(fShown.view, "beta");
	ASSERT_NE(beta, nullptr);
	EXPECT_EQ(beta->Location(), YPoint(300, 180));
	// Tells a place read from the attribute from one the view chose itself.
	EXPECT_FALSE(beta->WasAutoPlaced());
	fShown.window->Unlock();
}

TEST_F(PoseViewSaveStateTest, RecordsOfTheOtherByteOrderAreRead)
{
	// Only the big-endian twins, as another machine writes them; the
	// columns overlap (100 + 100 reaches past 150), and the second moves.
	WriteRaw(
	    fFolder, kAttrViewStateForeign,
	    ViewStateRecord(true, kMiniIconMode, AttrHashString("_stat/size", 'OFFT'), 'OFFT', true)
	        .Bytes());
	Record columns(true);
	AppendColumn(columns, "Name", 100, 100, 0, "_stat/name", 'CSTR');
	AppendColumn(columns, "Size", 150, 80, 1, "_stat/size", 'OFFT');
	WriteRaw(fFolder, kAttrColumnsForeign, columns.Bytes());
	WriteRaw(fFolder + "/gamma", kAttrPoseInfoForeign,
	         PoseInfoRecord(true, InodeOf(fFolder), 196, 45).Bytes());

	fShown = ShowFolder(fFolder, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(fShown.view->ViewMode(), kMiniIconMode);
	EXPECT_TRUE(fShown.view->ViewState()->ReverseSort());
	EXPECT_EQ(fShown.view->ViewState()->PrimarySort(), AttrHashString("_stat/size", 'OFFT'));
	// "Name" keeps its 100. "Size" cannot stay at 150, inside it, and moves to 100 + 100 + 15 =
	// 215; its width is unchanged.
	EXPECT_EQ(Columns(fShown.view),
	          (std::vector<ColumnSeen>{{"Name", 100, 100}, {"Size", 215, 80}}));
	// The default columns are not checked for alignment, so this shows the integer after the two
	// floats was swapped and read from the right position.
	EXPECT_EQ(fShown.view->ColumnAt(1)->Alignment(), 1);
	YPose* gamma = PoseNamed(fShown.view, "gamma");
	ASSERT_NE(gamma, nullptr);
	EXPECT_EQ(gamma->Location(), YPoint(196, 45));
	// Moved, its place is written again.
	gamma->MoveTo(YPoint(196, 105), fShown.view);
	fShown.window->Unlock();

	// The next save leaves the native twins only.
	SaveInto(fShown, fFolder);
	CloseShown();
	EXPECT_TRUE(HasAttr(fFolder, kAttrViewState));
	EXPECT_FALSE(HasAttr(fFolder, kAttrViewStateForeign));
	EXPECT_FALSE(HasAttr(fFolder, kAttrColumnsForeign));
	EXPECT_TRUE(HasAttr(fFolder + "/gamma", kAttrPoseInfo));
	EXPECT_FALSE(HasAttr(fFolder + "/gamma", kAttrPoseInfoForeign));
}

TEST_F(PoseViewSaveStateTest, DamagedRecordsGiveTheDefaults)
{
	const uint32 size = AttrHashString("_stat/size", 'OFFT');
	const std::string goodState = ViewStateRecord(false, kIconMode, size, 'OFFT', false).Bytes();
	Record goodColumn(false);
	AppendColumn(goodColumn, "Size", 40, 80, 1, "_stat/size", 'OFFT');
	Record hugeTitle(false);
	// Announces 0x7fffffff bytes of title and brings four. With the closing zero added, that
	// length no longer fits a signed 32-bit integer, so a careless sum would turn negative and
	// seem to fit.
	hugeTitle.U32(AttrHashString("YColumn", 'OPTR')).U32(21).U32(0x7fffffff).Raw("Size");
	Record negativeTitle(false);
	// Stored as 0xfffffffe: a huge length when read unsigned, and -2 when read signed, which is
	// less than any amount of data left.
	negativeTitle.U32(AttrHashString("YColumn", 'OPTR')).U32(21).U32(uint32(-2)).Raw("xx");
	Record wideColumn(false);
	AppendColumn(wideColumn, "Wide", 40, 10000.5f, 0, "_stat/name", 'CSTR');

	struct Case
	{
		const char* what;
		const char* attr;
		std::string bytes;
		uint32 mode;                     // the mode the view ends in
		std::vector<ColumnSeen> columns; // empty: the defaults
	};
	// The sound states ask for icons while the window asks for a list, so ending in list mode
	// proves that a state was refused as a whole. The column cases store no state and keep the
	// list mode anyway; there the columns tell. In the cut case the second record ends after 20 of
	// 54 bytes, inside its offset, and the complete column before it is kept.
	const Case cases[] = {
	    {"a state too short", kAttrViewState, goodState.substr(0, 30), kListMode, {}},
	    {"a state of another key",
	     kAttrViewState,
	     ViewStateRecord(false, kIconMode, size, 'OFFT', false, 0x1234).Bytes(),
	     kListMode,
	     {}},
	    {"a state of another version",
	     kAttrViewState,
	     ViewStateRecord(false, kIconMode, size, 'OFFT', false,
	                     AttrHashString("YViewState", 'OPTR'), 11)
	         .Bytes(),
	     kListMode,
	     {}},
	    {"a state that shows nothing",
	     kAttrViewState,
	     ViewStateRecord(false, kNoIconsMode, size, 'OFFT', false).Bytes(),
	     kListMode,
	     {}},
	    {"a state in mode 0",
	     kAttrViewState,
	     ViewStateRecord(false, 0, size, 'OFFT', false).Bytes(),
	     kListMode,
	     {}},
	    {"a state of 10000 bytes",
	     kAttrViewState,
	     goodState + std::string(10000 - 49, '\0'),
	     kListMode,
	     {}},
	    {"a title longer than the data", kAttrColumns, hugeTitle.Bytes(), kListMode, {}},
	    {"a negative title length", kAttrColumns, negativeTitle.Bytes(), kListMode, {}},
	    {"a column too wide", kAttrColumns, wideColumn.Bytes(), kListMode, {}},
	    {"a good column and a cut one",
	     kAttrColumns,
	     goodColumn.Bytes() + goodColumn.Bytes().substr(0, 20),
	     kListMode,
	     {{"Size", 40, 80}}},
	    {"a sound state", kAttrViewState, goodState, kIconMode, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A folder for each case, or the attribute of an earlier one would still be there and
		// could decide the result.
		std::string folder = test_home::FreshFolder(std::string("damaged/") + c.what);
		WriteRaw(folder, c.attr, c.bytes);
		fShown = ShowFolder(folder, kListMode);
		ASSERT_TRUE(fShown.window->Lock());
		EXPECT_EQ(fShown.view->ViewMode(), c.mode);
		EXPECT_EQ(Columns(fShown.view), c.columns.empty() ? kDefaultColumns : c.columns);
		// The sort keys name a shown column.
		EXPECT_NE(fShown.view->ColumnFor(fShown.view->ViewState()->PrimarySort()), nullptr);
		fShown.window->Unlock();
		// Needed before the next round overwrites fShown, which would lose the open window.
		CloseShown();
	}
}

TEST_F(PoseViewSaveStateTest, IconPlacesFromElsewhereAreNotTaken)
{
	// Shown in icons: the stored places decide.
	WriteRaw(fFolder, kAttrViewState,
	         ViewStateRecord(false, kIconMode, AttrHashString("_stat/name", 'CSTR'), 'CSTR', false)
	             .Bytes());
	// The stored folder number decides whether a place is taken: alpha's record names this folder,
	// while beta's differs by 1000 and so names another.
	const int64 here = InodeOf(fFolder);
	struct Case
	{
		const char* entry;
		std::string bytes;
		bool kept;
		YPoint stored;
	} cases[] = {
	    {"alpha", PoseInfoRecord(false, here, 400, 300).Bytes(), true, YPoint(400, 300)},
	    // Copied here with the attributes it had in another folder.
	    {"beta", PoseInfoRecord(false, here + 1000, 400, 200).Bytes(), false, YPoint(400, 200)},
	    // Further out than any screen.
	    {"gamma", PoseInfoRecord(false, here, 60000, 10).Bytes(), false, YPoint(60000, 10)},
	};
	for (const Case& c : cases)
		WriteRaw(fFolder + "/" + c.entry, kAttrPoseInfo, c.bytes);
	// One byte short: no record at all.
	WriteFile(fFolder + "/delta", "delta");
	// The whole record would put delta at (500, 300); with 19 of its 20 bytes it must count as
	// absent, not be filled up.
	WriteRaw(fFolder + "/delta", kAttrPoseInfo,
	         PoseInfoRecord(false, here, 500, 300).Bytes().substr(0, 19));

	fShown = ShowFolder(fFolder, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	for (const Case& c : cases) {
		SCOPED_TRACE(c.entry);
		YPose* pose = PoseNamed(fShown.view, c.entry);
		ASSERT_NE(pose, nullptr);
		// The poses placed automatically made way once the folder was read
		// and are marked so no longer: their place tells.
		EXPECT_EQ(pose->Location() == c.stored, c.kept);
	}
	YPose* delta = PoseNamed(fShown.view, "delta");
	ASSERT_NE(delta, nullptr);
	EXPECT_NE(delta->Location(), YPoint(500, 300));
	EXPECT_EQ(PoseNamed(fShown.view, "alpha")->Location(), YPoint(400, 300));
	fShown.window->Unlock();
}

TEST_F(PoseViewSaveStateTest, ExtendedPlacesAreReadOnlyWhenTheirCountFits)
{
	// The folder is shown once, before any record exists. The cases then write to alpha and call
	// the reader directly, so what the view did on opening plays no part.
	fShown = ShowFolder(fFolder, kIconMode);
	std::string entry = fFolder + "/alpha";
	// The header takes 4 + 24 + 4 = 32 bytes, with the number of frames last. The count is a
	// parameter so that it can disagree with the frames that follow.
	auto header = [](bool big, int32 count) {
		Record record(big);
		record.U32(0xFFFFFFFF).Raw(std::string(24, '\0')).U32(uint32(count));
		return record;
	};
	auto frame = [](Record& record) {
		// One frame of 28 bytes: the place (10, 20), the rectangle of a 1024 by 768 screen, and a
		// last field of 4 bytes.
		record.F32(10).F32(20).F32(0).F32(0).F32(1023).F32(767).U32(0xFFFFFFFF);
	};
	Record one = header(false, 1);
	frame(one);
	Record oneBig = header(true, 1);
	frame(oneBig);
	struct Case
	{
		const char* what;
		const char* attr;
		std::string bytes;
		bool read;
	} cases[] = {
	    {"one frame", kAttrExtendedPoseInfo, one.Bytes(), true},
	    {"one frame, big-endian", kAttrExtendedPoseInfoForeign, oneBig.Bytes(), true},
	    {"a count of -1", kAttrExtendedPoseInfo, header(false, -1).Bytes(), false},
	    {"a count past the data", kAttrExtendedPoseInfo, header(false, 3).Bytes() + "x", false},
	    {"a huge count, big-endian", kAttrExtendedPoseInfoForeign, header(true, 0x40000000).Bytes(),
	     false},
	    {"shorter than the header", kAttrExtendedPoseInfo, std::string(20, '\0'), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YNode node(entry.c_str());
		// Both twins go first, so that the reader finds only the record of this case and cannot
		// fall back on one left by the last.
		node.RemoveAttr(kAttrExtendedPoseInfo);
		node.RemoveAttr(kAttrExtendedPoseInfoForeign);
		WriteRaw(entry, c.attr, c.bytes);
		ASSERT_TRUE(fShown.window->Lock());
		Model* model = ModelOf(entry);
		std::unique_ptr<char[]> block = fShown.view->ReadExtendedPoseInfo(model);
		// The model belongs to the test and may go here, as the block holds its own copy of the
		// data.
		delete model;
		fShown.window->Unlock();
		EXPECT_EQ(block != nullptr, c.read);
		if (block != nullptr) {
			auto* info = reinterpret_cast<ExtendedPoseInfo*>(block.get());
			EXPECT_EQ(info->LocationForFrame(YRect(0, 0, 1023, 767)), YPoint(10, 20));
			// Room for one frame more.
			EXPECT_TRUE(info->SetLocationForFrame(YPoint(5, 5), YRect(0, 0, 1279, 1023)));
			// Adding a frame raised the count from 1 to 2. For the big-endian case this also shows
			// that the count in the block is in native order.
			EXPECT_EQ(info->fNumFrames, 2);
		}
	}
}

TEST_F(PoseViewSaveStateTest, TheDesktopShowsNoList)
{
	WriteRaw(fFolder, kAttrViewState,
	         ViewStateRecord(false, kListMode, AttrHashString("_stat/name", 'CSTR'), 'CSTR', false)
	             .Bytes());
	fShown = ShowFolder<DesktopHost>(fFolder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(fShown.view->ViewMode(), kIconMode);
	// The view ended in another mode than the stored list mode, so the folder's record is out of
	// date and has to be written again.
	EXPECT_TRUE(fShown.view->StateNeedsSaving());
	fShown.window->Unlock();
}

TEST_F(PoseViewSaveStateTest, ACopiedStateStartsAtTheOrigin)
{
	YViewState state;
	state.SetViewMode(kIconMode);
	state.SetIconOrigin(YPoint(120, 300));
	state.SetListOrigin(YPoint(0, 80));
	YMallocIO stream;
	state.ArchiveToStream(&stream);
	// Copied out of the stream because ClearViewOriginOne changes the bytes in place.
	std::string bytes(static_cast<const char*>(stream.Buffer()), stream.BufferLength());
	ASSERT_TRUE(YPoseView::ClearViewOriginOne(kAttrViewState, Y_RAW_TYPE, off_t(bytes.size()),
	                                          bytes.data(), nullptr));
	YMallocIO cleared;
	cleared.Write(bytes.data(), bytes.size());
	// Writing left the position at the end; without going back, there would be nothing to read.
	cleared.Seek(0, SEEK_SET);
	std::unique_ptr<YViewState> read(YViewState::InstantiateFromStream(&cleared));
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->IconOrigin(), YPoint(0, 0));
	EXPECT_EQ(read->ListOrigin(), YPoint(0, 0));
	// Only the origins were cleared, and the rest of the record is still readable.
	EXPECT_EQ(read->ViewMode(), kIconMode);

	// Anything else is left as it is.
	std::string other = "not a view state at all, though long enough for one";
	// The text has 51 bytes, more than the 49 of a view state, so its contents and not its length
	// must get it refused. The copy shows that a refusal changes nothing.
	std::string copy = other;
	EXPECT_FALSE(YPoseView::ClearViewOriginOne(kAttrViewState, Y_RAW_TYPE, off_t(copy.size()),
	                                           copy.data(), nullptr));
	EXPECT_EQ(copy, other);
	// The same bytes that were accepted as raw data are refused under another attribute type.
	EXPECT_FALSE(YPoseView::ClearViewOriginOne(kAttrViewState, Y_STRING_TYPE, off_t(bytes.size()),
	                                           bytes.data(), nullptr));
}

TEST_F(PoseViewSaveStateTest, AReadOnlyFolderGetsNothingWritten)
{
	if (sReadOnly.Path().empty())
		GTEST_SKIP() << "this machine lets no test mount a read-only folder";
	const std::string folder = sReadOnly.Path();
	fShown = ShowFolder(folder, kIconMode);
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_EQ(Columns(fShown.view), kDefaultColumns);
	YPose* one = PoseNamed(fShown.view, "one");
	ASSERT_NE(one, nullptr);
	// Moved so that closing has a changed place to save; without it, the missing attribute would
	// prove little.
	one->MoveTo(YPoint(250, 250), fShown.view);
	fShown.window->Unlock();
	SaveInto(fShown, folder);
	CloseShown();
	for (const char* name : {kAttrViewState, kAttrColumns})
		EXPECT_FALSE(HasAttr(folder, name)) << name;
	for (const char* entry : {"one", "two"})
		EXPECT_FALSE(HasAttr(folder + "/" + entry, kAttrPoseInfo)) << entry;
}

TEST_F(PoseViewSaveStateTest, TheDesktopKeepsAPlacePerScreenFrame)
{
	fShown = ShowFolder<DesktopHost>(fFolder, kIconMode);
	const YRect small(0, 0, 1023, 767);
	const YRect large(0, 0, 1919, 1079);
	ASSERT_TRUE(fShown.window->Lock());
	YPose* alpha = PoseNamed(fShown.view, "alpha");
	ASSERT_NE(alpha, nullptr);
	alpha->MoveTo(YPoint(300, 200), fShown.view);
	// SavePoseLocations takes a pointer to a rectangle that is not const, so it gets a copy and
	// the constants stay as they are for the checks.
	YRect frame = small;
	fShown.view->SavePoseLocations(&frame);
	alpha->MoveTo(YPoint(900, 600), fShown.view);
	frame = large;
	// The second save must add a frame beside the first, not replace it, though the pose has left
	// the first place.
	fShown.view->SavePoseLocations(&frame);
	fShown.window->Unlock();

	// Read back as stored: one place per frame, the count matching the size.
	YNode node((fFolder + "/alpha").c_str());
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo(kAttrExtendedPoseInfo, &info), Y_OK);
	// Exactly two frames: the room for one more that ReadExtendedPoseInfo leaves in its block is
	// not written to disk.
	ASSERT_EQ(info.size, off_t(ExtendedPoseInfo::Size(2)));
	std::vector<char> bytes(static_cast<size_t>(info.size));
	ASSERT_EQ(node.ReadAttr(kAttrExtendedPoseInfo, Y_RAW_TYPE, 0, bytes.data(), bytes.size()),
	          ssize_t(bytes.size()));
	auto* stored = reinterpret_cast<ExtendedPoseInfo*>(bytes.data());
	// Checked before the lookups, which go through as many frames as the count says.
	ASSERT_TRUE(stored->IsValid(bytes.size()));
	EXPECT_EQ(stored->LocationForFrame(small), YPoint(300, 200));
	EXPECT_EQ(stored->LocationForFrame(large), YPoint(900, 600));
	EXPECT_FALSE(HasAttr(fFolder + "/alpha", kAttrExtendedPoseInfoForeign));
}
