#include "services/SettingsHandler.h"
#include "services/Settings.h"

#include "FrameSetting.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace YPrivate;
using namespace std::string_literals;

namespace {

// Every command the parser hands out, its words joined by "|"; a command whose
// first word is "bad" is refused.
const char* Record(int argc, const char* const* argv, void* data)
{
	std::string command;
	for (int index = 0; index < argc; index++) {
		if (index > 0)
			command += '|';
		command += argv[index];
	}
	EXPECT_EQ(argv[argc], nullptr);
	static_cast<std::vector<std::string>*>(data)->push_back(command);
	return argc > 0 && std::string(argv[0]) == "bad" ? "refused" : nullptr;
}

class SettingsHandlerTest : public testing::Test
{
protected:
	// Each test starts without settings, and leaves the home's variables as
	// they were.
	void SetUp() override { test_home::FreshFolder("config/Orchard"); }
	void TearDown() override { test_home::PointVariablesAtHome(); }

	std::string SettingsPath() const { return test_home::Path("config") + "/Orchard/TestSettings"; }

	// Parses the text as a file; gives the commands and what was printed.
	std::vector<std::string> Parse(const std::string& text, std::string* printed = nullptr,
	                               status_t* result = nullptr)
	{
		std::string path = test_home::Root() + "/parse";
		test_home::WriteFile(path, text);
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
	    // An escaped line end inside double quotes is part of the word.
	    {"k \"two\\\nlines\\\r\"\n", {"k|two\nlines\r"}},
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
	std::string path = test_home::Root() + "/parse";
	std::vector<std::string> commands = Parse("a 1\nk \"open\nbad x\nb 2\n", &printed, &result);
	EXPECT_EQ(commands, (std::vector<std::string>{"a|1", "bad|x", "b|2"}));
	EXPECT_EQ(printed, "File " + path + " ; Line 2 # unterminated quote\nFile " + path +
	                       "; Line 3 # refused\n");
	EXPECT_EQ(result, -1);

	commands = Parse("a 1\nk \"never closed", &printed, &result);
	EXPECT_EQ(commands, (std::vector<std::string>{"a|1"}));
	EXPECT_EQ(printed, "File " + path + " # unterminated quote at end of file\n");
	EXPECT_EQ(result, -1);
}

// Every report names the line the command ends on, counted from 1, whatever
// ends the command and however the lines end.
TEST_F(SettingsHandlerTest, ReportsNameTheLineOfTheCommand)
{
	struct Case
	{
		const char* text;
		const char* report;
	};
	const Case cases[] = {
	    {"k \"open\nb 2\n", " ; Line 1 # unterminated quote"},
	    {"a 1\r\nb 2\r\nk 'open\r\nc 3\r\n", " ; Line 3 # unterminated quote"},
	    {"bad x\n", "; Line 1 # refused"},
	    {"a 1; bad x; b 2\n", "; Line 1 # refused"},
	    {"a 1\n\n# remark\nbad x", "; Line 4 # refused"},
	    {"a 1\r\nb 2\r\nbad x\r\n", "; Line 3 # refused"},
	    {"a 1\rbad x\r", "; Line 2 # refused"},
	    {"bad \\\nx\n", "; Line 2 # refused"},
	};
	const std::string path = test_home::Root() + "/parse";
	for (const Case& test : cases) {
		std::string printed;
		Parse(test.text, &printed);
		EXPECT_EQ(printed, "File " + path + test.report + "\n") << test.text;
	}
}

// A NUL byte in the file is damage in its own command only: the rest of the
// line and the lines after it are read as they are.
TEST_F(SettingsHandlerTest, NulByteSpoilsOnlyItsCommand)
{
	const std::string text = "a 1\nk x\0y z\nb 2\n# a remark \0 too\nc \"\0\"; d 4\ne 5\n"s;
	std::string printed;
	status_t result;
	EXPECT_EQ(Parse(text, &printed, &result),
	          (std::vector<std::string>{"a|1", "b|2", "d|4", "e|5"}));
	const std::string path = test_home::Root() + "/parse";
	EXPECT_EQ(printed,
	          "File " + path + "; Line 2 # NUL byte\nFile " + path + "; Line 5 # NUL byte\n");
	EXPECT_EQ(result, -1);

	// The same through a settings file: the values on both sides are read.
	TestSettings settings;
	test_home::WriteFile(SettingsPath(), "Flag off\nPath \"/a\0b\"\nCount 42\n"s);
	testing::internal::CaptureStdout();
	EXPECT_EQ(settings.TryReadingSettings(), -1);
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(settings.fFlag->Value());
	EXPECT_STREQ(settings.fPath->Value(), "/default");
	EXPECT_EQ(settings.fCount->Value(), 42);
}

// Whatever text a string value may hold, the file the writer writes gives it
// back: a folder path far past the old 1023-byte word, with quotes,
// backslashes and the separators in it, one of the longest text allowed, and
// one with line ends (which a file name may hold).
TEST_F(SettingsHandlerTest, LongValuesReadBackAsWritten)
{
	std::string deep;
	while (deep.size() < 5000)
		deep += "/a folder \"named\" \\ with # and ; in it";
	const std::string longest(ArgvParser::kMaxWordLength, 'p');
	const std::string lines = "/home/me/a\nname\r\nwith line ends\r";
	for (const std::string& value : {deep, longest, lines}) {
		SCOPED_TRACE(value.size());
		TestSettings settings;
		ASSERT_TRUE(settings.fPath->ValueChanged(value.c_str()));
		settings.fCount->ValueChanged(33);
		ASSERT_EQ(settings.SaveSettings(false), Y_OK);

		TestSettings reread;
		testing::internal::CaptureStdout();
		status_t result = reread.TryReadingSettings();
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
		EXPECT_EQ(result, Y_OK);
		EXPECT_EQ(reread.fPath->Value(), value);
		EXPECT_EQ(reread.fCount->Value(), 33);
	}

	// A text the reader would refuse is never taken, so never written.
	TestSettings settings;
	const std::string tooLong(ArgvParser::kMaxWordLength + 1, 'p');
	EXPECT_FALSE(settings.fPath->ValueChanged(tooLong.c_str()));
	EXPECT_STREQ(settings.fPath->Value(), "/default");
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
	EXPECT_EQ(ArgvParser::EachArgv((test_home::Root() + "/none").c_str(), &Record, &commands),
	          Y_OK);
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
		test_home::WriteFile(SettingsPath(), std::string(test.line) + "\n");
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
	test_home::WriteFile(SettingsPath(), "Count 0x10\nColor 0xc0ffffff\nFlag off\n"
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
	test_home::WriteFile(SettingsPath(),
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
	EXPECT_EQ(test_home::ReadFile(SettingsPath()),
	          "Flag off\nCount 10\nColor 0x5050505f\n"
	          "Path \"/odd \\\"name\\\" with \\\\ and # and ;\"\nMode \"icons\"\n");

	TestSettings reread;
	ASSERT_EQ(reread.TryReadingSettings(), Y_OK);
	EXPECT_FALSE(reread.fFlag->Value());
	EXPECT_EQ(reread.fColor->Value(), static_cast<int32>(0x5050505f));
	EXPECT_STREQ(reread.fPath->Value(), "/odd \"name\" with \\ and # and ;");

	// Only the values that differ from their defaults, when asked.
	ASSERT_EQ(settings.SaveSettings(true), Y_OK);
	EXPECT_EQ(test_home::ReadFile(SettingsPath()),
	          "Flag off\nColor 0x5050505f\nPath \"/odd \\\"name\\\" with \\\\ and # and ;\"\n");

	// No temporary file is left behind.
	int files = 0;
	for (auto& entry : std::filesystem::directory_iterator(test_home::Path("config") + "/Orchard"))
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
	test_home::WriteFile(SettingsPath(), "Flag off\nCount 7\n");
	// The new file cannot be made: its name is taken by a folder.
	std::filesystem::create_directories(test_home::Path("config") + "/Orchard/.TestSettings." +
	                                    std::to_string(getpid()) + ".tmp");
	TestSettings settings;
	settings.fCount->ValueChanged(8);
	EXPECT_NE(settings.SaveSettings(false), Y_OK);
	EXPECT_EQ(test_home::ReadFile(SettingsPath()), "Flag off\nCount 7\n");
}

// A save keeps the permissions of the file it replaces; a new file has the
// usual ones (0666 less the umask).
TEST_F(SettingsHandlerTest, SaveKeepsThePermissions)
{
	const mode_t umaskNow = umask(022);
	for (mode_t mode : {0600, 0640, 0604, 0664}) {
		SCOPED_TRACE(mode);
		test_home::WriteFile(SettingsPath(), "Count 7\n");
		ASSERT_EQ(chmod(SettingsPath().c_str(), mode), 0);
		TestSettings settings;
		settings.fCount->ValueChanged(8);
		ASSERT_EQ(settings.SaveSettings(false), Y_OK);
		struct stat info;
		ASSERT_EQ(stat(SettingsPath().c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 07777, mode);
		EXPECT_NE(test_home::ReadFile(SettingsPath()).find("Count 8\n"), std::string::npos);
	}

	ASSERT_EQ(unlink(SettingsPath().c_str()), 0);
	TestSettings settings;
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	struct stat info;
	ASSERT_EQ(stat(SettingsPath().c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0644u);
	umask(umaskNow);
}

// A settings file whose handler blocks halfway through its line, so that a
// child process can be caught (and killed) in the middle of a save.
class StalledSettings : public TestSettings
{
public:
	class Stall : public SettingsArgvDispatcher
	{
	public:
		Stall(int reached, int resume)
		    : SettingsArgvDispatcher("Stall"), fReached(reached), fResume(resume)
		{
		}
		const char* Handle(const char* const*) override { return nullptr; }

	protected:
		void SaveSettingValue(Settings* settings) override
		{
			settings->Write("half");
			char byte = 1;
			if (write(fReached, &byte, 1) != 1 || read(fResume, &byte, 1) < 0)
				_exit(3);
		}

	private:
		int fReached;
		int fResume;
	};

	StalledSettings(int reached, int resume) { Add(new Stall(reached, resume)); }
};

// A child that has begun a save and waits inside it; the test kills it there.
class SavingChild
{
public:
	SavingChild()
	{
		int reached[2], resume[2];
		EXPECT_EQ(pipe(reached), 0);
		EXPECT_EQ(pipe(resume), 0);
		fPid = fork();
		if (fPid == 0) {
			StalledSettings settings(reached[1], resume[0]);
			_exit(settings.SaveSettings(false) == Y_OK ? 0 : 1);
		}
		close(reached[1]);
		close(resume[0]);
		fResume = resume[1];
		char byte;
		EXPECT_EQ(read(reached[0], &byte, 1), 1); // the child is inside its save
		close(reached[0]);
	}
	~SavingChild() { Kill(); }

	pid_t Pid() const { return fPid; }
	void Kill()
	{
		if (fPid <= 0)
			return;
		kill(fPid, SIGKILL);
		int status;
		waitpid(fPid, &status, 0);
		close(fResume);
		fPid = -fPid;
	}

private:
	pid_t fPid;
	int fResume = -1;
};

TEST_F(SettingsHandlerTest, SaveRemovesTheTemporariesOfKilledSaves)
{
	test_home::WriteFile(SettingsPath(), "Count 7\n");
	const std::string folder = test_home::Path("config") + "/Orchard/";
	SavingChild child;
	ASSERT_GT(child.Pid(), 0);
	const std::string childTemporary =
	    folder + ".TestSettings." + std::to_string(child.Pid()) + ".tmp";
	ASSERT_TRUE(std::filesystem::is_regular_file(childTemporary));

	// The save of a running process keeps its file.
	TestSettings settings;
	settings.fCount->ValueChanged(8);
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_TRUE(std::filesystem::is_regular_file(childTemporary));

	// Once it is killed its file is stale; names that are not a temporary of
	// this file, and what is not a plain file, are someone else's and stay.
	child.Kill();
	const std::string dead = std::to_string(-child.Pid());
	const std::vector<std::string> others = {
	    ".OtherSettings." + dead + ".tmp", ".TestSettings." + dead + ".tmp.keep",
	    "TestSettings." + dead + ".tmp", ".TestSettings.x" + dead + ".tmp",
	    ".TestSettings.0" + dead + ".tmp"};
	for (const std::string& name : others)
		test_home::WriteFile(folder + name, "not ours");
	const std::string linked = folder + ".TestSettings.999999999.tmp";
	std::filesystem::create_directory_symlink(folder, linked);

	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_FALSE(std::filesystem::exists(childTemporary));
	for (const std::string& name : others)
		EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
	EXPECT_TRUE(std::filesystem::is_symlink(linked));
	EXPECT_EQ(test_home::ReadFile(SettingsPath()),
	          "Flag on\nCount 8\nColor 0xc000cb00\nPath \"/default\"\nMode \"icons\"\n");
}

// A rectangle value: coordinates beyond the int32 range are refused when read
// and written as the nearest int32 when the program holds them.
TEST_F(SettingsHandlerTest, RectCoordinatesStayWithinInt32)
{
	class FrameSettings : public Settings
	{
	public:
		FrameSettings()
		    : Settings("TestSettings", "Orchard"), fFrame(new FrameSetting(YRect(1, 2, 3, 4)))
		{
			Add(fFrame);
		}
		FrameSetting* fFrame;
	};

	for (const char* line : {"Frame 0 0 3000000000 10", "Frame -2147483649 0 1 1",
	                         "Frame 0 0 99999999999999999999999 1", "Frame 0 0 1"}) {
		FrameSettings settings;
		test_home::WriteFile(SettingsPath(), std::string(line) + "\n");
		testing::internal::CaptureStdout();
		EXPECT_EQ(settings.TryReadingSettings(), -1) << line;
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(settings.fFrame->fRect, YRect(1, 2, 3, 4)) << line;
	}

	FrameSettings settings;
	settings.fFrame->fRect = YRect(1e20f, -1e20f, std::nanf(""), 2147483647.0f);
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_EQ(test_home::ReadFile(SettingsPath()), "Frame 2147483647 -2147483648 0 2147483647\n");
	FrameSettings reread;
	ASSERT_EQ(reread.TryReadingSettings(), Y_OK);
	EXPECT_EQ(reread.fFrame->fRect.left, 2147483647.0f);
	EXPECT_EQ(reread.fFrame->fRect.top, -2147483648.0f);
	EXPECT_EQ(reread.fFrame->fRect.right, 0.0f);
}

TEST_F(SettingsHandlerTest, SaveMakesTheMissingFolders)
{
	std::string config = test_home::Root() + "/deeper/config";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	TestSettings settings;
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);
	EXPECT_TRUE(std::filesystem::is_regular_file(config + "/Orchard/TestSettings"));
}
