/*
 * Loads the resources of a file into memory and answers lookups from there. SetTo finds the block,
 * either behind a trailer at the file's end or as the whole file, and hands it to
 * parse_resource_block, which fills fItems; the file isn't used after that. Lookups by id or name
 * go through _Find, a linear search, and the pointers they give out point into fItems, so they
 * hold until the next SetTo or Unset or the object's end. fStatus records how the last SetTo
 * ended.
 */
#include "storage/Resources.h"

#include "storage/File.h"
#include "storage/ResourceFormat.h"

#include <cstring>
#include <endian.h>

using YPrivate::ResourceItem;

YResources::YResources() : fStatus(Y_NO_INIT) {}

YResources::YResources(YFile* file) : YResources()
{
	SetTo(file);
}

YResources::~YResources() = default;

status_t YResources::SetTo(YFile* file)
{
	// Drops the old items first, so a failed SetTo leaves the object empty and earlier pointers
	// from it invalid.
	Unset();
	if (file == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (file->InitCheck() != Y_OK)
		return fStatus = file->InitCheck();
	YFile* reader = file;
	off_t size;
	status_t status = reader->GetSize(&size);
	if (status != Y_OK)
		return fStatus = status;

	// A block at the end of an executable, or a resource file of its own.
	off_t start = 0;
	off_t length = size;
	char trailer[YPrivate::kResourceTrailerSize];
	// A file too short for a trailer, or whose last 16 bytes can't be read or lack the magic, is
	// taken as a resource file of its own.
	if (size >= static_cast<off_t>(sizeof(trailer)) &&
	    reader->ReadAt(size - static_cast<off_t>(sizeof(trailer)), trailer, sizeof(trailer)) ==
	        static_cast<ssize_t>(sizeof(trailer)) &&
	    memcmp(trailer + 8, YPrivate::kResourceTrailerMagic, 8) == 0) {
		uint64 blockLength;
		memcpy(&blockLength, trailer, 8);
		blockLength = le64toh(blockLength);
		// The subtraction can't wrap, because this branch has already found size to be at least
		// the trailer's 16 bytes.
		if (blockLength > YPrivate::kMaxResourceBlock ||
		    blockLength > static_cast<uint64>(size) - sizeof(trailer))
			return fStatus = Y_BAD_DATA;
		length = static_cast<off_t>(blockLength);
		// For a file of 1000 bytes with a block of 200, the block starts at 1000 - 16 - 200 = 784.
		start = size - static_cast<off_t>(sizeof(trailer)) - length;
	} else if (static_cast<uint64>(size) > YPrivate::kMaxResourceBlock) {
		return fStatus = Y_BAD_DATA;
	}
	std::vector<char> block(static_cast<size_t>(length));
	// An empty file skips the read and is then refused by the parser as shorter than a header.
	if (length > 0 && reader->ReadAt(start, block.data(), block.size()) != length)
		return fStatus = Y_IO_ERROR;
	status = YPrivate::parse_resource_block(block.data(), block.size(), &fItems);
	if (status != Y_OK)
		fItems.clear();
	return fStatus = status;
}

void YResources::Unset()
{
	fItems.clear();
	fStatus = Y_NO_INIT;
}

const ResourceItem* YResources::_Find(type_code type, int32 id) const
{
	// The first match in file order wins, which matters because the parser accepts repeated type
	// and id pairs.
	for (const ResourceItem& item : fItems) {
		if (item.type == type && item.id == id)
			return &item;
	}
	return nullptr;
}

const ResourceItem* YResources::_Find(type_code type, const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const ResourceItem& item : fItems) {
		if (item.type == type && item.name == name)
			return &item;
	}
	return nullptr;
}

const void* YResources::LoadResource(type_code type, int32 id, size_t* size) const
{
	const ResourceItem* item = _Find(type, id);
	if (item == nullptr)
		return nullptr;
	if (size != nullptr)
		*size = item->data.size();
	// An empty resource still has an address.
	return item->data.empty() ? static_cast<const void*>(&item->data) : item->data.data();
}

const void* YResources::LoadResource(type_code type, const char* name, size_t* size) const
{
	const ResourceItem* item = _Find(type, name);
	if (item == nullptr)
		return nullptr;
	if (size != nullptr)
		*size = item->data.size();
	// The vector's own address stands in for empty data, so null keeps its one meaning of not
	// found; with a size of 0 there is nothing to read there.
	return item->data.empty() ? static_cast<const void*>(&item->data) : item->data.data();
}

int32 YResources::CountResources() const
{
	return static_cast<int32>(fItems.size());
}

bool YResources::HasResource(type_code type, int32 id) const
{
	return _Find(type, id) != nullptr;
}

bool YResources::HasResource(type_code type, const char* name) const
{
	return _Find(type, name) != nullptr;
}

bool YResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                                 size_t* size) const
{
	// Indexes follow the order of the file's table, so a caller can count up from 0 until this
	// returns false.
	if (index < 0 || index >= CountResources())
		return false;
	const ResourceItem& item = fItems[static_cast<size_t>(index)];
	if (type != nullptr)
		*type = item.type;
	if (id != nullptr)
		*id = item.id;
	if (name != nullptr)
		*name = item.name.c_str();
	if (size != nullptr)
		*size = item.data.size();
	return true;
}

bool YResources::GetResourceInfo(type_code type, int32 id, const char** name, size_t* size) const
{
	const ResourceItem* item = _Find(type, id);
	if (item == nullptr)
		return false;
	if (name != nullptr)
		*name = item->name.c_str();
	if (size != nullptr)
		*size = item->data.size();
	return true;
}
