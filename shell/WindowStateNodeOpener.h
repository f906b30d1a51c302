// WindowStateNodeOpener: finds and opens, for one restore or save, the node
// that holds a folder window's state (the folder itself; for the Disks
// window the boot volume's Desktop folder), and gives an attribute stream
// over it. For writing there is a stream only where a write can land: not
// on a read-only volume, nor on one without attributes, so that nothing is
// ever written there. Made on the stack; it puts the Model's node back as it
// found it.
#pragma once

#include "services/AttributeStream.h"

#include <memory>

class YDirectory;
class YEntry;
class YNode;

namespace YPrivate {

class Model;
class ModelNodeLazyOpener;
class YContainerWindow;

class WindowStateNodeOpener
{
public:
	WindowStateNodeOpener(YContainerWindow* window, bool forWriting);
	~WindowStateNodeOpener();

	WindowStateNodeOpener(const WindowStateNodeOpener&) = delete;
	WindowStateNodeOpener& operator=(const WindowStateNodeOpener&) = delete;

	void SetTo(const YDirectory* directory, bool forWriting = false);
	void SetTo(const YEntry* entry, bool forWriting);
	void SetTo(Model* model, bool forWriting);

	// Null when there is no stream.
	YNode* Node() const;
	AttributeStreamNode* StreamNode() const { return fStreamNode.get(); }

private:
	void _Release();
	void _SetStream(YNode* node, bool forWriting);

	std::unique_ptr<ModelNodeLazyOpener> fModelOpener;
	Model* fModel;
	std::unique_ptr<YNode> fNode;
	std::unique_ptr<AttributeStreamFileNode> fStreamNode;
};

} // namespace YPrivate
