/*
 * Finds the application that opens a type of document and runs it on files.
 * open_with_desktop_app() turns refs into paths, takes the first one's type and asks
 * default_desktop_app() for an application, whose Exec line launch_desktop_app() makes into
 * arguments and spawns. The search scans the installed .desktop files once, then tries the type
 * and its parents level by level against the mimeapps.list files and the applications' own type
 * lists. Key files are read afresh at each lookup and nothing is kept between calls, so an edited
 * file counts from the next call on.
 */
#include "storage/DesktopApps.h"

#include "app/Refs.h"
#include "kernel/Spawn.h"
#include "storage/HostFiles.h"
#include "storage/Mime.h"
#include "storage/MimeIdentifier.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/SystemMimeTypes.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// Bounds for what a .desktop or mimeapps.list file may hold.
const size_t kMaxKeyFileLines = 10000;
const size_t kMaxExecArguments = 4096;
// How far up the parents of a type the search for an application goes.
const int kMaxParentDepth = 8;

// Empty parts are dropped, so the closing separator that lists in key files often carry adds
// nothing: "a;;b;" gives "a" and "b".
std::vector<std::string> split(const std::string& text, char separator)
{
	std::vector<std::string> parts;
	std::stringstream in(text);
	std::string part;
	while (std::getline(in, part, separator)) {
		if (!part.empty())
			parts.push_back(part);
	}
	return parts;
}

// The folders that hold .desktop files, most important first.
std::vector<std::string> application_folders()
{
	// The order matters to both callers: installed_apps() lets the first folder win an id, and
	// association_files() asks the files in this order.
	std::vector<std::string> folders;
	std::string data = data_folder();
	if (!data.empty())
		folders.push_back(data + "/applications");
	for (const std::string& dir : folder_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
		folders.push_back(dir + "/applications");
	return folders;
}

// The value of a key file with its escapes (\s \n \t \r \\) resolved.
std::string unescape_value(const std::string& value)
{
	std::string result;
	for (size_t i = 0; i < value.size(); i++) {
		// A backslash at the very end has nothing to escape and is kept as it is.
		if (value[i] != '\\' || i + 1 == value.size()) {
			result += value[i];
			continue;
		}
		char next = value[++i];
		switch (next) {
		case 's':
			result += ' ';
			break;
		case 'n':
			result += '\n';
			break;
		case 't':
			result += '\t';
			break;
		case 'r':
			result += '\r';
			break;
		case '\\':
			result += '\\';
			break;
		default:
			// Kept for the Exec line's own quoting rules.
			result += '\\';
			result += next;
			break;
		}
	}
	return result;
}

// One group of a key file ("[Desktop Entry]"): its keys without locale.
std::map<std::string, std::string> read_group(const std::string& path, const std::string& group)
{
	std::map<std::string, std::string> keys;
	// A file that is missing or can't be read gives no lines, and so an empty map. Callers needn't
	// test for it first.
	std::ifstream in(path);
	std::string line;
	bool inGroup = false;
	size_t lines = 0;
	// The bound keeps a huge file from holding up the search: lines past it are ignored, and the
	// keys found until then still count.
	while (std::getline(in, line) && ++lines < kMaxKeyFileLines) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		if (line[0] == '[') {
			// Compared as a whole line. If the group appears twice, the keys of both parts end up
			// in the one map.
			inGroup = line == "[" + group + "]";
			continue;
		}
		if (!inGroup)
			continue;
		size_t equals = line.find('=');
		if (equals == std::string::npos)
			continue;
		std::string key = line.substr(0, equals);
		while (!key.empty() && key.back() == ' ')
			key.pop_back();
		// A key such as "Name[de]" is a translation. Only the plain key is kept.
		if (key.find('[') != std::string::npos)
			continue;
		size_t start = line.find_first_not_of(' ', equals + 1);
		// emplace keeps the first value of a key that is given twice. A key with nothing after the
		// '=' is stored with an empty value.
		keys.emplace(key, start == std::string::npos ? std::string() : line.substr(start));
	}
	return keys;
}

// A name with a slash is tested as a path and not looked up in PATH. Otherwise one executable
// match in a PATH folder is enough.
bool in_path(const std::string& program)
{
	if (program.find('/') != std::string::npos)
		return access(program.c_str(), X_OK) == 0;
	for (const std::string& dir : folder_list("PATH", "/usr/local/bin:/usr/bin:/bin")) {
		if (access((dir + "/" + program).c_str(), X_OK) == 0)
			return true;
	}
	return false;
}

