// update_mime_info: gives files their types, and registers the layer's
// applications with the MIME database.
#include "storage/Mime.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "app/Roster.h"
#include "storage/AppFileInfo.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/HostFiles.h"
#include "storage/MimeIdentifier.h"
#include "storage/MimeType.h"
#include "storage/Path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Records where an application is and which types it handles.
void register_application(const char* path, YAppFileInfo& info, const char* signature)
{
	YMimeType app(signature);
	// A signature the database class does not accept ends the registration quietly; the caller
	// gets no result and still goes on to decide the file's type.
	if (app.InitCheck() != Y_OK)
		return;
	entry_ref ref;
	if (get_ref_for_path(path, &ref) == Y_OK) {
		// The hint is written only when it is missing or names another entry, so a repeated run on
		// an application that has not moved leaves it alone.
		entry_ref hint;
		if (app.GetAppHint(&hint) != Y_OK || hint != ref)
			app.SetAppHint(&ref);
	}
	YMessage types;
	if (info.GetSupportedTypes(&types) == Y_OK)
		app.SetSupportedTypes(&types);
	else if (!app.IsInstalled())
		app.Install();
}

// Without force only a file with no type is changed. Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE also
// retypes files whose type is the generic one but keeps a specific type, and
// Y_UPDATE_MIME_INFO_FORCE_UPDATE_ALL works out every type again.
status_t update_file(const std::string& path, int force, const YPrivate::MimeIdentifier& identifier)
{
	YFile file(path.c_str(), Y_READ_ONLY);
	if (file.InitCheck() != Y_OK)
		return file.InitCheck();
	YAppFileInfo info(&file);
	char current[Y_MIME_TYPE_LENGTH];
	// An empty type string counts as no type at all.
	bool typed = info.GetType(current) == Y_OK && current[0] != '\0';
	bool generic = typed && strcasecmp(current, Y_FILE_MIME_TYPE) == 0;
	char signature[Y_MIME_TYPE_LENGTH];
	bool application = info.GetSignature(signature) == Y_OK && YMimeType::IsValid(signature);

	// Registration is decided apart from retyping: with force, an application is registered even
	// when its own type is then kept.
	if (application && (force != Y_UPDATE_MIME_INFO_NO_FORCE || !typed))
		register_application(path.c_str(), info, signature);
	bool retype = !typed || force == Y_UPDATE_MIME_INFO_FORCE_UPDATE_ALL ||
	              (force == Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE && generic);
	if (!retype)
		return Y_OK;
	std::string type = application ? std::string(Y_APP_MIME_TYPE) : identifier.IdentifyFile(path);
	// An equal type, whatever its letter case, is not written again.
	if (typed && strcasecmp(current, type.c_str()) == 0)
		return Y_OK;
	return info.SetType(type.c_str());
}

// Walks a folder and below it on the same device, links not followed.
void update_folder(const std::string& top, int force, const YPrivate::MimeIdentifier& identifier)
{
	struct stat topStat;
	if (lstat(top.c_str(), &topStat) != 0)
		return;
	// A list of folders still to visit replaces recursion, so a deep tree does not use up the
	// stack.
	std::vector<std::string> pending = {top};
	while (!pending.empty()) {
		std::string folder = std::move(pending.back());
		pending.pop_back();
		YPrivate::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		if (!fd.IsValid())
			continue;
		YPrivate::FolderReader reader(fd.Get());
		const char* name;
		inode_t node;
		unsigned char type;
		while (reader.Next(&name, &node, &type) == Y_OK) {
			std::string path = YPrivate::join_path(folder, name);
			struct stat st;
			// A mount point reports the device of the file system mounted there, so this test
			// stops the walk at it. Links are neither folders nor regular files to lstat, so both
			// branches below pass over them.
			if (lstat(path.c_str(), &st) != 0 || st.st_dev != topStat.st_dev)
				continue;
			if (S_ISDIR(st.st_mode))
				pending.push_back(path);
			else if (S_ISREG(st.st_mode))
				update_file(path, force, identifier);
		}
	}
}

status_t update(const std::string& path, bool recursive, int force)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return status_from_errno(errno);
	YPrivate::MimeIdentifier identifier;
	if (S_ISREG(st.st_mode))
		return update_file(path, force, identifier);
	// A folder without the recursive flag, like a link or a device node, is left as it is and
	// still gives Y_OK.
	if (S_ISDIR(st.st_mode) && recursive)
		update_folder(path, force, identifier);
	return Y_OK;
}

} // namespace

status_t update_mime_info(const char* path, int recursive, int synchronous, int force)
{
	if (path == nullptr || force < Y_UPDATE_MIME_INFO_NO_FORCE ||
	    force > Y_UPDATE_MIME_INFO_FORCE_UPDATE_ALL)
		return Y_BAD_VALUE;
	std::string clean;
	status_t status = YPrivate::clean_path(path, &clean);
	if (status != Y_OK)
		return status;
	if (synchronous)
		return update(clean, recursive != 0, force);
	// The detached thread's result is dropped, so this check is the caller's one chance to hear of
	// a missing path.
	struct stat st;
	if (lstat(clean.c_str(), &st) != 0)
		return status_from_errno(errno);
	// The thread may outlive the call, so it holds its own copy of the path and not the caller's
	// pointer.
	std::thread([clean, recursive, force] { update(clean, recursive != 0, force); }).detach();
	return Y_OK;
}
