// A symbolic link, held open without following it, with its contents.
#pragma once

#include "storage/Node.h"

class YPath;

class YSymLink : public YNode
{
public:
	YSymLink();
	YSymLink(const entry_ref* ref);
	YSymLink(const YEntry* entry);
	YSymLink(const char* path);
	YSymLink(const YDirectory* folder, const char* path);
	~YSymLink() override;

	// Y_BAD_VALUE when the node is not a link.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const YEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const YDirectory* folder, const char* path);

	// Copies the contents, NUL-terminated (cut to fit), and gives their full
	// length; Y_BAD_VALUE for a null or empty buffer.
	ssize_t ReadLink(char* buffer, size_t size) const;
	// The path the link names, resolved against the folder it lies in.
	status_t MakeLinkedPath(const char* folderPath, YPath* path) const;
	status_t MakeLinkedPath(const YDirectory* folder, YPath* path) const;
	bool IsAbsolute() const;

private:
	status_t _Check();
	status_t _Contents(std::string* contents) const;
};