// Every installed application by its id, the first folder's winning.
std::map<std::string, std::string> installed_apps()
{
	std::map<std::string, std::string> apps;
	for (const std::string& folder : application_folders()) {
		// The id of a file in a sub-folder joins the folders with '-'.
		std::deque<std::pair<std::string, std::string>> pending = {{folder, ""}};
		int folders = 0;
		// The bound is counted anew for each top folder. It also ends the walk when links form a
		// loop, since stat() below follows links and would queue the same folder again and again.
		while (!pending.empty() && folders++ < 256) {
			auto [dir, prefix] = pending.front();
			pending.pop_front();
			UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
			if (!fd.IsValid())
				continue;
			FolderReader reader(fd.Get());
			const char* entryName;
			inode_t node;
			unsigned char type;
			while (reader.Next(&entryName, &node, &type) == Y_OK) {
				std::string name = entryName;
				// Skips "." and ".." along with hidden files. Without this the walk would queue
				// the folder itself and its parent.
				if (name[0] == '.')
					continue;
				std::string path = dir + "/" + name;
				struct stat st;
				if (stat(path.c_str(), &st) != 0)
					continue;
				// For "kde/view.desktop" the folder queues the prefix "kde-", and the file then
				// gets the id "kde-view.desktop". emplace leaves an id from a more important
				// folder in place.
				if (S_ISDIR(st.st_mode))
					pending.emplace_back(path, prefix + name + "-");
				else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
					apps.emplace(prefix + name, path);
			}
		}
	}
	return apps;
}

// The mimeapps.list files, most important first.
std::vector<std::string> association_files()
{
	std::vector<std::string> files;
	std::string config = config_folder();
	if (!config.empty())
		files.push_back(config + "/mimeapps.list");
	for (const std::string& dir : folder_list("XDG_CONFIG_DIRS", "/etc/xdg"))
		files.push_back(dir + "/mimeapps.list");
	for (const std::string& folder : application_folders())
		files.push_back(folder + "/mimeapps.list");
	return files;
}

// MIME types are compared without regard to case, so a list that says "Text/Plain" still serves
// "text/plain".
bool same_type(const std::string& a, const std::string& b)
{
	return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Looks for one exact type, without its parents, in three rounds: chosen defaults, added
// associations, then the applications that list the type. An id that isn't installed or whose file
// can't be launched is passed over, so a stale default falls through to the next choice.
// Y_ENTRY_NOT_FOUND lets the caller go on to a parent type.
status_t find_app_for(const std::string& type, const std::map<std::string, std::string>& apps,
                      DesktopApp* app)
{
	std::vector<std::string> files = association_files();
	// The defaults the user or the system chose.
	for (const std::string& file : files) {
		auto defaults = read_group(file, "Default Applications");
		for (const auto& [key, value] : defaults) {
			if (!same_type(key, type))
				continue;
			for (const std::string& id : split(value, ';')) {
				auto found = apps.find(id);
				if (found != apps.end() && read_desktop_app(found->second, app) == Y_OK)
					return Y_OK;
			}
		}
	}
	// Added associations, then every application that lists the type, less
	// the removed associations.
	std::set<std::string> removed;
	// Kept in the order of the files and of the ids within them, which is the order they are tried
	// in. The removed ids only need a lookup, hence a set.
	std::vector<std::string> candidates;
	for (const std::string& file : files) {
		for (const auto& [key, value] : read_group(file, "Removed Associations")) {
			if (same_type(key, type)) {
				for (const std::string& id : split(value, ';'))
					removed.insert(id);
			}
		}
		for (const auto& [key, value] : read_group(file, "Added Associations")) {
			if (same_type(key, type)) {
				for (const std::string& id : split(value, ';'))
					candidates.push_back(id);
			}
		}
	}
	for (const std::string& id : candidates) {
		auto found = apps.find(id);
		if (removed.count(id) == 0 && found != apps.end() &&
		    read_desktop_app(found->second, app) == Y_OK)
			return Y_OK;
	}
	// The last resort reads the .desktop files one after another. The map is sorted by id, so with
	// several matches the lowest id wins, the same one on every run.
	for (const auto& [id, path] : apps) {
		if (removed.count(id) != 0)
			continue;
		// Read into a local, since an application that can be launched may still not list the
		// type. Only a match reaches the caller's app.
		DesktopApp candidate;
		if (read_desktop_app(path, &candidate) != Y_OK)
			continue;
		for (const std::string& listed : candidate.types) {
			if (same_type(listed, type)) {
				*app = candidate;
				return Y_OK;
			}
		}
	}
	return Y_ENTRY_NOT_FOUND;
}

} // namespace

