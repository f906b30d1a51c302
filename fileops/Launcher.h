// Launching documents and applications through the platform's roster, at
// once on the caller's thread or on a "LaunchTask" thread of their own, so
// that a slow launch or a failure alert never blocks a window. A failed
// launch re-sniffs the documents' types once and tries again; a second
// failure is told in an alert, which may offer "Find": a copy of the launch
// message with "launchUsingSelector" then goes to the application object,
// which shows the open-with window for the same documents.
//
// A launch message is a YMessage whose entry_refs "refs" are the documents;
// its 12-byte 'RAWT' "nodeRefsToClose" (int32 device, int64 node) names the
// folder whose window closes once the application is running. The launched
// application receives the message as it was given.
#pragma once

#include "app/Message.h"
#include "app/Refs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

namespace YPrivate {

// The questions that end a failure alert with "Find" offered: when no
// application was found, and when the application failed.
extern const char* const kFindApplicationStr;
extern const char* const kFindAlternativeStr;

// A launch message with this code never offers "Find".
constexpr uint32 kLaunchWithoutFind = 12345678;

// Re-identifies the entry's type when it has none or the generic one
// (Y_FILE_MIME_TYPE), removing its stored type first; whether it did.
bool SniffIfGeneric(const entry_ref* ref);

// The name of the library or symbol that keeps the application from loading.
// The application is never loaded or run to learn it.
status_t LoaderErrorDetails(const entry_ref* app, YString& details);

// The workers, on the calling thread. Each shows its own failure alert and
// waits for it; both answer Y_OK once the application runs (also when it
// already ran), else the final failure.
//
// Launches the application with the message; on success closes the
// "nodeRefsToClose" window when the shell runs.
status_t _OrchardLaunchAppWithDocuments(const entry_ref& app, const YMessage& message,
                                        bool offerAlternative);
// Opens the message's documents with the application the roster finds for
// the first of them, without the application itself among them; a document
// that no application of the layer takes opens in the program the desktop
// chose for its type. The entry_ref is not used.
status_t _OrchardLaunchDocuments(const entry_ref& unused, const YMessage& message,
                                 bool offerAlternative);

// The program's own forms. With async the work runs on a "LaunchTask"
// thread with its own copies, and the answer is Y_OK once the thread runs
// (Y_NO_MORE_THREADS when it cannot be started); without, the worker's
// answer. A null entry_ref or message stands for an empty one.
//
// The application alone, with an empty message that never offers "Find".
status_t OrchardLaunch(const entry_ref* app, bool async);
status_t OrchardLaunch(const YMessage* documents, bool async, bool offerAlternative);
status_t OrchardLaunch(const entry_ref* app, const YMessage* message, bool async,
                       bool offerAlternative);

// Asks the roster to start the application of the signature with the
// message: what a link whose target is gone names. The roster's answer.
status_t LaunchBrokenLink(const char* signature, const YMessage* message);

// ---- The exported forms ----

// As OrchardLaunch with an application; the caller keeps the message.
status_t FSLaunchItem(const entry_ref* app, const YMessage* message, bool async,
                      bool offerAlternative);
// Sets the message's code to '_RRC', launches on a "LaunchTask" thread with
// "Find" offered, and deletes the message.
void FSLaunchItem(const entry_ref* app, YMessage* message, int32 unused);
// The same, on the caller's thread unless async.
status_t FSLaunchItem(const entry_ref* app, YMessage* message, int32 unused, bool async);
// Launches on a "LaunchTask" thread with "Find" offered, the message's code
// left as it is, and deletes the message.
void FSOpenWithDocuments(const entry_ref* app, YMessage* message);
// Sets the message's code to '_RRC' and asks the shell's application
// object to show the open-with window for its "refs" (a copy with
// "launchUsingSelector"); -1 when the application object is not the
// shell's. The caller keeps the message.
status_t FSOpenWith(YMessage* message);
// FSOpenWith on the message, or without one on a '_RRC' message holding the
// entry. Y_OK.
status_t FSLaunchUsing(const entry_ref* entry, YMessage* message);

} // namespace YPrivate
