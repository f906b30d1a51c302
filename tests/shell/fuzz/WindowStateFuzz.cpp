// Fuzz target: a folder window's stored state as another disk or program
// leaves it on a real folder. The first byte says which of the window's
// attributes the bytes become (frame, workspaces, view state, columns, an
// unrelated one) and the second where they are cut in two. The frame read
// back is one a window can have, or none; the layout copied into a message
// and onto another folder holds what the first one held of it.
#include "../../services/fuzz/FuzzHome.h"
#include "shell/ContainerWindow.h"

#include "services/AttributeStream.h"
#include "services/Attributes.h"

#include "app/Message.h"
#include "storage/Directory.h"
#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace YPrivate;

namespace {

void Require(bool holds, const char* what)
{
	if (!holds) {
		fprintf(stderr, "window state: %s\n", what);
		abort();
	}
}

struct Slot
{
	const char* name;
	uint32 type;
};

const Slot kSlots[] = {{kAttrWindowFrame, Y_RECT_TYPE},   {kAttrWindowWorkspace, Y_INT32_TYPE},
                       {kAttrDisksFrame, Y_RECT_TYPE},    {kAttrViewState, Y_RAW_TYPE},
                       {kAttrColumnsForeign, Y_RAW_TYPE}, {"other", Y_RAW_TYPE}};
constexpr size_t kSlotCount = sizeof(kSlots) / sizeof(kSlots[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	static const std::string& home = FuzzHome::Path();
	const std::string from = home + "/from";
	const std::string to = home + "/to";
	std::error_code error;
	for (const std::string& folder : {from, to}) {
		std::filesystem::remove_all(folder, error);
		std::filesystem::create_directories(folder);
	}
	std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
	size_t cut = rest.empty() ? 0 : data[1] % (rest.size() + 1);
	const std::string pieces[2] = {rest.substr(0, cut), rest.substr(cut)};
	YNode source(from.c_str());
	for (int i = 0; i < 2; i++) {
		const Slot& slot = kSlots[(data[0] >> (i * 4)) % kSlotCount];
		source.WriteAttr(slot.name, slot.type, 0, pieces[i].data(), pieces[i].size());
	}

	AttributeStreamFileNode stream(&source);
	for (bool disks : {false, true}) {
		YRect frame;
		uint32 workspaces = 0;
		if (YContainerWindow::ReadStoredFrame(&stream, disks, &frame, &workspaces)) {
			Require(std::isfinite(frame.left) && std::isfinite(frame.top) &&
			            std::isfinite(frame.right) && std::isfinite(frame.bottom),
			        "a frame that is not a number");
			Require(frame.Width() >= kMinimumWindowSize && frame.Width() <= kMaximumWindowSize &&
			            frame.Height() >= kMinimumWindowSize &&
			            frame.Height() <= kMaximumWindowSize,
			        "a frame no window can have");
		}
	}

	YMessage layout;
	Require(YContainerWindow::GetLayoutState(&source, &layout) == Y_OK, "the layout not read");
	const void* other = nullptr;
	ssize_t otherSize = 0;
	Require(layout.FindData("other", Y_RAW_TYPE, &other, &otherSize) != Y_OK,
	        "an attribute of no layout copied");
	YNode target(to.c_str());
	Require(YContainerWindow::SetLayoutState(&target, &layout) == Y_OK, "the layout not written");
	YMessage again;
	Require(YContainerWindow::GetLayoutState(&target, &again) == Y_OK, "the copy not read");
	Require(again.CountNames(Y_ANY_TYPE) == layout.CountNames(Y_ANY_TYPE),
	        "the copy holds another layout");
	return 0;
}
