// Attribute streams: chains through which attributes are read, written,
// enumerated and copied from one store to the next. Window and view state
// lives in a folder's attributes, in settings files, in memory while a window
// is built from a template, and in built-in tables; every such store is an
// AttributeStreamNode, so that any of them can feed any other.
//
// A chain is written right to left, sink << transformer << memory << filter
// << file: each << links a node to its source and, when the source can feed,
// drives the chain from its last sink. Each node reads from its source and
// writes to its sink; destroying any node takes the whole chain apart.
#pragma once

#include "services/ObjectList.h"

#include "storage/StorageDefs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <memory>
#include <vector>

class YNode;

namespace YPrivate {

// One attribute's name, type and size.
class AttributeInfo
{
public:
	AttributeInfo();
	AttributeInfo(const AttributeInfo& other);
	AttributeInfo(const char* name, attr_info info);
	AttributeInfo(const char* name, uint32 type, off_t size);

	void SetTo(const AttributeInfo& other);
	void SetTo(const char* name, attr_info info);
	void SetTo(const char* name, uint32 type, off_t size);

	AttributeInfo& operator=(const AttributeInfo& other);

	const char* Name() const { return fName.String(); }
	uint32 Type() const { return fType; }
	off_t Size() const { return fSize; }

private:
	YString fName;
	uint32 fType;
	off_t fSize;
};

// One link of a chain. The base passes every request on: reads and
// enumeration to its source, writes to its sink.
class AttributeStreamNode
{
public:
	AttributeStreamNode();
	virtual ~AttributeStreamNode();

	AttributeStreamNode(const AttributeStreamNode&) = delete;
	AttributeStreamNode& operator=(const AttributeStreamNode&) = delete;

	// Makes `source` this node's source and, when it can feed, copies
	// through the chain; gives `source` back so that chains read right to
	// left.
	AttributeStreamNode& operator<<(AttributeStreamNode& source);

	virtual void Rewind();
	virtual void MakeEmpty() {}
	// The size of the attribute held under exactly this name and type, else 0.
	virtual off_t Contains(const char* name, uint32 type);
	// Bytes read into buffer; foreignName and swapFunc name the byte-order
	// twin to fall back on and how to convert it.
	virtual off_t Read(const char* name, const char* foreignName, uint32 type, off_t size,
	                   void* buffer, void (*swapFunc)(void*) = nullptr);
	// Bytes written (or an error); foreignName names the twin to remove
	// once every byte is stored.
	virtual off_t Write(const char* name, const char* foreignName, uint32 type, off_t size,
	                    const void* buffer);

	// Pulls every attribute from the source into this node; false when there
	// is no source or when the copy stopped short.
	virtual bool Drive();
	// The source's next attribute and its data, for the node downstream.
	virtual const AttributeInfo* Next();
	virtual const char* Get();
	virtual bool Fill(char* buffer) const;
	// Whether the node can start a copy.
	virtual bool CanFeed() const { return false; }

	// Drives the last sink of the chain; its answer.
	bool Start();
	// Unlinks this node and, in turn, the rest of the chain.
	void Detach();

protected:
	AttributeStreamNode* fReadFrom;
	AttributeStreamNode* fWriteTo;
};

// Reads and writes the attributes of a real node, which it does not own.
class AttributeStreamFileNode : public AttributeStreamNode
{
public:
	AttributeStreamFileNode();
	explicit AttributeStreamFileNode(YNode* node);

	void SetTo(YNode* node);

	void Rewind() override;
	void MakeEmpty() override;
	off_t Contains(const char* name, uint32 type) override;
	off_t Read(const char* name, const char* foreignName, uint32 type, off_t size, void* buffer,
	           void (*swapFunc)(void*) = nullptr) override;
	off_t Write(const char* name, const char* foreignName, uint32 type, off_t size,
	            const void* buffer) override;
	bool Drive() override;
	const AttributeInfo* Next() override;
	// Null: a file node gives its data out through Fill only.
	const char* Get() override;
	bool Fill(char* buffer) const override;
	bool CanFeed() const override { return true; }

private:
	AttributeInfo fCurrentAttr;
	YNode* fNode;
};

// Buffers attributes in memory, in the order they arrive.
class AttributeStreamMemoryNode : public AttributeStreamNode
{
public:
	AttributeStreamMemoryNode();

