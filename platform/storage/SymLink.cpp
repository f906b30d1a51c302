/*
 * Opens a node through YNode, accepts it only if it is a symbolic link, and reads the link's
 * target text. Each SetTo() lets YNode do the opening and then passes the outcome through
 * _Check(), so fStatus holds the result that the constructors cannot return. The reading methods
 * all go through _Contents(), which refuses to work unless fStatus is Y_OK.
 */
#include "storage/SymLink.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/HostFiles.h"
#include "storage/Path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

YSymLink::YSymLink() = default;

YSymLink::YSymLink(const entry_ref* ref)
{
	SetTo(ref);
}

YSymLink::YSymLink(const YEntry* entry)
{
	SetTo(entry);
}

YSymLink::YSymLink(const char* path)
{
	SetTo(path);
}

YSymLink::YSymLink(const YDirectory* folder, const char* path)
{
	SetTo(folder, path);
}

YSymLink::~YSymLink() = default;

status_t YSymLink::_Check()
{
	// fStatus is assigned after Unset(), so whatever Unset() leaves there, the caller gets
	// Y_BAD_VALUE for a node that is not a link.
	if (fStatus == Y_OK && !S_ISLNK(fStat.st_mode)) {
		Unset();
		fStatus = Y_BAD_VALUE;
	}
	return fStatus;
}

status_t YSymLink::SetTo(const entry_ref* ref)
{
	YNode::SetTo(ref);
	return _Check();
}

status_t YSymLink::SetTo(const YEntry* entry)
{
	YNode::SetTo(entry);
	return _Check();
}

status_t YSymLink::SetTo(const char* path)
{
	YNode::SetTo(path);
	return _Check();
}

status_t YSymLink::SetTo(const YDirectory* folder, const char* path)
{
	YNode::SetTo(folder, path);
	return _Check();
}

status_t YSymLink::_Contents(std::string* contents) const
{
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<char> buffer(PATH_MAX + 1);
	// The empty path makes readlinkat() read the link that fFd itself refers to. It adds no
	// terminator and cuts long targets silently, so a completely filled buffer is treated as too
	// long.
	ssize_t length = readlinkat(fFd, "", buffer.data(), buffer.size());
	if (length < 0)
		return status_from_errno(errno);
	if (static_cast<size_t>(length) >= buffer.size())
		return Y_NAME_TOO_LONG;
	contents->assign(buffer.data(), length);
	return Y_OK;
}

ssize_t YSymLink::ReadLink(char* buffer, size_t size) const
{
	if (buffer == nullptr || size == 0)
		return Y_BAD_VALUE;
	std::string contents;
	status_t status = _Contents(&contents);
	if (status != Y_OK)
		return status;
	// The full length is returned even when the copy is cut: for the target "/boot/home" and size
	// 5, the buffer gets "/boo" and a null, and the result is 10.
	size_t copied = std::min(contents.size(), size - 1);
	memcpy(buffer, contents.data(), copied);
	buffer[copied] = '\0';
	return static_cast<ssize_t>(contents.size());
}

status_t YSymLink::MakeLinkedPath(const char* folderPath, YPath* path) const
{
	if (folderPath == nullptr || path == nullptr)
		return Y_BAD_VALUE;
	std::string contents;
	status_t status = _Contents(&contents);
	if (status != Y_OK)
		return status;
	if (contents[0] == '/')
		return path->SetTo(contents.c_str());
	return path->SetTo(folderPath, contents.c_str());
}

status_t YSymLink::MakeLinkedPath(const YDirectory* folder, YPath* path) const
{
	if (folder == nullptr || path == nullptr)
		return Y_BAD_VALUE;
	YEntry entry;
	YPath folderPath;
	status_t status = folder->GetEntry(&entry);
	if (status == Y_OK)
		status = entry.GetPath(&folderPath);
	if (status != Y_OK)
		return status;
	return MakeLinkedPath(folderPath.Path(), path);
}

bool YSymLink::IsAbsolute() const
{
	std::string contents;
	return _Contents(&contents) == Y_OK && !contents.empty() && contents[0] == '/';
}
