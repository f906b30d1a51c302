// Fuzz target: the node-monitor, query and MIME notices a pose view is sent,
// whose every field comes from the disk or from another program. The input
// is a run of notices, each built from a few bytes: its opcode and code, which
// fields it has, the nodes it names (the real files and folders of a small
// folder, or any numbers) and a name of any bytes. They are applied to a view
// of that folder in turn. The view never holds two poses of one node, nor a
// pose of a node that lies outside its folder, and a pose's name is one its
// folder holds.
#include "../../services/fuzz/FuzzHome.h"
#include "FuzzFolder.h"
#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "services/Model.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/NodeMonitor.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace YPrivate;
using poseview_fuzz::Bytes;

namespace {

struct Fixture
{
	std::string folder;
	std::string outside;
	// The folder, its entries, the outside folder and its entry.
	std::vector<node_ref> nodes;
};

node_ref NodeOf(const std::string& path)
{
	node_ref node;
	if (YEntry(path.c_str()).GetNodeRef(&node) != Y_OK)
		abort();
	return node;
}

const Fixture& TheFixture()
{
	static const Fixture fixture = [] {
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		Fixture made;
		made.folder = FuzzHome::Path() + "/shown";
		made.outside = FuzzHome::Path() + "/outside";
		poseview_fuzz::MakeFolder(made.folder);
		std::filesystem::create_directories(made.outside);
		std::ofstream(made.outside + "/away") << "away";
		made.nodes.push_back(NodeOf(made.folder));
		for (const std::string& name : poseview_fuzz::kFolderEntries)
			made.nodes.push_back(NodeOf(made.folder + "/" + name));
		made.nodes.push_back(NodeOf(made.outside));
		made.nodes.push_back(NodeOf(made.outside + "/away"));
		return made;
	}();
	return fixture;
}

node_ref PickNode(Bytes& bytes, const Fixture& fixture)
{
	uint8_t pick = bytes.Next();
	if (pick < 0xf0)
		return fixture.nodes[pick % fixture.nodes.size()];
	int32 device = int32(bytes.Next64());
	return node_ref(pick == 0xff ? device : fixture.nodes[0].device, bytes.Next64());
}

void AddNode(YMessage& notice, const char* field, const node_ref& node, bool withDevice)
{
	if (withDevice && !notice.HasData("device", Y_INT32_TYPE))
		notice.AddInt32("device", node.device);
	notice.AddInt64(field, node.node);
}

YMessage NextNotice(Bytes& bytes, const Fixture& fixture)
{
	uint8_t what = bytes.Next();
	uint8_t fields = bytes.Next();
	YMessage notice(what % 8 == 7   ? Y_QUERY_UPDATE
	                : what % 8 == 6 ? Y_MIME_TYPE_CHANGED
	                                : Y_NODE_MONITOR);
	if (notice.what == Y_MIME_TYPE_CHANGED) {
		notice.AddInt32("oz:which", int32(bytes.Next64()));
		if (fields & 1)
			notice.AddString("oz:type", bytes.String(bytes.Next() % 64).c_str());
		if (fields & 2)
			notice.AddString("oz:extra_type", bytes.String(bytes.Next() % 64).c_str());
		return notice;
	}
	if (fields & 1)
		notice.AddInt32("opcode", (what >> 3) % 9);
	if (fields & 2)
		AddNode(notice, "node", PickNode(bytes, fixture), true);
	if (fields & 4)
		AddNode(notice, "directory", PickNode(bytes, fixture), true);
	if (fields & 8)
		AddNode(notice, "from directory", PickNode(bytes, fixture), true);
	if (fields & 16)
		AddNode(notice, "to directory", PickNode(bytes, fixture), true);
	if (fields & 32)
		notice.AddString(fields & 128 ? "attr" : "name", bytes.String(bytes.Next()).c_str());
	if (fields & 64) {
		notice.AddInt32("new device", int32(bytes.Next64()));
		if (!notice.HasData("device", Y_INT32_TYPE))
			notice.AddInt32("device", int32(bytes.Next64()));
	}
	return notice;
}

void CheckPoses(YPoseView* view, const Fixture& fixture)
{
	std::set<node_ref> seen;
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		Model* model = poses->ItemAt(i)->TargetModel();
		if (!seen.insert(*model->NodeRef()).second)
			abort();
		// Each pose is of an entry of the folder, under the name it has.
		if (model->EntryRef()->directory != fixture.nodes[0].node)
			abort();
		struct stat st;
		std::string path = fixture.folder + "/" + model->EntryRef()->name;
		if (lstat(path.c_str(), &st) != 0 || ino_t(model->NodeRef()->node) != st.st_ino)
			abort();
	}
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
	entry_ref ref;
	if (YEntry(fixture.folder.c_str()).GetRef(&ref) != Y_OK)
		abort();
	auto* model = new Model(&ref);
	if (model->InitCheck() != Y_OK)
		abort();
	uint32 mode = size > 0 && data[0] % 2 == 0 ? kListMode : kIconMode;
	// A view outside any window: the notices go to it directly.
	auto view = std::make_unique<YPoseView>(model, YRect(0, 0, 599, 399), mode);
	Bytes bytes(data, size);
	bytes.Next();
	for (int32 count = 0; !bytes.AtEnd() && count < 64; count++) {
		YMessage notice = NextNotice(bytes, fixture);
		if (notice.what == Y_MIME_TYPE_CHANGED) {
			view->NoticeMetaMimeChanged(&notice);
			continue;
		}
		if (!view->FSNotification(&notice))
			view->PendingNotices().Add(&notice);
		CheckPoses(view.get(), fixture);
	}
	return 0;
}