// The checks all come before the first write to app, so a refused file leaves the caller's struct
// as it was. find_app_for() relies on the result to step over such files.
status_t read_desktop_app(const std::string& path, DesktopApp* app)
{
	auto keys = read_group(path, "Desktop Entry");
	// Escapes are resolved at lookup, and a missing key reads as empty, which lets the checks
	// below treat missing and empty alike.
	auto value = [&](const char* key) {
		auto found = keys.find(key);
		return found != keys.end() ? unescape_value(found->second) : std::string();
	};
	if (value("Type") != "Application" || value("Hidden") == "true" || value("Exec").empty())
		return Y_BAD_DATA;
	std::string tryExec = value("TryExec");
	if (!tryExec.empty() && !in_path(tryExec))
		return Y_BAD_DATA;
	size_t slash = path.rfind('/');
	app->id = slash == std::string::npos ? path : path.substr(slash + 1);
	app->path = path;
	app->name = value("Name");
	app->exec = value("Exec");
	app->types = split(value("MimeType"), ';');
	return Y_OK;
}

// Searches breadth first: the parents of a level are gathered while it is tried, and become the
// next level only when none of its types has an application.
status_t default_desktop_app(const std::string& type, DesktopApp* app)
{
	if (type.empty())
		return Y_BAD_VALUE;
	// Scanned once here and handed to each find_app_for() call, so that climbing the parents
	// doesn't walk the folders again.
	std::map<std::string, std::string> apps = installed_apps();
	// The type, then its parents, nearest first; never the catch-all.
	std::vector<std::string> pending = {type};
	std::set<std::string> seen;
	// Pass 0 is the type itself, so with a bound of 8 the parents are tried up to seven levels
	// away.
	for (int depth = 0; depth < kMaxParentDepth && !pending.empty(); depth++) {
		std::vector<std::string> parents;
		for (const std::string& candidate : pending) {
			// Types can share a parent or name each other as parents. The seen set tries such a
			// type once and keeps a cycle from using up the levels.
			if (same_type(candidate, Y_FILE_MIME_TYPE) || !seen.insert(candidate).second)
				continue;
			if (find_app_for(candidate, apps, app) == Y_OK)
				return Y_OK;
			SystemMimeType system;
			if (system_mime_type(candidate, &system)) {
				// The system may know the type under another name. That name is tried too, before
				// the parents, because applications may list only that one.
				if (!same_type(system.name, candidate) &&
				    find_app_for(system.name, apps, app) == Y_OK)
					return Y_OK;
				parents.insert(parents.end(), system.parents.begin(), system.parents.end());
			}
		}
		pending = parents;
	}
	return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

// Reads the line character by character, collecting pieces that finish() joins into arguments. For
// documents /a and /b, the line "edit --file=%f %F" gives "edit", "--file=/a", "/a" and "/b": the
// code inside a longer argument takes the first document, the code alone takes both.
status_t desktop_exec_arguments(const std::string& exec, const std::vector<std::string>& documents,
                                std::vector<std::string>* arguments)
{
	arguments->clear();
	// One argument as it is read: its pieces of text, and where a field code
	// for the documents stood.
	struct Piece
	{
		// When set, this piece stands for a field code and text stays empty.
		bool documents;
		std::string text;
	};
	std::vector<Piece> pieces;
	// Kept apart from pieces, because an argument may have begun and still hold none: "%i" alone
	// starts one and adds nothing.
	bool inArgument = false;
	bool quoted = false;
	bool malformed = false;
	auto finish = [&]() {
		if (!inArgument)
			return;
		inArgument = false;
		// Only dropped field codes: no argument at all.
		if (pieces.empty())
			return;
		bool onlyCodes = !pieces.empty();
		for (const Piece& piece : pieces)
			onlyCodes = onlyCodes && piece.documents;
		// The program itself never comes from a document.
		if (arguments->empty() && onlyCodes) {
			// A line such as "%f -x" would make the document the program to run. The mark stays
			// set, and the whole line is refused after the loop.
			malformed = true;
			return;
		}
		if (pieces.size() == 1 && pieces[0].documents) {
			// A field code alone: one argument per document.
			arguments->insert(arguments->end(), documents.begin(), documents.end());
		} else {
			// Inside a longer argument the first document stands in its place.
			std::string argument;
			// With no documents the code becomes empty text: "--file=%f" gives "--file=".
			for (const Piece& piece : pieces)
				argument += piece.documents ? (documents.empty() ? "" : documents[0]) : piece.text;
			if (!(onlyCodes && argument.empty()))
				arguments->push_back(argument);
		}
		pieces.clear();
	};
	// Text after a field code starts a piece of its own, so that order is kept: "a%fb" becomes
	// text, document, text.
	auto add_text = [&](char c) {
		if (pieces.empty() || pieces.back().documents)
			pieces.push_back(Piece{false, std::string()});
		pieces.back().text += c;
	};
	for (size_t i = 0; i < exec.size(); i++) {
		char c = exec[i];
		// Blanks separate only outside quotes. Newlines and tabs count as well, since
		// unescape_value() may have put them into the line.
		if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
			finish();
			continue;
		}
		if (!inArgument) {
			inArgument = true;
			// Checked as an argument starts. The count includes the documents that an earlier
			// field code has put in.
			if (arguments->size() > kMaxExecArguments)
				return Y_BAD_DATA;
		}
		// Quotes may open and close within an argument: a"b c"d is the single argument "ab cd".
		if (c == '"') {
			quoted = !quoted;
			// An empty quoted argument is still an argument.
			if (pieces.empty())
				pieces.push_back(Piece{false, std::string()});
			continue;
		}
		// Tested before '%', so "\%f" is the plain text "%f" and no field code. The extra step of
		// i also keeps an escaped quote from closing the argument.
		if (c == '\\' && i + 1 < exec.size()) {
			add_text(exec[++i]);
			continue;
		}
		if (c != '%') {
			add_text(c);
			continue;
		}
		// A '%' at the end has no code letter.
		if (i + 1 == exec.size())
			return Y_BAD_DATA;
		char code = exec[++i];
		if (code == '%')
			add_text('%');
		else if (code == 'f' || code == 'F' || code == 'u' || code == 'U')
			pieces.push_back(Piece{true, std::string()});
		// %i %c %k and the deprecated codes are dropped.
	}
	if (quoted)
		return Y_BAD_DATA;
	// The last argument has no blank behind it, so it is closed here.
	finish();
	// An empty first argument, as from a line that starts with "", leaves no program to run.
	if (malformed || arguments->empty() || (*arguments)[0].empty())
		return Y_BAD_DATA;
	return Y_OK;
}

