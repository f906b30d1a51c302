// What the pose view's fuzz targets share: their input, read a byte at a
// time, and a small real folder to show (three files, a folder and a link).
#pragma once

#include "support/SupportDefs.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace poseview_fuzz {

// Reads the input a byte at a time; zeros past its end.
class Bytes
{
public:
	Bytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

	bool AtEnd() const { return fAt >= fSize; }
	uint8_t Next() { return fAt < fSize ? fData[fAt++] : 0; }
	int64 Next64()
	{
		int64 value = 0;
		for (int i = 0; i < 8; i++)
			value = value << 8 | Next();
		return value;
	}
	std::string String(size_t length)
	{
		std::string text;
		while (length-- > 0 && !AtEnd())
			text += char(Next());
		return text;
	}
	// What is left, all at once.
	const uint8_t* Rest(size_t* size)
	{
		*size = fAt < fSize ? fSize - fAt : 0;
		const uint8_t* rest = fData + (fAt < fSize ? fAt : fSize);
		fAt = fSize;
		return rest;
	}

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fAt = 0;
};

// The entries MakeFolder makes: "link" points to "a.txt".
inline const std::vector<std::string> kFolderEntries = {"a.txt", "b.txt", "c", "sub", "link"};

// Makes the folder at the path with the entries of kFolderEntries.
inline void MakeFolder(const std::string& path)
{
	std::filesystem::create_directories(path + "/sub");
	for (const char* name : {"a.txt", "b.txt", "c"})
		std::ofstream(path + "/" + name) << name;
	if (symlink("a.txt", (path + "/link").c_str()) != 0)
		abort();
}

} // namespace poseview_fuzz
