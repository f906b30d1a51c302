/*
 * Opens one node and lays an attribute stream over it. The constructor picks the window's Model or
 * the boot Desktop folder; each SetTo drops the former node, opens the new one and hands it to
 * _SetStream, which decides whether there is a stream. After a failure there is none and Node()
 * returns null, so callers have to test for that.
 */
#include "shell/WindowStateNodeOpener.h"

#include "fileops/FSContext.h"
#include "poseview/PoseView.h"
#include "services/Model.h"
#include "shell/ContainerWindow.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Volume.h"

namespace YPrivate {

namespace {

// Whether a write to the node can land: its volume is writable and keeps
// attributes.
bool Writable(const YNode* node)
{
	y_stat stat;
	if (node == nullptr || node->GetStat(&stat) != Y_OK)
		return false;
	YVolume volume(stat.st_dev);
	return volume.InitCheck() == Y_OK && !volume.IsReadOnly() && volume.KnowsAttr();
}

} // namespace

WindowStateNodeOpener::WindowStateNodeOpener(YContainerWindow* window, bool forWriting)
    : fModel(nullptr)
{
	Model* model = window != nullptr ? window->TargetModel() : nullptr;
	if (model == nullptr)
		return;
	if (model->IsRoot()) {
		YDirectory desktop;
		if (fs::FSContext::GetBootDesktopDir(desktop) == Y_OK)
			SetTo(&desktop, forWriting);
		return;
	}
	SetTo(model, forWriting);
}

WindowStateNodeOpener::~WindowStateNodeOpener()
{
	_Release();
}

void WindowStateNodeOpener::_Release()
{
	// The stream goes first, since it was made over a node that fNode or the Model holds.
	fStreamNode.reset();
	fNode.reset();
	// The Model's node goes back to how it was.
	fModelOpener.reset();
	fModel = nullptr;
}

void WindowStateNodeOpener::_SetStream(YNode* node, bool forWriting)
{
	// On a refusal here fNode or fModel stays set without a stream, which is why Node() looks at
	// fStreamNode first.
	if (node == nullptr || node->InitCheck() != Y_OK || (forWriting && !Writable(node)))
		return;
	fStreamNode.reset(new AttributeStreamFileNode(node));
}

void WindowStateNodeOpener::SetTo(const YDirectory* directory, bool forWriting)
{
	_Release();
	if (directory == nullptr)
		return;
	// A copy is kept because the constructor passes a local directory that is gone when it
	// returns.
	fNode.reset(new YDirectory(*directory));
	_SetStream(fNode.get(), forWriting);
}

void WindowStateNodeOpener::SetTo(const YEntry* entry, bool forWriting)
{
	_Release();
	if (entry == nullptr)
		return;
	// A folder opens as a folder (which a file cannot), anything else as a
	// file, read-write only when asked.
	if (entry->IsDirectory())
		fNode.reset(new YDirectory(entry));
	else
		fNode.reset(new YFile(entry, forWriting ? Y_READ_WRITE : Y_READ_ONLY));
	_SetStream(fNode.get(), forWriting);
}

void WindowStateNodeOpener::SetTo(Model* model, bool forWriting)
{
	_Release();
	if (model == nullptr)
		return;
	// The Model is borrowed, so it has to outlive its use here.
	fModel = model;
	fModelOpener.reset(new ModelNodeLazyOpener(model, forWriting));
	if (fModelOpener->OpenNode(forWriting) != Y_OK)
		return;
	_SetStream(model->Node(), forWriting);
}

YNode* WindowStateNodeOpener::Node() const
{
	if (fStreamNode == nullptr)
		return nullptr;
	if (fNode != nullptr)
		return fNode.get();
	return fModel != nullptr ? fModel->Node() : nullptr;
}

} // namespace YPrivate
