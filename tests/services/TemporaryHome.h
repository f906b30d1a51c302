// A temporary home folder for a test: HOME and XDG_CONFIG_HOME point into it
// while the object lives, and it is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TemporaryHome
{
public:
	TemporaryHome()
	{
		char pattern[] = "/tmp/orchard-services-XXXXXX";
		fRoot = mkdtemp(pattern);
		fConfig = fRoot + "/config";
		std::filesystem::create_directories(fConfig);
		setenv("HOME", fRoot.c_str(), 1);
		setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
	}
	~TemporaryHome()
	{
		std::error_code error;
		std::filesystem::remove_all(fRoot, error);
	}

	const std::string& Root() const { return fRoot; }
	const std::string& Config() const { return fConfig; }

	static void WriteFile(const std::string& path, const std::string& contents)
	{
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::ofstream(path, std::ios::binary) << contents;
	}
	static std::string ReadFile(const std::string& path)
	{
		std::ifstream file(path, std::ios::binary);
		std::stringstream contents;
		contents << file.rdbuf();
		return contents.str();
	}

private:
	std::string fRoot;
	std::string fConfig;
};
