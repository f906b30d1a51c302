// Fuzz target: the scripting requests other programs send a pose view. The
// input is a run of requests, each built from a few bytes: its command, the
// property and form of its specifier, the positions and refs in the
// specifier and in the message (entries of a small real folder, an entry
// outside it, or refs of any bytes), and whether it is nested in another
// specifier; or, after a first byte 0xff, one message in its flattened form.
// Each is read against a view of that folder, then carried out (all but
// moving entries to the Trash). A request read never names a pose the view
// does not have, a failed delete or open of entries names none, and the
// selection list and the poses' selected flags always agree.
#include "../../services/fuzz/FuzzHome.h"
#include "FuzzFolder.h"
#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewScripting.h"

#include "services/Model.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace YPrivate;
using poseview_fuzz::Bytes;

namespace {

struct Fixture
{
	std::string folder;
	node_ref folderNode;
	// The entries of the folder, then one outside it.
	std::vector<entry_ref> refs;
};

entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	if (YEntry(path.c_str()).GetRef(&ref) != Y_OK)
		abort();
	return ref;
}

const Fixture& TheFixture()
{
	static const Fixture fixture = [] {
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		Fixture made;
		made.folder = FuzzHome::Path() + "/scripted";
		std::string outside = FuzzHome::Path() + "/elsewhere";
		poseview_fuzz::MakeFolder(made.folder);
		std::filesystem::create_directories(outside);
		std::ofstream(outside + "/away") << "away";
		if (YEntry(made.folder.c_str()).GetNodeRef(&made.folderNode) != Y_OK)
			abort();
		for (const std::string& name : poseview_fuzz::kFolderEntries)
			made.refs.push_back(RefOf(made.folder + "/" + name));
		made.refs.push_back(RefOf(outside + "/away"));
		return made;
	}();
	return fixture;
}

// Mostly small numbers around the poses' positions; now and then any.
int32 NextInt(Bytes& bytes)
{
	uint8_t pick = bytes.Next();
	return pick != 0x80 ? int32(int8_t(pick)) : int32(bytes.Next64());
}

constexpr uint32 kCommands[] = {Y_COUNT_PROPERTIES, Y_CREATE_PROPERTY,     Y_DELETE_PROPERTY,
                                Y_EXECUTE_PROPERTY, Y_GET_PROPERTY,        Y_SET_PROPERTY,
                                Y_GET_PROPERTY,     Y_GET_SUPPORTED_SUITES};
constexpr const char* kProperties[] = {"Path", "Entry", "Selection", "Suites", "entry", "Poses"};
constexpr int32 kForms[] = {Y_DIRECT_SPECIFIER, Y_INDEX_SPECIFIER,   Y_REVERSE_INDEX_SPECIFIER,
                            Y_RANGE_SPECIFIER,  kReferenceSpecifier, kPreviousSpecifier,
                            kNextSpecifier,     Y_NAME_SPECIFIER};

entry_ref PickRef(Bytes& bytes, const Fixture& fixture, std::string& nameStore)
{
	uint8_t pick = bytes.Next();
	if (pick < 0xf0)
		return fixture.refs[pick % fixture.refs.size()];
	// A ref of any device, folder and name, as another program may make it.
	entry_ref ref = fixture.refs[0];
	if (pick & 1)
		ref.device = NextInt(bytes);
	if (pick & 2)
		ref.directory = NextInt(bytes);
	nameStore = bytes.String(bytes.Next() % 32);
	ref.set_name(nameStore.c_str());
	return ref;
}

void AddInts(Bytes& bytes, YMessage& into, const char* field)
{
	for (int count = bytes.Next() % 5; count > 0; count--)
		into.AddInt32(field, NextInt(bytes));
}

void AddRefs(Bytes& bytes, YMessage& into, const char* field, const Fixture& fixture)
{
	// Past eight, the view looks them up in an index of its poses.
	for (int count = bytes.Next() % 16; count > 0; count--) {
		std::string name;
		entry_ref ref = PickRef(bytes, fixture, name);
		into.AddRef(field, &ref);
	}
}

