// The resources of a file: typed pieces of data, each named by its type and
// id and optionally by a name (icons 'ICON' and 'MICN', archived bitmaps
// 'MSGG', texts...). A program's resources are packed at build time (the
// resource packer, cmake/OrchardResources.cmake) and appended to its
// executable; a file can also be a resource file of its own. The format is
// ResourceFormat.h's; a damaged file gives Y_BAD_DATA, never a crash.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <vector>

class YFile;

namespace YPrivate {
struct ResourceItem;
}

class YResources
{
public:
	YResources();
	// The file is read at once; it need not outlive this.
	explicit YResources(YFile* file);
	~YResources();

	// Y_BAD_DATA for a file without resources or with damaged ones.
	status_t SetTo(YFile* file);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	// The data of a resource, owned by this object and valid while it is set
	// to the same file; null when there is none. size, when given, gets its
	// length.
	const void* LoadResource(type_code type, int32 id, size_t* size) const;
	const void* LoadResource(type_code type, const char* name, size_t* size) const;
	bool HasResource(type_code type, int32 id) const;
	bool HasResource(type_code type, const char* name) const;

	// Resources by index (false past the last), or by type and id.
	bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
	                     size_t* size) const;
	bool GetResourceInfo(type_code type, int32 id, const char** name, size_t* size) const;
	int32 CountResources() const;

private:
	YResources(const YResources&) = delete;
	YResources& operator=(const YResources&) = delete;

	const YPrivate::ResourceItem* _Find(type_code type, int32 id) const;
	const YPrivate::ResourceItem* _Find(type_code type, const char* name) const;

	std::vector<YPrivate::ResourceItem> fItems;
	status_t fStatus;
};
