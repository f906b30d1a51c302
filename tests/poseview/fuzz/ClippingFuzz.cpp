// Fuzz target: a clipping file as another program or disk leaves it, read
// when it is dragged. The input gives the file's type (text, bitmap or other),
// the size of its marker attribute, its content and its style runs. The drag
// carries the content exactly as the file holds it, style runs only with a
// text it carries, and a bitmap message only for a bitmap clipping.
#include "../../services/fuzz/FuzzHome.h"
#include "FuzzFolder.h"
#include "poseview/DragClipping.h"

#include "app/Message.h"
#include "interface/TextView.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace YPrivate;

namespace {

const char* const kTypes[] = {"text/plain", kBitmapClippingType, "text/html"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
		return 0;
	const std::string path = FuzzHome::Path() + "/clipping";
	poseview_fuzz::Bytes input(data, size);
	const char* type = kTypes[input.Next() % 3];
	// Marker sizes 0 to 7: only 4 marks a clipping.
	size_t markerSize = input.Next() % 8;
	uint8_t splitAt = input.Next();
	size_t restSize = 0;
	const uint8_t* restData = input.Rest(&restSize);
	std::string rest(reinterpret_cast<const char*>(restData), restSize);
	size_t split = rest.empty() ? 0 : splitAt % (rest.size() + 1);
	std::string content = rest.substr(0, split);
	std::string styles = rest.substr(split);

	std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
	YNode node(path.c_str());
	if (node.InitCheck() != Y_OK)
		abort();
	YNodeInfo(&node).SetType(type);
	node.RemoveAttr(kClippingMarkerAttr);
	if (markerSize > 0)
		node.WriteAttr(kClippingMarkerAttr, Y_RAW_TYPE, 0, "marker!!", markerSize);
	node.RemoveAttr(kClippingStylesAttr);
	if (!styles.empty())
		node.WriteAttr(kClippingStylesAttr, Y_RAW_TYPE, 0, styles.data(), styles.size());

	entry_ref ref;
	if (YEntry(path.c_str()).GetRef(&ref) != Y_OK)
		abort();
	YMessage drag(Y_SIMPLE_DATA);
	drag.AddRef("refs", &ref);
	bool added = AddClippingToDrag(&ref, &drag);

	bool clipping = markerSize == 4 && !content.empty() && strcmp(type, "text/html") != 0;
	const void* text = nullptr;
	ssize_t textSize = 0;
	bool hasText = drag.FindData("text/plain", Y_MIME_TYPE, &text, &textSize) == Y_OK;
	const void* runs = nullptr;
	ssize_t runsSize = 0;
	bool hasRuns = drag.FindData(kTextRunArrayType, Y_MIME_TYPE, &runs, &runsSize) == Y_OK;
	YMessage bitmap;
	bool hasBitmap = drag.FindMessage(kBitmapClippingType, &bitmap) == Y_OK;
	entry_ref kept;
	if (drag.FindRef("refs", &kept) != Y_OK || kept != ref)
		abort();
	if (added != (hasText || hasBitmap) || (added && !clipping))
		abort();
	if (hasText && (strcmp(type, "text/plain") != 0 ||
	                std::string(static_cast<const char*>(text), size_t(textSize)) != content))
		abort();
	if (strcmp(type, "text/plain") == 0 && clipping && !hasText)
		abort();
	if (hasRuns) {
		// Carried runs are sound ones.
		int32 length = int32(runsSize);
		text_run_array* array = YTextView::UnflattenRunArray(runs, &length);
		if (!hasText || array == nullptr)
			abort();
		YTextView::FreeRunArray(array);
	}
	if (hasBitmap && strcmp(type, kBitmapClippingType) != 0)
		abort();
	return 0;
}
