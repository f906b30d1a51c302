/*
 * Opens applications and documents through the roster, and when that fails sniffs the file types,
 * tries again and tells the user. The OrchardLaunch and FSLaunchItem overloads go through Run,
 * which calls a worker on the caller's thread or on a new one. One worker launches a given
 * application, the other first finds one for the first document. An asynchronous caller learns
 * only whether the thread started; later failures show up in the alert alone. "Find" in that
 * alert, like FSOpenWith, posts a marked copy of the message to the application object.
 */
#include "fileops/Launcher.h"

#include "services/ShellHooks.h"
#include "services/ThreadMagic.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Roster.h"
#include "interface/Alert.h"
#include "storage/Entry.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "support/Errors.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace YPrivate {

// These questions are appended straight to a failure text, which is why those texts end in a
// space.
const char* const kFindApplicationStr =
    "Would you like to find a suitable application to open the file?";
const char* const kFindAlternativeStr = "Would you like to find some other suitable application?";

namespace {

const char* kLaunchThreadName = "LaunchTask";
constexpr int32 kLaunchThreadPriority = 10;
const char* kNodeRefsToClose = "nodeRefsToClose";
const char* kLaunchUsingSelector = "launchUsingSelector";

// A std::string must not be built from a null pointer, so a ref without a name gives an empty
// text.
std::string NameOf(const entry_ref& ref)
{
	return ref.name != nullptr ? ref.name : "";
}

// The first folder of "nodeRefsToClose"; only items of exactly 12 bytes
// count.
bool NodeToClose(const YMessage& message, node_ref* node)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(kNodeRefsToClose, Y_RAW_TYPE, 0, &data, &size) != Y_OK ||
	    size != static_cast<ssize_t>(sizeof(node_ref)))
		return false;
	// The bytes are copied rather than cast, as the message's raw data need not be aligned for a
	// node_ref; the size test above keeps the copy within the data.
	memcpy(node, data, sizeof(node_ref));
	return true;
}

// Launches, counting an application that already ran (the message went to
// it) as a success.
status_t Launch(const entry_ref& app, const YMessage* message)
{
	team_id team = -1;
	status_t status = oz_roster->Launch(&app, message, &team);
	return status == Y_ALREADY_RUNNING ? Y_OK : status;
}

// FindRef fails at the first index past the last ref, which ends the loop. What SniffIfGeneric
// returns is not used: the callers launch again whether or not a type changed.
void SniffEach(const YMessage& message)
{
	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == Y_OK; i++)
		SniffIfGeneric(&ref);
}

