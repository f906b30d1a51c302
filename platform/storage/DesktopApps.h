// Internal: the desktop applications installed on the system (the XDG
// "applications" folders and their .desktop files), which one the user's
// desktop opens a type with (mimeapps.list, then the applications that list
// the type or one of its parents), and starting one on documents. The Exec
// line is parsed here into an argument list, and the program is run directly
// with it, never through a shell: the field codes %f %F %u %U become the
// documents' absolute paths, one argument each, the other codes are dropped.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <vector>

struct entry_ref;

namespace YPrivate {

struct DesktopApp
{
	std::string id;   // "org.example.Editor.desktop"
	std::string path; // the .desktop file
	std::string name;
	std::string exec;
	std::vector<std::string> types;
};

// Reads one .desktop file; Y_BAD_DATA for one that is no application to
// launch (hidden, no Exec, a TryExec that is missing).
status_t read_desktop_app(const std::string& path, DesktopApp* app);
// The application the user's desktop opens the type with.
status_t default_desktop_app(const std::string& type, DesktopApp* app);

// The argument list of an Exec line for documents (absolute paths).
// Y_BAD_DATA for a malformed line (an unclosed quote, nothing to run).
status_t desktop_exec_arguments(const std::string& exec, const std::vector<std::string>& documents,
                                std::vector<std::string>* arguments);

// Starts the application on the documents; team is its process.
status_t launch_desktop_app(const DesktopApp& app, const std::vector<std::string>& documents,
                            team_id* team);
// Opens documents with the application the desktop chooses for the first
// one's type; Y_LAUNCH_FAILED_NO_PREFERRED_APP when it chooses none.
status_t open_with_desktop_app(const entry_ref* documents, int32 count, team_id* team);

} // namespace YPrivate
