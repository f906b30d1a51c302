// Clipping files in drags: their content, read in full and bounded, added to
// the drag message.
#include "poseview/DragClipping.h"

#include "app/Message.h"
#include "interface/TextView.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace YPrivate {

namespace {

// Whether the marker attribute reads back exactly four bytes.
bool HasClippingMarker(YNode& node)
{
	attr_info info;
	if (node.GetAttrInfo(kClippingMarkerAttr, &info) != Y_OK || info.size != 4)
		return false;
	char marker[4];
	return node.ReadAttr(kClippingMarkerAttr, Y_RAW_TYPE, 0, marker, sizeof(marker)) == 4;
}

// The file's whole content, when it has some, no more than the bound, and
// reads in full.
bool ReadWhole(YFile& file, std::unique_ptr<char[]>* data, off_t* size)
{
	if (file.GetSize(size) != Y_OK || *size <= 0 || *size > kMaxClippingSize)
		return false;
	data->reset(new char[size_t(*size)]);
	return file.ReadAt(0, data->get(), size_t(*size)) == ssize_t(*size);
}

// The style runs of a text clipping, checked by unflattening them, flattened
// again for the drag.
void AddStyles(YNode& node, YMessage* drag)
{
	attr_info styles;
	if (node.GetAttrInfo(kClippingStylesAttr, &styles) != Y_OK || styles.size <= 0 ||
	    styles.size > kMaxClippingSize)
		return;
	std::unique_ptr<char[]> flat(new char[size_t(styles.size)]);
	if (node.ReadAttr(kClippingStylesAttr, Y_RAW_TYPE, 0, flat.get(), size_t(styles.size)) !=
	    ssize_t(styles.size))
		return;
	int32 length = int32(styles.size);
	text_run_array* runs = YTextView::UnflattenRunArray(flat.get(), &length);
	if (runs == nullptr)
		return;
	int32 size = 0;
	void* again = YTextView::FlattenRunArray(runs, &size);
	YTextView::FreeRunArray(runs);
	if (again != nullptr)
		drag->AddData(kTextRunArrayType, Y_MIME_TYPE, again, size);
	free(again);
}

} // namespace

bool AddClippingToDrag(const entry_ref* ref, YMessage* drag)
{
	YFile file(ref, Y_READ_ONLY);
	if (file.InitCheck() != Y_OK)
		return false;
	char type[Y_MIME_TYPE_LENGTH + 1] = "";
	YNodeInfo info(&file);
	if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
		return false;
	bool text = strcmp(type, "text/plain") == 0;
	bool bitmap = strcmp(type, kBitmapClippingType) == 0;
	if ((!text && !bitmap) || !HasClippingMarker(file))
		return false;
	std::unique_ptr<char[]> data;
	off_t size = 0;
	if (!ReadWhole(file, &data, &size))
		return false;
	if (text) {
		drag->AddData("text/plain", Y_MIME_TYPE, data.get(), ssize_t(size));
		AddStyles(file, drag);
		return true;
	}
	YMessage archive;
	if (archive.Unflatten(data.get(), ssize_t(size)) != Y_OK)
		return false;
	drag->AddMessage(kBitmapClippingType, &archive);
	return true;
}

} // namespace YPrivate
