// Fuzz target: a pose view's saved state as another disk or program leaves
// it on a real folder. The first byte says which twin (native or the other
// byte order) each record is stored as; the next three split the rest into
// the folder's columns and view state and an entry's icon position and
// positions per frame. A view restores from the folder and reads the
// entry's records: its columns never overlap, its sort key names one of
// them, its mode is one a view shows, a position is either none or on the
// screen, and a record of positions per frame holds what its count says.
// What the view then saves it reads back the same. The input read as a
// flattened state message is restored and checked the same way.
#include "../../services/fuzz/FuzzHome.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "services/AttributeStream.h"
#include "services/Attributes.h"
#include "services/Model.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace YPrivate;

namespace {

void Require(bool holds, const char* what)
{
	if (!holds) {
		fprintf(stderr, "saved state: %s\n", what);
		abort();
	}
}

Model* ModelOf(const std::string& path)
{
	entry_ref ref;
	if (YEntry(path.c_str()).GetRef(&ref) != Y_OK)
		return nullptr;
	Model* model = new Model(&ref);
	if (model->InitCheck() != Y_OK) {
		delete model;
		return nullptr;
	}
	return model;
}

struct Seen
{
	uint32 mode;
	uint32 primary;
	std::vector<std::pair<float, float>> columns;
	bool operator==(const Seen&) const = default;
};

Seen Look(const YPoseView& view)
{
	Seen seen{view.ViewMode(), view.ViewState()->PrimarySort(), {}};
	float next = 0;
	for (int32 i = 0; i < view.CountColumns(); i++) {
		YColumn* column = view.ColumnAt(i);
		Require(column->Offset() >= next, "columns overlap");
		next = column->Offset() + column->Width() + 15;
		seen.columns.emplace_back(column->Offset(), column->Width());
	}
	Require(view.CountColumns() > 0, "no column");
	Require(view.ColumnFor(view.ViewState()->PrimarySort()) != nullptr,
	        "the sort key names no column");
	Require(view.ViewMode() == kIconMode || view.ViewMode() == kMiniIconMode ||
	            view.ViewMode() == kListMode,
	        "a mode no view shows");
	return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	static const std::string& home = FuzzHome::Path();
	const std::string folder = home + "/folder";
	std::error_code error;
	std::filesystem::remove_all(folder, error);
	std::filesystem::create_directories(folder);
	const std::string entry = folder + "/entry";
	std::ofstream(entry) << "entry";

	std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
	size_t cuts[3];
	for (int i = 0; i < 3; i++)
		cuts[i] = rest.empty() ? 0 : data[1 + i] % (rest.size() + 1);
	std::sort(cuts, cuts + 3);
	const std::string pieces[4] = {rest.substr(0, cuts[0]), rest.substr(cuts[0], cuts[1] - cuts[0]),
	                               rest.substr(cuts[1], cuts[2] - cuts[1]), rest.substr(cuts[2])};
	const char* names[4][2] = {{kAttrColumns, kAttrColumnsForeign},
	                           {kAttrViewState, kAttrViewStateForeign},
	                           {kAttrPoseInfo, kAttrPoseInfoForeign},
	                           {kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign}};
	for (int i = 0; i < 4; i++) {
		if (pieces[i].empty())
			continue;
		YNode node((i < 2 ? folder : entry).c_str());
		node.WriteAttr(names[i][(data[0] >> i) & 1], Y_RAW_TYPE, 0, pieces[i].data(),
		               pieces[i].size());
	}

	Model* folderModel = ModelOf(folder);
	std::unique_ptr<Model> entryModel(ModelOf(entry));
	if (folderModel == nullptr || entryModel == nullptr) {
		delete folderModel;
		return 0;
	}
	YPoseView view(folderModel, YRect(0, 0, 399, 299), kListMode);
	YDirectory node(folder.c_str());
	AttributeStreamFileNode stream(&node);
	view.RestoreState(&stream);
	Seen restored = Look(view);

	PoseInfo info;
	view.ReadPoseInfo(entryModel.get(), &info);
	int64 inited = info.fInitedDirectory;
	YPoint location = info.fLocation;
	Require(inited == -1 || (std::abs(location.x) <= 50000 && std::abs(location.y) <= 50000),
	        "a position off every screen");
	if (std::unique_ptr<char[]> block = view.ReadExtendedPoseInfo(entryModel.get())) {
		auto* extended = reinterpret_cast<ExtendedPoseInfo*>(block.get());
		Require(extended->fNumFrames >= 0, "a negative count of frames");
		// The block has room for one frame more: taking it stays inside.
		extended->SetLocationForFrame(YPoint(1, 1), YRect(-7, -7, -1, -1));
	}

	// What the view writes it reads back the same.
	view.SaveState(&stream);
	view.RestoreState(&stream);
	Require(Look(view) == restored, "a saved state reads back otherwise");

	// The whole input as a state message from another process (a file
	// panel's or a reopened window's): read as the view reads it, and in
	// its message form read back the same.
	YMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) ==
	    Y_OK) {
		view.RestoreState(message);
		Seen fromMessage = Look(view);
		YMessage again;
		view.SaveState(again);
		view.RestoreState(again);
		Require(Look(view) == fromMessage, "a state message reads back otherwise");
	}
	return 0;
}