// Tells the user, and with "Find" picked asks the application object to
// show the open-with window for the message's documents. A message of
// kLaunchWithoutFind never offers it.
void ShowFailure(std::string text, const char* question, const YMessage& message, bool offer)
{
	// From here on offer means that the "Find" button is really there; the text, the button and
	// the answer all depend on it.
	offer = offer && question != nullptr && message.what != kLaunchWithoutFind;
	if (offer)
		text += question;
	YAlert* alert = new YAlert("", text.c_str(), "Cancel", offer ? "Find" : nullptr, nullptr,
	                           Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	// Go waits for the user and returns the button's index, 0 for "Cancel" and 1 for "Find", so a
	// synchronous launch does not return before the alert is answered.
	if (alert->Go() == 1 && offer && oz_app != nullptr) {
		YMessage openWith(message);
		openWith.AddInt32(kLaunchUsingSelector, 0);
		oz_app->PostMessage(&openWith);
	}
}

// Whether two entries are the same once links are followed.
bool SameEntry(const entry_ref& a, const entry_ref& b)
{
	entry_ref resolvedA, resolvedB;
	// When either ref cannot be resolved, a broken link for instance, the two are compared as they
	// were given.
	if (YEntry(&a, true).GetRef(&resolvedA) != Y_OK || YEntry(&b, true).GetRef(&resolvedB) != Y_OK)
		return a == b;
	return resolvedA == resolvedB;
}

// The text of a launch that failed with the application found.
std::string LaunchFailureText(status_t status, const entry_ref& document, const entry_ref& app,
                              bool messageSent)
{
	const std::string doc = NameOf(document);
	const std::string application = NameOf(app);
	const std::string error = status_string(status);
	YString details;
	// A case that breaks out of the switch gets the general text at the end, which names both the
	// document and the application.
	switch (status) {
	case Y_LAUNCH_FAILED_EXECUTABLE:
		// Without documents sent, the opened file was its own application: a data file with the
		// executable bit set ends up here. If documents were sent, the general text is used.
		if (!messageSent)
			return "Could not open \"" + application +
			       "\". The file is mistakenly marked as executable. ";
		break;
	case Y_LAUNCH_FAILED_APP_IN_TRASH:
		return "Could not open \"" + doc + "\" because application \"" + application +
		       "\" is in the trash. ";
	case Y_LAUNCH_FAILED_APP_NOT_FOUND:
		return "Could not open \"" + doc + "\" " + "(" + error + "). ";
	case Y_MISSING_SYMBOL:
	case Y_MISSING_LIBRARY:
		// The special text needs the name of what is missing; without details the general one
		// serves.
		if (LoaderErrorDetails(&app, details) != Y_OK)
			break;
		return "Could not open \"" + doc + "\" " +
		       (messageSent ? "with application \"" + application + "\" " : std::string()) +
		       (status == Y_MISSING_SYMBOL ? "(Missing symbol: " : "(Missing library: ") +
		       details.String() + "). \n";
	default:
		break;
	}
	return "Could not open \"" + doc + "\" with application \"" + application + "\" (" + error +
	       "). ";
}

// The worker on a "LaunchTask" thread; its answer goes nowhere.
status_t StartWorker(status_t (*worker)(const entry_ref&, const YMessage&, bool),
                     const entry_ref& ref, const YMessage& message, bool offerAlternative)
{
	try {
		// The thread exception stops here and becomes a status, so callers of the launch functions
		// deal with error codes only.
		LaunchInNewThread(kLaunchThreadName, kLaunchThreadPriority, worker, ref, message,
		                  offerAlternative);
	} catch (const ThreadException&) {
		return Y_NO_MORE_THREADS;
	}
	return Y_OK;
}

status_t Run(status_t (*worker)(const entry_ref&, const YMessage&, bool), const entry_ref* ref,
             const YMessage* message, bool async, bool offerAlternative)
{
	// Stand in for null arguments, so that the workers can take references. A null message thus
	// reaches the worker as one without refs, and a null ref as an empty one.
	const entry_ref empty;
	const YMessage none;
	const entry_ref& given = ref != nullptr ? *ref : empty;
	const YMessage& documents = message != nullptr ? *message : none;
	if (async)
		return StartWorker(worker, given, documents, offerAlternative);
	return worker(given, documents, offerAlternative);
}

} // namespace

// True means that sniffing was called for, not that a better type was found. False is for a null
// ref or a file that already has a specific type.
bool SniffIfGeneric(const entry_ref* ref)
{
	if (ref == nullptr)
		return false;
	YNode node(ref);
	char type[Y_MIME_TYPE_LENGTH];
	// A node that cannot be read, a missing type and an empty one all count as generic, just like
	// Y_FILE_MIME_TYPE itself; the comparison ignores case.
	if (node.InitCheck() == Y_OK && YNodeInfo(&node).GetType(type) == Y_OK && type[0] != '\0' &&
	    strcasecmp(type, Y_FILE_MIME_TYPE) != 0)
		return false;
	YPath path;
	if (YEntry(ref).GetPath(&path) == Y_OK) {
		// The update below keeps a type that is already there, so the generic one has to go first
		// or it would survive the sniffing.
		if (node.InitCheck() == Y_OK)
			node.RemoveAttr(Y_TYPE_ATTRIBUTE);
		// Not recursive, but synchronous: the update is over when the call returns, so the launch
		// that follows sees the new type.
		update_mime_info(path.Path(), 0, 1, Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE);
	}
	return true;
}

