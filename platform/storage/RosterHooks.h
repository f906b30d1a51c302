// Internal: the storage kit's answers to the roster's questions (app/Roster.h,
// YRosterHooks): where the application of a signature is (the MIME
// database's application hint, or the preferred application of a type),
// which application opens a document (its own preferred application, else
// its type's, else its supertype's), whether an entry lies in a Trash, a
// document's type, and opening a document that has no such application in
// the desktop's program for it (DesktopApps.h). The storage kit's start
// installs them.
#pragma once

namespace YPrivate {

void install_roster_hooks();

} // namespace YPrivate
