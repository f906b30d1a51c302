#include "services/SettingsHandler.h"
#include "services/Settings.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

// Every command the parser hands out, its words joined by "|"; a command whose
// first word is "bad" is refused.
const char* Record(int argc, const char* const* argv, void* data)
{
	std::string command;
	for (int index = 0; index < argc; index++)
		command += (index > 0 ? "|" : "") + std::string(argv[index]);
	EXPECT_EQ(argv[argc], nullptr);
	static_cast<std::vector<std::string>*>(data)->push_back(command);
	return argc > 0 && std::string(argv[0]) == "bad" ? "refused" : nullptr;
}

class SettingsHandlerTest : public testing::Test
{
protected:
	std::string SettingsPath() const { return fHome.Config() + "/Orchard/TestSettings"; }

	// Parses the text as a file; gives the commands and what was printed.
	std::vector<std::string> Parse(const std::string& text, std::string* printed = nullptr,
	                               status_t* result = nullptr)
	{
		std::string path = fHome.Root() + "/parse";
		TemporaryHome::WriteFile(path, text);
		std::vector<std::string> commands;
		testing::internal::CaptureStdout();
		status_t status = ArgvParser::EachArgv(path.c_str(), &Record, &commands);
		std::string output = testing::internal::GetCapturedStdout();
		if (printed != nullptr)
			*printed = output;
		if (result != nullptr)
			*result = status;
		return commands;
	}

	TemporaryHome fHome;
};

// A small settings file of every value kind.
class TestSettings : public Settings
{
public:
	TestSettings()
	    : Settings("TestSettings", "Orchard"), fFlag(new BooleanValueSetting("Flag", true)),
	      fCount(
	          new ScalarValueSetting("Count", 10, "count expected", "count out of range", 0, 100)),
	      fColor(new HexScalarValueSetting("Color", static_cast<int32>(0xc000cb00), "", "")),
	      fPath(new StringValueSetting("Path", "/default", "", "")),
	      fMode(new EnumeratedStringValueSetting("Mode", "icons", kModes, "mode expected",
	                                             "unknown mode"))
	{
		Add(fFlag);
		Add(fCount);
		Add(fColor);
		Add(fPath);
		Add(fMode);
	}

	static const char* kModes[];

	BooleanValueSetting* fFlag;
	ScalarValueSetting* fCount;
	HexScalarValueSetting* fColor;
	StringValueSetting* fPath;
	EnumeratedStringValueSetting* fMode;
};

const char* TestSettings::kModes[] = {"icons", "list", nullptr};

} // namespace

TEST_F(SettingsHandlerTest, TokenisesLikeAShell)
{
	struct Case
	{
		const char* text;
		std::vector<std::string> commands;
	};
	const Case cases[] = {
	    // A blank before the line end leaves an empty last word.
	    {"ShowDisksIcon on # a remark\n", {"ShowDisksIcon|on|"}},
	    {"a 1; b 2\n", {"a|1", "b|2"}},
	    {"\t a   1  \n\n  \n", {"a|1|"}},
	    {"Home \"/home/me/my folder\"\n", {"Home|/home/me/my folder"}},
	    {"k 'single \"quoted\"'\n", {"k|single \"quoted\""}},
	    // A backslash keeps the next character, and stays in the word itself.
	    {"a b\\ c\n", {"a|b\\ c"}},
	    // A backslash at a line end joins the next line to the command.
	    {"a \\\nb\n", {"a|b"}},
	    // Inside double quotes \" and \\ give the character.
	    {"k \"say \\\"hi\\\" \\\\ \\n\"\n", {"k|say \"hi\" \\ \\n"}},
	    // A lone word is a command of its own, not glued to the next line.
	    {"alone\nnext 1\n", {"alone", "next|1"}},
	    {"last word", {"last|word"}},
	    {"# only a remark\r\nk v\r\n", {"k|v"}},
	};
	for (const Case& test : cases) {
		std::string printed;
		status_t result;
		EXPECT_EQ(Parse(test.text, &printed, &result), test.commands) << test.text;
		EXPECT_EQ(printed, "") << test.text;
		EXPECT_EQ(result, Y_OK) << test.text;
	}
}

