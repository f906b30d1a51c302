// Fuzz target: the reader of the program's text settings files. Any bytes are
// read as a file: every command handed out holds at most the limits' words of
// at most the limits' bytes, null-terminated. The same bytes read into typed
// values of every kind, saved and read again must give the same values and no
// report: what the writer writes, the reader reads.
#include "../FrameSetting.h"
#include "FuzzHome.h"
#include "services/Settings.h"
#include "services/SettingsHandler.h"

#include "support/Errors.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace YPrivate;

namespace {

const char* CheckCommand(int argc, const char* const* argv, void*)
{
	if (argc < 0 || argc > ArgvParser::kMaxWords || argv[argc] != nullptr)
		__builtin_trap();
	for (int index = 0; index < argc; index++) {
		if (strlen(argv[index]) > static_cast<size_t>(ArgvParser::kMaxWordLength))
			__builtin_trap();
	}
	return argc > 0 && argv[0][0] == 'x' ? "refused" : nullptr;
}

const char* kModes[] = {"icons", "list", "mini icons", nullptr};

class FuzzSettings : public Settings
{
public:
	FuzzSettings()
	    : Settings("FuzzSettings", "Orchard"), fFlag(new BooleanValueSetting("Flag", true)),
	      fCount(new ScalarValueSetting("Count", 10, "", "", -100, 100)),
	      fColor(new HexScalarValueSetting("Color", 0x10203040, "", "")),
	      fPath(new StringValueSetting("Path", "/default", "", "")),
	      fMode(new EnumeratedStringValueSetting("Mode", "icons", kModes, "", "")),
	      fFrame(new FrameSetting(YRect(0, 0, 10, 10)))
	{
		Add(fFlag);
		Add(fCount);
		Add(fColor);
		Add(fPath);
		Add(fMode);
		Add(fFrame);
	}

	bool operator==(const FuzzSettings& other) const
	{
		const YRect& a = fFrame->fRect;
		const YRect& b = other.fFrame->fRect;
		return fFlag->Value() == other.fFlag->Value() && fCount->Value() == other.fCount->Value() &&
		       fColor->Value() == other.fColor->Value() &&
		       strcmp(fPath->Value(), other.fPath->Value()) == 0 &&
		       strcmp(fMode->Value(), other.fMode->Value()) == 0 && a.left == b.left &&
		       a.top == b.top && a.right == b.right && a.bottom == b.bottom;
	}

	BooleanValueSetting* fFlag;
	ScalarValueSetting* fCount;
	HexScalarValueSetting* fColor;
	StringValueSetting* fPath;
	EnumeratedStringValueSetting* fMode;
	FrameSetting* fFrame;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string folder = FuzzHome::Path() + "/config/Orchard";
	const std::string path = folder + "/FuzzSettings";
	std::filesystem::create_directories(folder);
	{
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}

	status_t result = ArgvParser::EachArgv(path.c_str(), &CheckCommand, nullptr);
	if (result != Y_OK && result != -1)
		__builtin_trap();

	FuzzSettings read;
	read.TryReadingSettings();
	if (read.SaveSettings(false) != Y_OK)
		__builtin_trap();
	FuzzSettings reread;
	if (reread.TryReadingSettings() != Y_OK || !(reread == read))
		__builtin_trap();
	return 0;
}
