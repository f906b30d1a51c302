// A home folder for the whole run of a fuzz target: HOME and the settings
// folder point into it, on a memory file system when there is one (saves sync
// their files), and it is removed when the run ends. Standard output goes
// nowhere: readers report every damaged input there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class FuzzHome
{
public:
	// The one home of the process, made on first use.
	static const std::string& Path()
	{
		static const FuzzHome home;
		return home.fPath;
	}

private:
	FuzzHome()
	{
		char pattern[64];
		snprintf(pattern, sizeof(pattern), "%s/orchard-fuzz-XXXXXX",
		         std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
		if (mkdtemp(pattern) == nullptr)
			abort();
		fPath = pattern;
		setenv("HOME", fPath.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fPath + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fPath + "/data").c_str(), 1);
		if (freopen("/dev/null", "w", stdout) == nullptr)
			abort();
	}
	~FuzzHome()
	{
		std::error_code error;
		std::filesystem::remove_all(fPath, error);
	}

	std::string fPath;
};