TEST_F(SettingsHandlerTest, BadLinesAreReportedAndReadingGoesOn)
{
	std::string printed;
	status_t result;
	std::string path = fHome.Root() + "/parse";
	std::vector<std::string> commands = Parse("a 1\nk \"open\nbad x\nb 2\n", &printed, &result);
	EXPECT_EQ(commands, (std::vector<std::string>{"a|1", "bad|x", "b|2"}));
	EXPECT_EQ(printed, "File " + path + " ; Line 1 # unterminated quote\nFile " + path +
	                       "; Line 3 # refused\n");
	EXPECT_EQ(result, -1);

	commands = Parse("a 1\nk \"never closed", &printed, &result);
	EXPECT_EQ(commands, (std::vector<std::string>{"a|1"}));
	EXPECT_EQ(printed, "File " + path + " # unterminated quote at end of file\n");
	EXPECT_EQ(result, -1);
}

TEST_F(SettingsHandlerTest, CommandsPastTheLimitsAreRefused)
{
	std::string longWord(ArgvParser::kMaxWordLength + 1, 'x');
	std::string manyWords = "k";
	for (int32 index = 0; index < ArgvParser::kMaxWords + 1; index++)
		manyWords += " w";
	std::string printed;
	std::vector<std::string> commands =
	    Parse("k " + longWord + "\n" + manyWords + "\nk " + longWord.substr(1) + "\n", &printed);
	ASSERT_EQ(commands.size(), 1u);
	EXPECT_EQ(commands[0], "k|" + longWord.substr(1));
	EXPECT_NE(printed.find("Line 1 # word too long"), std::string::npos) << printed;
	EXPECT_NE(printed.find("Line 2 # too many words"), std::string::npos) << printed;
}

TEST_F(SettingsHandlerTest, MissingFileIsEmpty)
{
	std::vector<std::string> commands;
	EXPECT_EQ(ArgvParser::EachArgv((fHome.Root() + "/none").c_str(), &Record, &commands), Y_OK);
	EXPECT_TRUE(commands.empty());

	TestSettings settings;
	EXPECT_EQ(settings.TryReadingSettings(), Y_OK);
	EXPECT_TRUE(settings.fFlag->Value());
	EXPECT_STREQ(settings.fPath->Value(), "/default");
}

TEST_F(SettingsHandlerTest, ValuesParseByKind)
{
	struct Case
	{
		const char* line;
		const char* error; // null: taken
	};
	const Case cases[] = {
	    {"Count 0x10", nullptr},
	    {"Count 42abc", nullptr},
	    {"Count", "count expected"},
	    {"Count -1", "count out of range"},
	    {"Count 101", "count out of range"},
	    {"Count 99999999999", "count out of range"},
	    {"Color 0xc0ffffff", nullptr},
	    {"Color 0x1ffffffff", ""},
	    {"Flag off", nullptr},
	    {"Flag yes", "on or off expected"},
	    {"Flag", "on or off expected"},
	    {"Path \"/a b\" extra", nullptr},
	    {"Mode list", nullptr},
	    {"Mode grid", "unknown mode"},
	    {"Mode", "mode expected"},
	    {"Nothing 1", "unknown command"},
	};
	for (const Case& test : cases) {
		TestSettings settings;
		TemporaryHome::WriteFile(SettingsPath(), std::string(test.line) + "\n");
		testing::internal::CaptureStdout();
		status_t result = settings.TryReadingSettings();
		std::string printed = testing::internal::GetCapturedStdout();
		if (test.error == nullptr) {
			EXPECT_EQ(result, Y_OK) << test.line;
			EXPECT_EQ(printed, "") << test.line;
		} else {
			EXPECT_EQ(result, -1) << test.line;
			EXPECT_EQ(printed, "File " + SettingsPath() + "; Line 1 # " + test.error + "\n")
			    << test.line;
		}
	}

	TestSettings settings;
	TemporaryHome::WriteFile(SettingsPath(), "Count 0x10\nColor 0xc0ffffff\nFlag off\n"
	                                         "Path \"/a b\" extra\nMode list\n");
	ASSERT_EQ(settings.TryReadingSettings(), Y_OK);
	EXPECT_EQ(settings.fCount->Value(), 16);
	EXPECT_EQ(static_cast<uint32>(settings.fColor->Value()), 0xc0ffffffu);
	EXPECT_FALSE(settings.fFlag->Value());
	EXPECT_STREQ(settings.fPath->Value(), "/a b");
	EXPECT_STREQ(settings.fMode->Value(), "list");
}