	void Rewind() override;
	void MakeEmpty() override;
	off_t Contains(const char* name, uint32 type) override;
	off_t Read(const char* name, const char* foreignName, uint32 type, off_t size, void* buffer,
	           void (*swapFunc)(void*) = nullptr) override;
	// Appends a copy; an earlier item of the same name and type stays first.
	off_t Write(const char* name, const char* foreignName, uint32 type, off_t size,
	            const void* buffer) override;
	bool Drive() override;
	const AttributeInfo* Next() override;
	const char* Get() override;
	bool Fill(char* buffer) const override;
	bool CanFeed() const override { return true; }

	// The index of the first item of exactly that name and type, or -1.
	int32 Find(const char* name, uint32 type) const;

protected:
	// One buffered attribute with its own copy of the data.
	class AttrNode
	{
	public:
		AttrNode(const char* name, uint32 type, off_t size, std::unique_ptr<char[]> data)
		    : fAttr(name, type, size), fData(std::move(data))
		{
		}
		AttributeInfo fAttr;
		std::unique_ptr<char[]> fData;
	};

	// Buffers the source's next attribute; null at the end.
	AttrNode* BufferingGet();
	// Buffers the source's current attribute under that name, type and size.
	AttrNode* BufferingGet(const char* name, uint32 type, off_t size);

private:
	AttrNode* _Append(const char* name, uint32 type, off_t size, std::unique_ptr<char[]> data);

	YObjectList<AttrNode> fList;
	int32 fCurrentIndex;
};

// One entry of a built-in table of attributes.
struct AttributeTemplate
{
	const char* fAttributeName;
	uint32 fAttributeType;
	off_t fSize;
	const char* fBits;
};

// Serves a fixed table of attributes, which it does not own.
class AttributeStreamTemplateNode : public AttributeStreamNode
{
public:
	AttributeStreamTemplateNode(const AttributeTemplate* table, int32 count);

	void Rewind() override;
	off_t Contains(const char* name, uint32 type) override;
	const AttributeInfo* Next() override;
	const char* Get() override;
	bool Fill(char* buffer) const override;
	bool CanFeed() const override { return true; }

	int32 Find(const char* name, uint32 type) const;

private:
	AttributeInfo fCurrentAttr;
	const AttributeTemplate* fAttributes;
	int32 fCurrentIndex;
	int32 fCount;
};

// Lets through every attribute that Reject does not refuse.
class AttributeStreamFilterNode : public AttributeStreamNode
{
public:
	AttributeStreamFilterNode() {}

	off_t Contains(const char* name, uint32 type) override;
	off_t Read(const char* name, const char* foreignName, uint32 type, off_t size, void* buffer,
	           void (*swapFunc)(void*) = nullptr) override;
	// A refused attribute is dropped and counted as written, so that a copy
	// through the filter goes on.
	off_t Write(const char* name, const char* foreignName, uint32 type, off_t size,
	            const void* buffer) override;
	const AttributeInfo* Next() override;

protected:
	virtual bool Reject(const char* name, uint32 type, off_t size);
};

// Lets through only the attributes named in a null-terminated list of names,
// which it does not own.
class NamesToAcceptAttrFilter : public AttributeStreamFilterNode
{
public:
	explicit NamesToAcceptAttrFilter(const char** nameList);

protected:
	bool Reject(const char* name, uint32 type, off_t size) override;

private:
	const char** fNameList;
};

// Rewrites the data of an attribute in place; answers whether it did.
typedef bool (*AttributeTransformer)(const char* name, uint32 type, off_t size, void* data,
                                     void* params);

// Passes attributes through, rewriting the one of a given name on its way.
class SelectiveAttributeTransformer : public AttributeStreamNode
{
public:
	SelectiveAttributeTransformer(const char* attributeName, AttributeTransformer transformFunc,
	                              void* params);
	~SelectiveAttributeTransformer() override;

	void Rewind() override;
	off_t Read(const char* name, const char* foreignName, uint32 type, off_t size, void* buffer,
	           void (*swapFunc)(void*) = nullptr) override;
	const AttributeInfo* Next() override;
	const char* Get() override;

protected:
	virtual bool WillTransform(const char* name, uint32 type, off_t size, const char* data) const;
	// A transformed copy of the data, or null when the function did not
	// transform it.
	virtual std::unique_ptr<char[]> CopyAndApplyTransformer(const char* name, uint32 type,
	                                                        off_t size, const char* data);
	virtual bool ApplyTransformer(const char* name, uint32 type, off_t size, char* data);

private:
	AttributeInfo fCurrentAttr;
	const char* fAttributeNameToTransform;
	AttributeTransformer fTransformFunc;
	void* fTransformParams;
	// The transformed copies handed out since the last Rewind.
	std::vector<std::unique_ptr<char[]>> fTransformedBuffers;
};

} // namespace YPrivate
