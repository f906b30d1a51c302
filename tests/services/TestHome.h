// One temporary home for a whole test program, set up before its first test:
// HOME and the XDG settings, data and runtime folders point into it, since the
// platform makes some things once per process (the attribute store, the
// process's list of well-known folders). Removed when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TestHome : public testing::Environment
{
public:
	void SetUp() override
	{
		char pattern[] = "/tmp/orchard-model-XXXXXX";
		char* made = mkdtemp(pattern);
		ASSERT_NE(made, nullptr);
		sRoot = made;
		for (const char* folder : {"/config", "/data", "/runtime"})
			std::filesystem::create_directories(sRoot + folder);
		setenv("HOME", sRoot.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (sRoot + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (sRoot + "/data").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (sRoot + "/runtime").c_str(), 1);
	}
	void TearDown() override
	{
		std::error_code error;
		std::filesystem::remove_all(sRoot, error);
	}

	static const std::string& Root() { return sRoot; }
	// A fresh, empty folder inside the home.
	static std::string MakeFolder(const std::string& name)
	{
		std::string path = sRoot + "/" + name;
		std::filesystem::remove_all(path);
		std::filesystem::create_directories(path);
		return path;
	}

private:
	static inline std::string sRoot;
};
