/*
 * Supplies the functions behind the roster's hooks and installs them as one table. Finding an
 * application ends in app_for_signature, which accepts a MIME type's application hint once the
 * file there proves to carry the signature. Searches for a document try its own preferred
 * application, then its type's, then its supertype's, and move on when one can't be located. The
 * other hooks work out a document's type and compare an entry's path with its volume's Trash.
 */
#include "storage/RosterHooks.h"

#include "app/Roster.h"
#include "storage/DesktopApps.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/MimeIdentifier.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"

#include <cstring>
#include <strings.h>

namespace YPrivate {

namespace {

// Whether the file at a ref is the application of a signature.
bool has_signature(const entry_ref& ref, const char* signature)
{
	YNode node(&ref);
	if (node.InitCheck() != Y_OK || !node.IsFile())
		return false;
	char stated[Y_MIME_TYPE_LENGTH];
	// One byte is held back for the terminator, as the attribute's bytes are not relied on to end
	// in a NUL.
	ssize_t length =
	    node.ReadAttr(Y_APP_SIGNATURE_ATTRIBUTE, 'MIMS', 0, stated, sizeof(stated) - 1);
	if (length <= 0)
		return false;
	stated[length] = '\0';
	return strcasecmp(stated, signature) == 0;
}

status_t app_for_signature(const char* signature, entry_ref* app, int depth)
{
	YMimeType type(signature);
	if (type.InitCheck() != Y_OK)
		return Y_BAD_VALUE;
	entry_ref hint;
	// A hint can be out of date, so it counts only if the file there still states this signature.
	if (type.GetAppHint(&hint) == Y_OK && has_signature(hint, signature)) {
		*app = hint;
		return Y_OK;
	}
	// A document type: its preferred application, else its supertype's.
	if (depth > 0)
		return Y_LAUNCH_FAILED_APP_NOT_FOUND;
	char preferred[Y_MIME_TYPE_LENGTH];
	if (type.GetPreferredApp(preferred) == Y_OK && strcasecmp(preferred, signature) != 0)
		return app_for_signature(preferred, app, depth + 1);
	YMimeType supertype;
	if (type.GetSupertype(&supertype) == Y_OK && supertype.GetPreferredApp(preferred) == Y_OK)
		return app_for_signature(preferred, app, depth + 1);
	return Y_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t find_app_for_signature(const char* signature, entry_ref* app)
{
	if (signature == nullptr || app == nullptr)
		return Y_BAD_VALUE;
	return app_for_signature(signature, app, 0);
}

status_t document_type(const entry_ref* document, char* type, size_t size)
{
	if (document == nullptr || type == nullptr || size == 0)
		return Y_BAD_VALUE;
	YNode node(document);
	if (node.InitCheck() != Y_OK)
		return node.InitCheck();
	char stored[Y_MIME_TYPE_LENGTH];
	YNodeInfo info(&node);
	std::string found;
	if (info.GetType(stored) == Y_OK && stored[0] != '\0') {
		found = stored;
	} else {
		YPath path(document);
		if (path.InitCheck() != Y_OK)
			return path.InitCheck();
		found = MimeIdentifier().IdentifyFile(path.Path());
	}
	// The buffer must hold the terminator too: a type of 10 characters needs a size of at least
	// 11.
	if (found.size() >= size)
		return Y_BAD_VALUE;
	memcpy(type, found.c_str(), found.size() + 1);
	return Y_OK;
}

status_t find_app_for_document(const entry_ref* document, entry_ref* app)
{
	if (document == nullptr || app == nullptr)
		return Y_BAD_VALUE;
	YNode node(document);
	if (node.InitCheck() != Y_OK)
		return node.InitCheck();
	YNodeInfo info(&node);
	char signature[Y_MIME_TYPE_LENGTH];
	// Starting at depth 1 makes the signature resolve through its own hint; a failure falls
	// through to the document's type.
	if (info.GetPreferredApp(signature) == Y_OK && app_for_signature(signature, app, 1) == Y_OK)
		return Y_OK;
	char type[Y_MIME_TYPE_LENGTH];
	if (document_type(document, type, sizeof(type)) != Y_OK)
		return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
	YMimeType mime(type);
	char preferred[Y_MIME_TYPE_LENGTH];
	if (mime.GetPreferredApp(preferred) == Y_OK && app_for_signature(preferred, app, 1) == Y_OK)
		return Y_OK;
	YMimeType supertype;
	if (mime.GetSupertype(&supertype) == Y_OK && supertype.GetPreferredApp(preferred) == Y_OK &&
	    app_for_signature(preferred, app, 1) == Y_OK)
		return Y_OK;
	return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

bool is_in_trash(const entry_ref* ref)
{
	if (ref == nullptr)
		return false;
	YPath path(ref);
	if (path.InitCheck() != Y_OK)
		return false;
	YVolume volume(ref->device);
	YPath trash;
	if (volume.InitCheck() != Y_OK ||
	    find_directory(Y_TRASH_DIRECTORY, &trash, false, &volume) != Y_OK)
		return false;
	size_t length = strlen(trash.Path());
	// The character after the prefix must end a path component, so with a Trash at /a/Trash,
	// /a/Trash/x and /a/Trash itself count, but /a/Trash2 doesn't. Indexing there is within the
	// string, since the first length characters were equal.
	return strncmp(path.Path(), trash.Path(), length) == 0 &&
	       (path.Path()[length] == '/' || path.Path()[length] == '\0');
}

} // namespace

void install_roster_hooks()
{
	// Static, so the table passed by address outlives this call.
	static const YRosterHooks hooks = {find_app_for_signature, find_app_for_document, is_in_trash,
	                                   document_type, open_with_desktop_app};
	set_roster_hooks(&hooks);
}

} // namespace YPrivate