status_t LoaderErrorDetails(const entry_ref* app, YString& details)
{
	// Cleared before anything can fail, so no caller finds an old text in it after an error.
	details = "";
	if (app == nullptr)
		return Y_BAD_VALUE;
	YPath path;
	status_t status = YEntry(app, true).GetPath(&path);
	if (status != Y_OK)
		return status;
	// FIXME: reading the needed libraries of the executable's dynamic section
	// (without loading it) would name the missing one; until then the alert
	// gives the generic text.
	return Y_UNSUPPORTED;
}

status_t _OrchardLaunchAppWithDocuments(const entry_ref& app, const YMessage& message,
                                        bool offerAlternative)
{
	status_t status = Launch(app, &message);
	// Any failure leads to one round of sniffing and a second launch; the status reported is that
	// of the second.
	if (status != Y_OK) {
		SniffEach(message);
		status = Launch(app, &message);
	}
	if (status == Y_OK) {
		node_ref folder;
		// The folder is closed only after a successful launch, so a failed one leaves its window
		// open.
		if (NodeToClose(message, &folder) && ShellHooks::Current().IsShellRunning())
			ShellHooks::Current().CloseParent(folder);
		return Y_OK;
	}
	ShowFailure("Could not open \"" + NameOf(app) + "\" (" + status_string(status) + "). ",
	            kFindAlternativeStr, message, offerAlternative);
	return status;
}

// The unnamed ref is there because Run needs both workers to have the same signature. The
// application is chosen by the first document alone, and the others go to it too.
status_t _OrchardLaunchDocuments(const entry_ref&, const YMessage& message, bool offerAlternative)
{
	// Refs are taken out of this copy below, while the alert still needs the message with all of
	// them for "Find".
	YMessage documents(message);
	entry_ref document;
	if (documents.FindRef("refs", 0, &document) != Y_OK)
		return Y_BAD_VALUE;

	bool retried = false;
	bool sent = false;
	status_t status = Y_OK;
	entry_ref app;
	std::string text;
	// Runs at most twice: each continue sets retried first, and with it set every path leaves the
	// loop. An empty text afterwards means that an application was found, whether or not it
	// started.
	for (;;) {
		text.clear();
		status = oz_roster->FindApp(&document, &app);
		if (status == Y_OK) {
			// The application is no document of its own launch.
			entry_ref ref;
			// The index moves on only when nothing was removed, as removal shifts the later refs
			// down. With a document, the application and a second document, removing index 1 puts
			// the second document at index 1, which is tested next.
			for (int32 i = 0; documents.FindRef("refs", i, &ref) == Y_OK;) {
				if (SameEntry(ref, app))
					documents.RemoveData("refs", i);
				else
					i++;
			}
			// If the application was the only ref, it is started with no message at all, as when
			// the user opens a program itself.
			sent = documents.FindRef("refs", 0, &ref) == Y_OK;
			status = Launch(app, sent ? &documents : nullptr);
			if (status == Y_OK || retried)
				break;
			SniffEach(documents);
			retried = true;
			continue;
		}
		// No application of the layer: the program the desktop chose for
		// the type, when it chose one.
		if (status == Y_LAUNCH_FAILED_NO_PREFERRED_APP || status == Y_LAUNCH_FAILED_APP_NOT_FOUND) {
			status_t desktop = Launch(document, &documents);
			if (desktop == Y_OK)
				return Y_OK;
			// A desktop without a choice adds nothing, so the status of FindApp is kept; any other
			// failure is the one reported.
			if (desktop != Y_LAUNCH_FAILED_NO_PREFERRED_APP)
				status = desktop;
		}
		if (!retried) {
			SniffEach(documents);
			retried = true;
			continue;
		}
		text = "Could not find an application to open \"" + NameOf(document) + "\" (" +
		       status_string(status) + "). ";
		break;
	}
	if (status == Y_OK)
		return Y_OK;
	if (!text.empty()) {
		ShowFailure(text, kFindApplicationStr, message, offerAlternative);
		return status;
	}
	// With no documents left nothing can be opened with another application.
	if (!sent)
		offerAlternative = false;
	ShowFailure(LaunchFailureText(status, document, app, sent), kFindAlternativeStr, message,
	            offerAlternative);
	return status;
}