// Checks the documents before the line is parsed, so one bad path starts nothing. team may be null
// when the caller doesn't need the process.
status_t launch_desktop_app(const DesktopApp& app, const std::vector<std::string>& documents,
                            team_id* team)
{
	for (const std::string& document : documents) {
		// Absolute paths: a document can never be taken for an option.
		if (document.empty() || document[0] != '/')
			return Y_BAD_VALUE;
	}
	std::vector<std::string> arguments;
	status_t status = desktop_exec_arguments(app.exec, documents, &arguments);
	if (status != Y_OK)
		return status;
	SpawnRequest spawn;
	spawn.arguments = std::move(arguments);
	spawn.searchPath = true;
	team_id child;
	status = spawn_program(spawn, &child);
	if (status != Y_OK)
		return status;
	// Nobody here waits for the program. Without this it would stay a zombie after it ends, for as
	// long as this process runs.
	reap_in_background(child);
	if (team != nullptr)
		*team = child;
	return Y_OK;
}

// All refs must give a path before anything is started. The first document alone decides the
// application, which then gets all of them.
status_t open_with_desktop_app(const entry_ref* documents, int32 count, team_id* team)
{
	if (documents == nullptr || count <= 0)
		return Y_BAD_VALUE;
	std::vector<std::string> paths;
	for (int32 i = 0; i < count; i++) {
		YPath path(&documents[i]);
		if (path.InitCheck() != Y_OK)
			return Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND;
		paths.push_back(path.Path());
	}
	char type[Y_MIME_TYPE_LENGTH] = "";
	YNode node(paths[0].c_str());
	// Reads one byte less than the buffer holds, which leaves room for the null that the
	// attribute's data may lack.
	ssize_t length = node.ReadAttr(Y_TYPE_ATTRIBUTE, Y_MIME_STRING_TYPE, 0, type, sizeof(type) - 1);
	if (length > 0)
		type[length] = '\0';
	std::string documentType = length > 0 ? std::string(type) : std::string();
	// A missing type or the generic file type says nothing about what to open it with, so the file
	// itself is examined.
	if (documentType.empty() || same_type(documentType, Y_FILE_MIME_TYPE))
		documentType = MimeIdentifier().IdentifyFile(paths[0]);
	DesktopApp app;
	status_t status = default_desktop_app(documentType, &app);
	if (status != Y_OK)
		return status;
	return launch_desktop_app(app, paths, team);
}

} // namespace YPrivate
