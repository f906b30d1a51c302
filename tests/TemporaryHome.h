// One temporary home for a whole test program, for every test folder: a fresh
// folder under /tmp, made before main runs, that HOME and the XDG folders
// point into (settings, data, cache, state, a private runtime folder, and the
// desktop through the settings' user-dirs.dirs), removed when the program
// ends. One per process because the layer makes some things once per process
// (the attribute store, the list of well-known folders, the runtime folder's
// server socket), and so that processes a test starts, and tests running side
// by side, never meet another program's records, sockets or windows. A test
// that needs a clean place of its own asks for a fresh folder inside it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_home {

namespace detail {

class Home
{
public:
	static Home& Instance()
	{
		static Home home;
		return home;
	}

	const std::string& Root() const { return fRoot; }

	// HOME and the XDG variables, pointed at the home's folders.
	void PointVariables() const
	{
		setenv("HOME", fRoot.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
		setenv("XDG_CACHE_HOME", (fRoot + "/cache").c_str(), 1);
		setenv("XDG_STATE_HOME", (fRoot + "/state").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);
	}

	void Remove() const
	{
		// A child forked by a test that ends through exit() leaves its
		// parent's home alone.
		if (getpid() != fOwner)
			return;
		std::error_code error;
		std::filesystem::remove_all(fRoot, error);
	}

private:
	Home() : fOwner(getpid())
	{
		char pattern[] = "/tmp/orchard-test-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			perror("the test home cannot be made");
			abort();
		}
		fRoot = pattern;
		for (const char* folder : {"/config", "/data", "/cache", "/state"})
			std::filesystem::create_directories(fRoot + folder);
		// The runtime folder is the user's alone, as the layer requires.
		mkdir((fRoot + "/runtime").c_str(), 0700);
		std::ofstream(fRoot + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
		PointVariables();
	}
	~Home() { Remove(); }

	std::string fRoot;
	pid_t fOwner;
};

// Made while the program starts, before any test or test main runs.
inline Home& sHome = Home::Instance();

} // namespace detail

// The home folder ("/tmp/orchard-test-XXXXXX").
inline const std::string& Root()
{
	return detail::Home::Instance().Root();
}

// A path inside the home.
inline std::string Path(const std::string& relative)
{
	return Root() + "/" + relative;
}

// A fresh, empty folder at that path inside the home (emptied when it was
// there already, so a test starts clean even after another in the same run).
inline std::string FreshFolder(const std::string& relative)
{
	std::string path = Path(relative);
	std::error_code error;
	std::filesystem::remove_all(path, error);
	std::filesystem::create_directories(path);
	return path;
}

// Points HOME and the XDG variables at the home again, after a test moved one.
inline void PointVariablesAtHome()
{
	detail::Home::Instance().PointVariables();
}

// Removes the home early: for a test main that ends the program after the
// threads that could still write into it have ended. Its end removes it anyway.
inline void Remove()
{
	detail::Home::Instance().Remove();
}

// Writes a whole file, making the folders above it.
inline void WriteFile(const std::string& path, const std::string& contents)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path, std::ios::binary) << contents;
}

// A whole file, empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::stringstream contents;
	contents << file.rdbuf();
	return contents.str();
}

} // namespace test_home
