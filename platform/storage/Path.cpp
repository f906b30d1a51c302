/*
 * Holds a path as text along with a status, and gives the text out only while the status is Y_OK.
 * The setters clear the old path first, and those given a folder or an entry first ask it for its
 * path. Text goes through clean_path and then resolve, which turns to the file system only for
 * ".." or when normalizing.
 */
#include "storage/Path.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/HostFiles.h"

#include <cstring>

namespace {

// Looks for ".." as a whole component: "/a/.." and "/a/../b" match, "/a/..b" does not.
bool has_dot_dot(const std::string& path)
{
	for (size_t i = 0; (i = path.find("/..", i)) != std::string::npos; i += 3) {
		if (i + 3 == path.size() || path[i + 3] == '/')
			return true;
	}
	return false;
}

// Resolves ".." (and with links, every link in the folders) through the
// file system: the folder must exist, the leaf need not.
status_t resolve(const std::string& clean, bool links, std::string* result)
{
	if (!links && !has_dot_dot(clean)) {
		*result = clean;
		return Y_OK;
	}
	std::string folder, leaf;
	YPrivate::split_path(clean, &folder, &leaf);
	if (leaf.empty()) {
		*result = clean; // "/"
		return Y_OK;
	}
	// With ".." as the leaf, the result is itself a folder, so the whole path is opened. Otherwise
	// only the folder is opened and the leaf is put back as text, so it may be missing, and a link
	// there is not followed.
	std::string full = leaf == ".." ? clean : folder;
	YPrivate::UniqueFd fd;
	y_stat st;
	std::string canonical;
	status_t status = YPrivate::open_folder_path(full.c_str(), &fd, &st, &canonical);
	if (status != Y_OK)
		return status == Y_NOT_A_DIRECTORY ? Y_ENTRY_NOT_FOUND : status;
	*result = leaf == ".." ? canonical : YPrivate::join_path(canonical, leaf);
	return Y_OK;
}

} // namespace

YPath::YPath() : fStatus(Y_NO_INIT) {}

YPath::YPath(const YPath& other) = default;

YPath::YPath(const entry_ref* ref) : fStatus(Y_NO_INIT)
{
	SetTo(ref);
}

YPath::YPath(const char* path, const char* leaf, bool normalize) : fStatus(Y_NO_INIT)
{
	SetTo(path, leaf, normalize);
}

YPath::YPath(const YDirectory* folder, const char* leaf, bool normalize) : fStatus(Y_NO_INIT)
{
	SetTo(folder, leaf, normalize);
}

YPath::~YPath() = default;

YPath& YPath::operator=(const YPath& other) = default;

YPath& YPath::operator=(const char* path)
{
	SetTo(path);
	return *this;
}

void YPath::Unset()
{
	fPath.clear();
	fStatus = Y_NO_INIT;
}

// The leaf must be relative. Any failure leaves the path empty with the error as its status.
status_t YPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (path == nullptr)
		return fStatus = Y_BAD_VALUE;
	std::string joined = path;
	if (leaf != nullptr) {
		if (leaf[0] == '/')
			return fStatus = Y_BAD_VALUE;
		joined += '/';
		joined += leaf;
	}
	std::string clean;
	fStatus = YPrivate::clean_path(joined.c_str(), &clean);
	if (fStatus == Y_OK)
		fStatus = resolve(clean, normalize, &fPath);
	if (fStatus != Y_OK)
		fPath.clear();
	return fStatus;
}

status_t YPath::SetTo(const entry_ref* ref)
{
	Unset();
	YEntry entry(ref);
	return SetTo(&entry);
}

status_t YPath::SetTo(const YEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (entry->InitCheck() != Y_OK)
		return fStatus = entry->InitCheck();
	YPath path;
	fStatus = entry->GetPath(&path);
	if (fStatus == Y_OK)
		*this = path;
	return fStatus;
}

status_t YPath::SetTo(const YDirectory* folder, const char* leaf, bool normalize)
{
	Unset();
	if (folder == nullptr || folder->InitCheck() != Y_OK)
		return fStatus = Y_BAD_VALUE;
	YEntry entry;
	YPath folderPath;
	fStatus = folder->GetEntry(&entry);
	if (fStatus == Y_OK)
		fStatus = entry.GetPath(&folderPath);
	if (fStatus != Y_OK)
		return fStatus;
	return SetTo(folderPath.Path(), leaf, normalize);
}

// A bad argument leaves the path as it was, but a failure later on, in SetTo, clears it.
status_t YPath::Append(const char* path, bool normalize)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return Y_BAD_VALUE;
	// SetTo clears fPath before it reads its argument, so it must be given a copy.
	std::string base = fPath;
	return SetTo(base.c_str(), path, normalize);
}

const char* YPath::Path() const
{
	return fStatus == Y_OK ? fPath.c_str() : nullptr;
}

const char* YPath::Leaf() const
{
	if (fStatus != Y_OK)
		return nullptr;
	// "/a/b" gives "b", and "/" gives an empty string rather than null.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t YPath::GetParent(YPath* parent) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (parent == nullptr)
		return Y_BAD_VALUE;
	if (fPath == "/")
		return Y_ENTRY_NOT_FOUND;
	std::string folder, leaf;
	YPrivate::split_path(fPath, &folder, &leaf);
	// The folder is a string of its own, so parent may be this same object.
	return parent->SetTo(folder.c_str());
}

bool YPath::operator==(const YPath& other) const
{
	// Two paths without Y_OK are equal even if their errors differ; one with and one without are
	// not.
	if (fStatus != Y_OK || other.fStatus != Y_OK)
		return fStatus != Y_OK && other.fStatus != Y_OK;
	return fPath == other.fPath;
}

bool YPath::operator==(const char* path) const
{
	// A null text equals a path that is not set. Otherwise the text is compared as it stands,
	// without cleaning it.
	if (fStatus != Y_OK || path == nullptr)
		return fStatus != Y_OK && path == nullptr;
	return fPath == path;
}