// The message carries no documents; its code, like the false below, keeps "Find" out of the
// failure alert.
status_t OrchardLaunch(const entry_ref* app, bool async)
{
	const YMessage empty(kLaunchWithoutFind);
	return Run(_OrchardLaunchAppWithDocuments, app, &empty, async, false);
}

status_t OrchardLaunch(const YMessage* documents, bool async, bool offerAlternative)
{
	return Run(_OrchardLaunchDocuments, nullptr, documents, async, offerAlternative);
}

status_t OrchardLaunch(const entry_ref* app, const YMessage* message, bool async,
                       bool offerAlternative)
{
	return Run(_OrchardLaunchAppWithDocuments, app, message, async, offerAlternative);
}

// Launches by signature, with no sniffing, second try or alert: the caller gets the status and has
// to report it. An application that already runs counts as success.
status_t LaunchBrokenLink(const char* signature, const YMessage* message)
{
	if (signature == nullptr)
		return Y_BAD_VALUE;
	status_t status = oz_roster->Launch(signature, const_cast<YMessage*>(message));
	return status == Y_ALREADY_RUNNING ? Y_OK : status;
}

status_t FSLaunchItem(const entry_ref* app, const YMessage* message, bool async,
                      bool offerAlternative)
{
	return OrchardLaunch(app, message, async, offerAlternative);
}

void FSLaunchItem(const entry_ref* app, YMessage* message, int32 unused)
{
	// The int32 and the non-const message select the overload defined next, which ignores the
	// number; true is its async argument. That overload also deletes the message.
	FSLaunchItem(app, message, unused, true);
}

// Takes over the message, which must be on the heap and not be used by the caller afterwards. Its
// code is replaced, so a kLaunchWithoutFind set by the caller has no effect here.
status_t FSLaunchItem(const entry_ref* app, YMessage* message, int32, bool async)
{
	if (message != nullptr)
		message->what = Y_REFS_RECEIVED;
	status_t status = Run(_OrchardLaunchAppWithDocuments, app, message, async, true);
	// This happens even while an asynchronous launch is still going on, so the thread cannot work
	// on the caller's object.
	delete message;
	return status;
}

// Also takes over the message, but leaves its code as it is and always launches on a new thread.
void FSOpenWithDocuments(const entry_ref* app, YMessage* message)
{
	Run(_OrchardLaunchAppWithDocuments, app, message, true, true);
	delete message;
}

// The message stays the caller's, though its code is changed, even when Y_ERROR follows. Y_OK says
// only that the request was posted, not that anything was opened.
status_t FSOpenWith(YMessage* message)
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	message->what = Y_REFS_RECEIVED;
	if (oz_app == nullptr || !ShellHooks::Current().IsShellRunning())
		return Y_ERROR;
	YMessage openWith(*message);
	openWith.AddInt32(kLaunchUsingSelector, 0);
	return oz_app->PostMessage(&openWith);
}

status_t FSLaunchUsing(const entry_ref* entry, YMessage* message)
{
	if (message != nullptr) {
		FSOpenWith(message);
		return Y_OK;
	}
	// May be a local, because FSOpenWith posts a copy of what it is given.
	YMessage request(Y_REFS_RECEIVED);
	if (entry != nullptr)
		request.AddRef("refs", entry);
	FSOpenWith(&request);
	return Y_OK;
}

} // namespace YPrivate
