/*
 * Copies the icon of a MIME type into a bitmap once, at construction, then uses that bitmap both
 * to draw the view and to make the image of each drag. A press asks DragStarted first, paints the
 * bitmap at reduced opacity into an offscreen image, and starts the drag with that image and the
 * stored message.
 */
#include "services/DraggableIcon.h"

#include "interface/Bitmap.h"
#include "services/InterfaceUtils.h"
#include "storage/Mime.h"
#include "storage/MimeType.h"

namespace YPrivate {

namespace {

// The drag image is the icon at half its opacity.
constexpr uint8 kDragImageAlpha = 128;

} // namespace

DraggableIcon::DraggableIcon(YRect frame, const char* name, const char* mimeType, icon_size size,
                             const YMessage* dragMessage, YMessenger target, uint32 resizeMask,
                             uint32 flags)
    : YView(frame, name, resizeMask, flags), fBitmap(std::make_unique<YBitmap>(Bounds(), Y_CMAP8)),
      fTarget(target)
{
	if (dragMessage != nullptr)
		fMessage = *dragMessage;
	YIconData icon;
	YMimeType type(mimeType != nullptr ? mimeType : Y_FILE_MIME_TYPE);
	if (type.GetIcon(&icon, size) != Y_OK) {
		YMimeType generic(Y_FILE_MIME_TYPE);
		generic.GetIcon(&icon, size);
	}
	CopyIconToBitmap(icon, fBitmap.get());
}

DraggableIcon::~DraggableIcon() = default;

YRect DraggableIcon::PreferredRect(YPoint offset, icon_size size)
{
	// A rectangle includes both its edges, hence the 1 taken off: size 32 at x = 10 runs from 10
	// to 41.
	float side = static_cast<float>(size) - 1;
	return YRect(offset.x, offset.y, offset.x + side, offset.y + side);
}

void DraggableIcon::SetTarget(YMessenger target)
{
	fTarget = target;
}

void DraggableIcon::AttachedToWindow()
{
	if (YView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->LowColor());
	}
}

void DraggableIcon::Draw(YRect)
{
	SetDrawingMode(Y_OP_OVER);
	DrawBitmap(fBitmap.get());
}

void DraggableIcon::MouseDown(YPoint where)
{
	// DragStarted gets the stored message itself, so what an override adds is still there at the
	// next drag.
	if (!DragStarted(&fMessage))
		return;
	YRect bounds = Bounds();
	auto image = std::make_unique<YBitmap>(bounds, Y_RGBA32, true);
	if (image->InitCheck() != Y_OK || !image->Lock())
		return;
	YView* view = new YView(image->Bounds(), "", 0, 0);
	image->AddChild(view);
	view->SetDrawingMode(Y_OP_COPY);
	// The image is cleared to transparent first, so that nothing but the icon shows around the
	// pointer.
	view->SetHighColor(Y_TRANSPARENT_32_BIT);
	view->FillRect(view->Bounds());
	view->SetDrawingMode(Y_OP_ALPHA);
	view->SetHighColor(0, 0, 0, kDragImageAlpha);
	view->SetBlendingMode(Y_CONSTANT_ALPHA, Y_ALPHA_COMPOSITE);
	view->DrawBitmap(fBitmap.get());
	// Drawing is buffered; Sync has it finished before the image is handed over.
	view->Sync();
	image->Unlock();
	// The drag takes ownership of the image, hence release().
	DragMessage(&fMessage, image.release(), Y_OP_ALPHA, where - bounds.LeftTop(),
	            fTarget.Target(nullptr));
}

bool DraggableIcon::DragStarted(YMessage*)
{
	return true;
}

} // namespace YPrivate