YMessage NextRequest(Bytes& bytes, const Fixture& fixture)
{
	uint8_t what = bytes.Next();
	uint8_t shape = bytes.Next();
	uint8_t fields = bytes.Next();
	YMessage request(what < 0xf8 ? kCommands[what % std::size(kCommands)] : uint32(what) << 24);
	YMessage specifier(uint32(kForms[shape % std::size(kForms)]));
	specifier.AddString("property", kProperties[(shape >> 3) % std::size(kProperties)]);
	if (fields & 1)
		AddInts(bytes, specifier, "index");
	if (fields & 2)
		AddRefs(bytes, specifier, "refs", fixture);
	if (fields & 4)
		AddRefs(bytes, specifier, "data", fixture);
	if (fields & 8)
		AddInts(bytes, request, "data");
	if (fields & 16)
		AddRefs(bytes, request, "data", fixture);
	if (fields & 32)
		specifier.AddInt32("range", NextInt(bytes));
	if ((fields & 64) == 0)
		request.AddSpecifier(&specifier);
	// Nested in another specifier, the view's own is not the current one
	// unless the outer one is popped, as the window does.
	if (fields & 128) {
		request.AddSpecifier("Poses");
		if (shape & 0x80)
			request.PopSpecifier();
	}
	return request;
}

void CheckRequest(const PosesRequest& request, int32 count)
{
	for (int32 at : request.positions) {
		if (at < 0 || at >= count)
			abort();
	}
	if (request.range && (request.rangeStart < 0 || request.rangeStart >= count ||
	                      request.rangeEnd > count || request.rangeEnd < request.rangeStart))
		abort();
	// Entries are deleted or opened all together or not at all.
	if ((request.command == Y_DELETE_PROPERTY || request.command == Y_EXECUTE_PROPERTY) &&
	    request.property == PosesRequest::kEntry && request.error != Y_OK &&
	    !request.positions.empty())
		abort();
	if (!request.handled && request.error != Y_OK)
		abort();
}

void CheckSelection(YPoseView* view)
{
	PoseList* selection = view->SelectionList();
	std::set<const YPose*> selected;
	for (int32 i = 0; i < selection->CountItems(); i++) {
		const YPose* pose = selection->ItemAt(i);
		if (!pose->IsSelected() || !selected.insert(pose).second || view->IndexOfPose(pose) < 0)
			abort();
	}
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (poses->ItemAt(i)->IsSelected() != (selected.count(poses->ItemAt(i)) > 0))
			abort();
	}
}

void Apply(YPoseView* view, YMessage& request)
{
	PosesRequest read = view->ReadScriptingRequest(&request);
	CheckRequest(read, view->CurrentPoseList()->CountItems());
	// Moving entries to the Trash would change the folder under the next
	// inputs: that one is read only.
	if (read.handled && read.command == Y_DELETE_PROPERTY && read.property == PosesRequest::kEntry)
		return;
	view->HandleScriptingMessage(&request);
	CheckSelection(view);
}

} // namespace

// The font libraries keep what they load until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const Fixture& fixture = TheFixture();
	entry_ref folder;
	if (YEntry(fixture.folder.c_str()).GetRef(&folder) != Y_OK)
		abort();
	auto* model = new Model(&folder);
	if (model->InitCheck() != Y_OK)
		abort();
	Bytes bytes(data, size);
	uint8_t first = bytes.Next();
	// A view outside any window: the requests go to it directly, and its
	// selection handler (the application) is not there to open anything. In
	// list mode: icon placement needs the grid a window gives.
	auto view = std::make_unique<YPoseView>(model, YRect(0, 0, 599, 399), kListMode);
	view->SetSelectionHandler(nullptr);
	for (const std::string& name : poseview_fuzz::kFolderEntries) {
		node_ref node;
		if (YEntry((fixture.folder + "/" + name).c_str()).GetNodeRef(&node) != Y_OK)
			abort();
		view->EntryCreated(&fixture.folderNode, &node, name.c_str());
	}
	if (view->CurrentPoseList()->CountItems() != int32(poseview_fuzz::kFolderEntries.size()))
		abort();

	if (first == 0xff) {
		size_t restSize = 0;
		const uint8_t* rest = bytes.Rest(&restSize);
		YMessage request;
		if (request.Unflatten(reinterpret_cast<const char*>(rest), ssize_t(restSize)) == Y_OK)
			Apply(view.get(), request);
		return 0;
	}
	for (int32 count = 0; !bytes.AtEnd() && count < 32; count++) {
		YMessage request = NextRequest(bytes, fixture);
		Apply(view.get(), request);
	}
	return 0;
}
