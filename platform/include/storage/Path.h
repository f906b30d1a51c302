// A path in the file system: an absolute, cleaned-up string (no repeated or
// trailing slashes, no "." components; ".." resolved through the file system).
// Only normalising looks at the file system; a YPath may name what does not
// exist.
#pragma once

#include "support/Errors.h"

#include <string>

struct entry_ref;
class YDirectory;
class YEntry;

class YPath
{
public:
	YPath();
	YPath(const YPath& other);
	explicit YPath(const entry_ref* ref);
	// A relative path is taken from the working folder; leaf, when given, is
	// appended. With normalize, links in the folders are resolved too.
	explicit YPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	YPath(const YDirectory* folder, const char* leaf, bool normalize = false);
	~YPath();

	status_t InitCheck() const { return fStatus; }

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const YEntry* entry);
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const YDirectory* folder, const char* leaf = nullptr, bool normalize = false);
	void Unset();

	// Appends a relative path; Y_BAD_VALUE for an absolute one.
	status_t Append(const char* path, bool normalize = false);

	// The path, or null when not initialised.
	const char* Path() const;
	// The last component ("" for "/"), or null when not initialised.
	const char* Leaf() const;
	// The folder above; Y_ENTRY_NOT_FOUND for "/".
	status_t GetParent(YPath* parent) const;

	bool operator==(const YPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const YPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }
	YPath& operator=(const YPath& other);
	YPath& operator=(const char* path);

private:
	std::string fPath;
	status_t fStatus;
};
