/*
 * Moves named, typed attributes through a chain of nodes joined with <<, which sets a link in each
 * direction. Data is pulled: the node at the writing end is driven, rewinds, then asks its source
 * for the next description with Next() and for the bytes with Get() or Fill(), both of which mean
 * the attribute Next() last returned. File, memory and template nodes supply attributes, while
 * filters and transformers sit between and drop or alter what passes. Read() and Contains() look
 * up by name towards the source; Write() goes the other way.
 */
#include "services/AttributeStream.h"

#include "services/ByteOrderTwins.h"

#include "storage/Node.h"
#include "support/Errors.h"

#include <cstring>

namespace YPrivate {

// #pragma mark - AttributeInfo

AttributeInfo::AttributeInfo() : fType(0), fSize(0) {}

AttributeInfo::AttributeInfo(const AttributeInfo& other)
    : fName(other.fName), fType(other.fType), fSize(other.fSize)
{
}

AttributeInfo::AttributeInfo(const char* name, attr_info info)
    : fName(name), fType(info.type), fSize(info.size)
{
}

AttributeInfo::AttributeInfo(const char* name, uint32 type, off_t size)
    : fName(name), fType(type), fSize(size)
{
}

void AttributeInfo::SetTo(const AttributeInfo& other)
{
	SetTo(other.Name(), other.fType, other.fSize);
}

void AttributeInfo::SetTo(const char* name, attr_info info)
{
	SetTo(name, info.type, info.size);
}

void AttributeInfo::SetTo(const char* name, uint32 type, off_t size)
{
	fName = name;
	fType = type;
	fSize = size;
}

AttributeInfo& AttributeInfo::operator=(const AttributeInfo& other)
{
	// Without this test, SetTo() would assign to fName a pointer to its own text.
	if (this != &other)
		SetTo(other);
	return *this;
}

// #pragma mark - AttributeStreamNode

AttributeStreamNode::AttributeStreamNode() : fReadFrom(nullptr), fWriteTo(nullptr) {}

// The neighbours hold plain pointers to this node, which would dangle if the links stayed.
AttributeStreamNode::~AttributeStreamNode()
{
	Detach();
}

// Makes this node read from source and returns source, so a chain is written from its writing end:
// a << b << c first links a to b, then b to c. The last link comes last in time too, so when c can
// feed, the path down to a is already complete and the transfer runs inside this operator.
AttributeStreamNode& AttributeStreamNode::operator<<(AttributeStreamNode& source)
{
	fReadFrom = &source;
	source.fWriteTo = this;
	if (source.CanFeed())
		source.Start();
	return source;
}

void AttributeStreamNode::Rewind()
{
	if (fReadFrom != nullptr)
		fReadFrom->Rewind();
}

off_t AttributeStreamNode::Contains(const char* name, uint32 type)
{
	return fReadFrom != nullptr ? fReadFrom->Contains(name, type) : 0;
}

off_t AttributeStreamNode::Read(const char* name, const char* foreignName, uint32 type, off_t size,
                                void* buffer, void (*swapFunc)(void*))
{
	if (fReadFrom == nullptr)
		return 0;
	return fReadFrom->Read(name, foreignName, type, size, buffer, swapFunc);
}

// Goes to the node that reads from this one, the opposite way to Read(). With no such node nothing
// is stored and 0 is returned.
off_t AttributeStreamNode::Write(const char* name, const char* foreignName, uint32 type, off_t size,
                                 const void* buffer)
{
	if (fWriteTo == nullptr)
		return 0;
	return fWriteTo->Write(name, foreignName, type, size, buffer);
}

// The common first step of a transfer: it fails without a source and otherwise rewinds. It moves
// no data; the file and memory nodes call it and then pull the attributes themselves.
bool AttributeStreamNode::Drive()
{
	if (fReadFrom == nullptr)
		return false;
	Rewind();
	return true;
}

const AttributeInfo* AttributeStreamNode::Next()
{
	return fReadFrom != nullptr ? fReadFrom->Next() : nullptr;
}

const char* AttributeStreamNode::Get()
{
	return fReadFrom != nullptr ? fReadFrom->Get() : nullptr;
}

// The buffer must have room for the size of the attribute that Next() last returned, since no size
// is passed along.
bool AttributeStreamNode::Fill(char* buffer) const
{
	return fReadFrom != nullptr && fReadFrom->Fill(buffer);
}

bool AttributeStreamNode::Start()
{
	// Follows the write links to the last node and drives that one, because attributes are pulled
	// from the writing end. A node that nobody reads from drives itself.
	AttributeStreamNode* sink = this;
	while (sink->fWriteTo != nullptr)
		sink = sink->fWriteTo;
	return sink->Drive();
}

// Takes the whole chain apart in both directions, not just the links of this node.
void AttributeStreamNode::Detach()
{
	AttributeStreamNode* source = fReadFrom;
	AttributeStreamNode* sink = fWriteTo;
	// The links are cleared before the calls below. Each neighbour calls back into this node,
	// finds both links null and stops; otherwise two joined nodes would call each other without
	// end.
	fReadFrom = nullptr;
	fWriteTo = nullptr;
	if (source != nullptr)
		source->Detach();
	if (sink != nullptr)
		sink->Detach();
}

// #pragma mark - AttributeStreamFileNode

AttributeStreamFileNode::AttributeStreamFileNode() : fNode(nullptr) {}

AttributeStreamFileNode::AttributeStreamFileNode(YNode* node) : fNode(node) {}

void AttributeStreamFileNode::SetTo(YNode* node)
{
	fNode = node;
}

void AttributeStreamFileNode::Rewind()
{
	// The source is rewound as well as the node's own attribute list, so that both start from
	// their first attribute.
	AttributeStreamNode::Rewind();
	if (fNode != nullptr)
		fNode->RewindAttrs();
}

// Does nothing: the attributes stored on the node stay where they are.
void AttributeStreamFileNode::MakeEmpty() {}

off_t AttributeStreamFileNode::Contains(const char* name, uint32 type)
{
	attr_info info;
	// The type must match too; an attribute of that name with another type counts as absent. An
	// empty attribute also gives 0, so the result does not tell it from a missing one.
	if (fNode == nullptr || fNode->GetAttrInfo(name, &info) != Y_OK || info.type != type)
		return 0;
	return info.size;
}

off_t AttributeStreamFileNode::Read(const char* name, const char* foreignName, uint32 type,
                                    off_t size, void* buffer, void (*swapFunc)(void*))
{
	// A negative size must be turned away here, as the cast to size_t below would make it
	// enormous.
	if (fNode == nullptr || size < 0)
		return 0;
	int32 twin = ReadAttrTwin(*fNode, name, foreignName, type, 0, buffer, static_cast<size_t>(size),
	                          swapFunc);
	return twin != kReadAttrFailed ? size : 0;
}

off_t AttributeStreamFileNode::Write(const char* name, const char* foreignName, uint32 type,
                                     off_t size, const void* buffer)
{
	if (fNode == nullptr || size < 0)
		return 0;
	ssize_t result = fNode->WriteAttr(name, type, 0, buffer, static_cast<size_t>(size));
	// The twin in the other byte order goes only once this one is whole.
	if (result == size && foreignName != nullptr)
		fNode->RemoveAttr(foreignName);
	// May be a negative error or a short count, so callers should compare it with the size they
	// passed.
	return result;
}

// Copies every attribute of the source to the node and stops at the first that fails. Those
// written before it remain.
bool AttributeStreamFileNode::Drive()
{
	if (fNode == nullptr || !AttributeStreamNode::Drive())
		return false;
	while (const AttributeInfo* attr = fReadFrom->Next()) {
		// The source must answer Get(). A file node does not, so copying from one file to another
		// needs a node between them that holds the bytes, such as a memory node.
		const char* data = fReadFrom->Get();
		// An error is negative and so also falls below the size, while an empty attribute passes
		// with a result of 0.
		ssize_t result = fNode->WriteAttr(attr->Name(), attr->Type(), 0, data,
		                                  static_cast<size_t>(attr->Size()));
		// A copy that could not store an attribute whole has failed.
		if (result < attr->Size())
			return false;
	}
	return true;
}

const AttributeInfo* AttributeStreamFileNode::Next()
{
	if (fNode == nullptr)
		return nullptr;
	char name[Y_ATTR_NAME_LENGTH];
	attr_info info;
	if (fNode->GetNextAttrName(name) != Y_OK || fNode->GetAttrInfo(name, &info) != Y_OK)
		return nullptr;
	// The description is copied into a member because Fill() reads the attribute it names. The
	// pointer returned shows the next attribute after the following call.
	fCurrentAttr.SetTo(name, info);
	return &fCurrentAttr;
}

const char* AttributeStreamFileNode::Get()
{
	// No bytes are held here; they can be had only through Fill(), into the caller's buffer.
	return nullptr;
}

bool AttributeStreamFileNode::Fill(char* buffer) const
{
	if (fNode == nullptr)
		return false;
	// Anything short of the full size counts as a failure, so true means the buffer is complete.
	return fNode->ReadAttr(fCurrentAttr.Name(), fCurrentAttr.Type(), 0, buffer,
	                       static_cast<size_t>(fCurrentAttr.Size())) == fCurrentAttr.Size();
}

// #pragma mark - AttributeStreamMemoryNode

AttributeStreamMemoryNode::AttributeStreamMemoryNode() : fList(5, true), fCurrentIndex(-1) {}

void AttributeStreamMemoryNode::Rewind()
{
	AttributeStreamNode::Rewind();
	// -1 stands before the first item. The attributes collected so far are kept; only MakeEmpty()
	// drops them.
	fCurrentIndex = -1;
}

void AttributeStreamMemoryNode::MakeEmpty()
{
	fList.MakeEmpty();
	fCurrentIndex = -1;
}

off_t AttributeStreamMemoryNode::Contains(const char* name, uint32 type)
{
	int32 index = Find(name, type);
	return index >= 0 ? fList.ItemAt(index)->fAttr.Size() : 0;
}

// Answers from the list if it can; otherwise it fetches the attribute from the source and keeps
// it, so a second read of the same name and type needs no source.
off_t AttributeStreamMemoryNode::Read(const char* name, const char*, uint32 type, off_t size,
                                      void* buffer, void (*)(void*))
{
	AttrNode* attrNode = nullptr;
	int32 index = Find(name, type);
	if (index >= 0) {
		attrNode = fList.ItemAt(index);
	} else {
		if (fReadFrom == nullptr)
			return 0;
		off_t sourceSize = fReadFrom->Contains(name, type);
		if (sourceSize <= 0)
			return 0;
		// Read the attribute from the source by its name: the source's
		// current attribute may be another one.
		std::unique_ptr<char[]> data(new char[sourceSize]);
		// A partial read is not added to the list, where it would later pass for the whole
		// attribute.
		if (fReadFrom->Read(name, nullptr, type, sourceSize, data.get()) != sourceSize)
			return 0;
		attrNode = _Append(name, type, sourceSize, std::move(data));
	}
	// All or nothing: a 12-byte attribute asked for with room for 8 gives 0 and leaves the buffer
	// untouched.
	if (size < attrNode->fAttr.Size())
		return 0;
	memcpy(buffer, attrNode->fData.get(), attrNode->fAttr.Size());
	return attrNode->fAttr.Size();
}

off_t AttributeStreamMemoryNode::Write(const char* name, const char*, uint32 type, off_t size,
                                       const void* buffer)
{
	// Rejects a negative size before it reaches the allocation. No buffer is needed when the size
	// is 0.
	if (size < 0 || (size > 0 && buffer == nullptr))
		return Y_BAD_VALUE;
	// The bytes are copied, so the caller may reuse or free its buffer after the call.
	std::unique_ptr<char[]> data(new char[size]);
	if (size > 0)
		memcpy(data.get(), buffer, size);
	_Append(name, type, size, std::move(data));
	return size;
}

bool AttributeStreamMemoryNode::Drive()
{
	if (!AttributeStreamNode::Drive())
		return false;
	// Each call stores one attribute from the source in the list. The body is empty because the
	// call does the work.
	while (BufferingGet() != nullptr)
		;
	return true;
}

// Fill() delivers the source's current attribute whatever name is passed here, so the arguments
// must describe the one the source's Next() has just returned.
AttributeStreamMemoryNode::AttrNode*
AttributeStreamMemoryNode::BufferingGet(const char* name, uint32 type, off_t size)
{
	if (fReadFrom == nullptr || size < 0)
		return nullptr;
	std::unique_ptr<char[]> data(new char[size]);
	if (!fReadFrom->Fill(data.get()))
		return nullptr;
	return _Append(name, type, size, std::move(data));
}

AttributeStreamMemoryNode::AttrNode* AttributeStreamMemoryNode::BufferingGet()
{
	if (fReadFrom == nullptr)
		return nullptr;
	const AttributeInfo* attr = fReadFrom->Next();
	if (attr == nullptr)
		return nullptr;
	return BufferingGet(attr->Name(), attr->Type(), attr->Size());
}

const AttributeInfo* AttributeStreamMemoryNode::Next()
{
	// In the middle of a chain, one attribute is taken from the source for each step, so the list
	// fills up as the attributes pass through. Without a source, or once it has run out, the items
	// already held are handed out.
	if (fReadFrom != nullptr)
		BufferingGet();
	if (fCurrentIndex + 1 >= fList.CountItems())
		return nullptr;
	return &fList.ItemAt(++fCurrentIndex)->fAttr;
}

const char* AttributeStreamMemoryNode::Get()
{
	if (fCurrentIndex < 0 || fCurrentIndex >= fList.CountItems())
		return nullptr;
	// The pointer leads into the stored item and is not a copy; it is good until the list is
	// emptied.
	return fList.ItemAt(fCurrentIndex)->fData.get();
}

bool AttributeStreamMemoryNode::Fill(char* buffer) const
{
	if (fCurrentIndex < 0 || fCurrentIndex >= fList.CountItems())
		return false;
	const AttrNode* attrNode = fList.ItemAt(fCurrentIndex);
	memcpy(buffer, attrNode->fData.get(), attrNode->fAttr.Size());
	return true;
}

int32 AttributeStreamMemoryNode::Find(const char* name, uint32 type) const
{
	int32 count = fList.CountItems();
	for (int32 index = 0; index < count; index++) {
		const AttributeInfo& attr = fList.ItemAt(index)->fAttr;
		// Name and type must both match, with letter case counting in the name.
		if (attr.Type() == type && strcmp(attr.Name(), name) == 0)
			return index;
	}
	return -1;
}

AttributeStreamMemoryNode::AttrNode*
AttributeStreamMemoryNode::_Append(const char* name, uint32 type, off_t size,
                                   std::unique_ptr<char[]> data)
{
	// The buffer passes to the new item, so callers must not use theirs afterwards. The pointer
	// returned is for immediate use only; the list keeps the item.
	AttrNode* attrNode = new AttrNode(name, type, size, std::move(data));
	fList.AddItem(attrNode);
	return attrNode;
}

// #pragma mark - AttributeStreamTemplateNode

AttributeStreamTemplateNode::AttributeStreamTemplateNode(const AttributeTemplate* table,
                                                         int32 count)
    : fAttributes(table), fCurrentIndex(-1), fCount(table != nullptr ? count : 0)
{
}

void AttributeStreamTemplateNode::Rewind()
{
	// Only the position is reset, since the attributes come from the table and not from another
	// node.
	fCurrentIndex = -1;
}

off_t AttributeStreamTemplateNode::Contains(const char* name, uint32 type)
{
	int32 index = Find(name, type);
	return index >= 0 ? fAttributes[index].fSize : 0;
}

const AttributeInfo* AttributeStreamTemplateNode::Next()
{
	if (fCurrentIndex + 1 >= fCount)
		return nullptr;
	const AttributeTemplate& entry = fAttributes[++fCurrentIndex];
	// A table entry has a different type from what Next() returns, so it is copied into a member,
	// which the next call overwrites.
	fCurrentAttr.SetTo(entry.fAttributeName, entry.fAttributeType, entry.fSize);
	return &fCurrentAttr;
}

const char* AttributeStreamTemplateNode::Get()
{
	if (fCurrentIndex < 0 || fCurrentIndex >= fCount)
		return nullptr;
	// Points straight into the table, so the bytes must not be changed through it.
	return fAttributes[fCurrentIndex].fBits;
}

bool AttributeStreamTemplateNode::Fill(char* buffer) const
{
	if (fCurrentIndex < 0 || fCurrentIndex >= fCount)
		return false;
	const AttributeTemplate& entry = fAttributes[fCurrentIndex];
	// An empty entry has nothing to copy, and skipping the call allows its fBits to be null.
	if (entry.fSize > 0)
		memcpy(buffer, entry.fBits, entry.fSize);
	return true;
}

int32 AttributeStreamTemplateNode::Find(const char* name, uint32 type) const
{
	for (int32 index = 0; index < fCount; index++) {
		if (fAttributes[index].fAttributeType == type &&
		    strcmp(name, fAttributes[index].fAttributeName) == 0)
			return index;
	}
	return -1;
}

// #pragma mark - AttributeStreamFilterNode

bool AttributeStreamFilterNode::Reject(const char*, uint32, off_t)
{
	// Lets everything through; subclasses override this to choose.
	return false;
}

off_t AttributeStreamFilterNode::Contains(const char* name, uint32 type)
{
	if (fReadFrom == nullptr)
		return 0;
	off_t size = fReadFrom->Contains(name, type);
	// A rejected attribute looks just like a missing one to whoever asks.
	return Reject(name, type, size) ? 0 : size;
}

off_t AttributeStreamFilterNode::Read(const char* name, const char* foreignName, uint32 type,
                                      off_t size, void* buffer, void (*swapFunc)(void*))
{
	if (fReadFrom == nullptr || Reject(name, type, size))
		return 0;
	return fReadFrom->Read(name, foreignName, type, size, buffer, swapFunc);
}

off_t AttributeStreamFilterNode::Write(const char* name, const char* foreignName, uint32 type,
                                       off_t size, const void* buffer)
{
	if (fWriteTo == nullptr)
		return 0;
	// Claims the full size as written, so the writer takes the dropped attribute for a success and
	// not for a failed write.
	if (Reject(name, type, size))
		return size;
	return fWriteTo->Write(name, foreignName, type, size, buffer);
}

const AttributeInfo* AttributeStreamFilterNode::Next()
{
	if (fReadFrom == nullptr)
		return nullptr;
	// Skips rejected attributes on the source itself. When this returns, the source's current
	// attribute is the accepted one, so Get() and Fill(), which pass straight through, deliver the
	// matching bytes.
	while (const AttributeInfo* attr = fReadFrom->Next()) {
		if (!Reject(attr->Name(), attr->Type(), attr->Size()))
			return attr;
	}
	return nullptr;
}

// #pragma mark - NamesToAcceptAttrFilter

NamesToAcceptAttrFilter::NamesToAcceptAttrFilter(const char** nameList) : fNameList(nameList) {}

bool NamesToAcceptAttrFilter::Reject(const char* name, uint32, off_t)
{
	// The list must end with a null pointer, which is what stops the loop. A null or empty list
	// accepts no name, so everything is rejected.
	for (int32 index = 0; fNameList != nullptr && fNameList[index] != nullptr; index++) {
		if (strcmp(fNameList[index], name) == 0)
			return false;
	}
	return true;
}

// #pragma mark - SelectiveAttributeTransformer

SelectiveAttributeTransformer::SelectiveAttributeTransformer(const char* attributeName,
                                                             AttributeTransformer transformFunc,
                                                             void* params)
    : fAttributeNameToTransform(attributeName), fTransformFunc(transformFunc),
      fTransformParams(params)
{
}

SelectiveAttributeTransformer::~SelectiveAttributeTransformer() = default;

void SelectiveAttributeTransformer::Rewind()
{
	// Frees the altered copies, so pointers returned earlier by Get() must no longer be used.
	fTransformedBuffers.clear();
}

off_t SelectiveAttributeTransformer::Read(const char* name, const char* foreignName, uint32 type,
                                          off_t size, void* buffer, void (*swapFunc)(void*))
{
	if (fReadFrom == nullptr)
		return 0;
	// The bytes land in the caller's buffer and are altered in place there, so no copy is needed
	// as it is in Get(). The count returned is that of the read; the transformation does not
	// change it.
	off_t result = fReadFrom->Read(name, foreignName, type, size, buffer, swapFunc);
	// Only bytes that were read are transformed, and only as many as were.
	if (result > 0 && WillTransform(name, type, result, static_cast<const char*>(buffer)))
		ApplyTransformer(name, type, result, static_cast<char*>(buffer));
	return result;
}

const AttributeInfo* SelectiveAttributeTransformer::Next()
{
	const AttributeInfo* attr = fReadFrom != nullptr ? fReadFrom->Next() : nullptr;
	if (attr == nullptr)
		return nullptr;
	// Get() receives no arguments and needs the name, type and size of the current attribute, so
	// they are remembered here.
	fCurrentAttr.SetTo(*attr);
	return attr;
}

const char* SelectiveAttributeTransformer::Get()
{
	if (fReadFrom == nullptr)
		return nullptr;
	const char* data = fReadFrom->Get();
	if (data == nullptr ||
	    !WillTransform(fCurrentAttr.Name(), fCurrentAttr.Type(), fCurrentAttr.Size(), data))
		return data;
	// Works on a copy because the source's pointer may lead into data it keeps, such as a memory
	// node's list or a template's table.
	std::unique_ptr<char[]> copy = CopyAndApplyTransformer(fCurrentAttr.Name(), fCurrentAttr.Type(),
	                                                       fCurrentAttr.Size(), data);
	// If the attribute is empty or the function declines, the source's bytes are passed on
	// unchanged.
	if (copy == nullptr)
		return data;
	// The copies are kept so that the pointer returned outlives this call. When the vector grows
	// it moves only the owning pointers, not the blocks they own, so earlier results stay valid
	// until Rewind().
	fTransformedBuffers.push_back(std::move(copy));
	return fTransformedBuffers.back().get();
}

bool SelectiveAttributeTransformer::WillTransform(const char* name, uint32, off_t,
                                                  const char*) const
{
	// Only the name decides, compared exactly; type, size and data are there for overrides.
	return name != nullptr && strcmp(name, fAttributeNameToTransform) == 0;
}

bool SelectiveAttributeTransformer::ApplyTransformer(const char* name, uint32 type, off_t size,
                                                     char* data)
{
	// The function changes the data in place and is given its size, so the result has to fit the
	// same number of bytes.
	return fTransformFunc(name, type, size, data, fTransformParams);
}

std::unique_ptr<char[]> SelectiveAttributeTransformer::CopyAndApplyTransformer(const char* name,
                                                                               uint32 type,
                                                                               off_t size,
                                                                               const char* data)
{
	if (data == nullptr || size <= 0)
		return nullptr;
	std::unique_ptr<char[]> copy(new char[size]);
	memcpy(copy.get(), data, size);
	// A false result drops the copy, which may be half changed, and the null tells Get() to use
	// the original.
	if (!ApplyTransformer(name, type, size, copy.get()))
		return nullptr;
	return copy;
}

} // namespace YPrivate