TEST_F(SettingsHandlerTest, ValuesAfterABadLineAreStillRead)
{
	TestSettings settings;
	TemporaryHome::WriteFile(SettingsPath(),
	                         "Flag off\nNewerVersionKey 3\nCount 5\nCount oops\nMode list\n");
	testing::internal::CaptureStdout();
	settings.TryReadingSettings();
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(printed, "File " + SettingsPath() + "; Line 2 # unknown command\n");
	EXPECT_FALSE(settings.fFlag->Value());
	// "oops" reads as 0 (strtol), which the range allows.
	EXPECT_EQ(settings.fCount->Value(), 0);
	EXPECT_STREQ(settings.fMode->Value(), "list");
}

TEST_F(SettingsHandlerTest, SaveWritesInOrderAndReadsBack)
{
	TestSettings settings;
	settings.fFlag->SetValue(false);
	settings.fColor->ValueChanged(static_cast<int32>(0x5050505f));
	settings.fPath->ValueChanged("/odd \"name\" with \\ and # and ;");
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_EQ(TemporaryHome::ReadFile(SettingsPath()),
	          "Flag off\nCount 10\nColor 0x5050505f\n"
	          "Path \"/odd \\\"name\\\" with \\\\ and # and ;\"\nMode \"icons\"\n");

	TestSettings reread;
	ASSERT_EQ(reread.TryReadingSettings(), Y_OK);
	EXPECT_FALSE(reread.fFlag->Value());
	EXPECT_EQ(reread.fColor->Value(), static_cast<int32>(0x5050505f));
	EXPECT_STREQ(reread.fPath->Value(), "/odd \"name\" with \\ and # and ;");

	// Only the values that differ from their defaults, when asked.
	ASSERT_EQ(settings.SaveSettings(true), Y_OK);
	EXPECT_EQ(TemporaryHome::ReadFile(SettingsPath()),
	          "Flag off\nColor 0x5050505f\nPath \"/odd \\\"name\\\" with \\\\ and # and ;\"\n");

	// No temporary file is left behind.
	int files = 0;
	for (auto& entry : std::filesystem::directory_iterator(fHome.Config() + "/Orchard"))
		files += entry.is_regular_file() ? 1 : 0;
	EXPECT_EQ(files, 1);
}

TEST_F(SettingsHandlerTest, AddRefusesASecondHandlerForAKeyword)
{
	TestSettings settings;
	BooleanValueSetting second("Flag", false);
	EXPECT_FALSE(settings.Add(&second));
	EXPECT_EQ(settings.Find("Flag"), settings.fFlag);
	EXPECT_EQ(settings.Find("flag"), nullptr);
}

TEST_F(SettingsHandlerTest, FailedSaveLeavesTheOldFileWhole)
{
	TemporaryHome::WriteFile(SettingsPath(), "Flag off\nCount 7\n");
	// The new file cannot be made: its name is taken by a folder.
	std::filesystem::create_directories(fHome.Config() + "/Orchard/.TestSettings." +
	                                    std::to_string(getpid()) + ".tmp");
	TestSettings settings;
	settings.fCount->ValueChanged(8);
	EXPECT_NE(settings.SaveSettings(false), Y_OK);
	EXPECT_EQ(TemporaryHome::ReadFile(SettingsPath()), "Flag off\nCount 7\n");
}

TEST_F(SettingsHandlerTest, SaveMakesTheMissingFolders)
{
	std::string config = fHome.Root() + "/deeper/config";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	TestSettings settings;
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_TRUE(std::filesystem::is_regular_file(config + "/Orchard/TestSettings"));
}
