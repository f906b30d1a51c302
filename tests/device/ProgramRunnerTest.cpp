/*
 * Runs real system programs through run_program and checks exit code, captured output, environment
 * and time limit, then checks how a udev record is read and unescaped. Programs are first looked
 * up with find_system_program, because run_program refuses a bare name. The udev part needs no
 * device: it writes a record into a scratch folder.
 */
#include "device/ProgramRunner.h"
#include "device/BlockDevices.h"

#include "DeviceTestSupport.h"

#include "kernel/OS.h"

#include <gtest/gtest.h>
#include <stdlib.h>

using namespace YPrivate::DeviceMap;

namespace {

TEST(ProgramRunnerTest, ExitCodesAndOutput)
{
	std::string echo = find_system_program("echo");
	std::string falseProgram = find_system_program("false");
	ASSERT_FALSE(echo.empty());
	ASSERT_FALSE(falseProgram.empty());

	ProgramResult result;
	// Arguments are passed as they are: nothing is read by a shell.
	ASSERT_EQ(run_program({echo, "a b", "$HOME;", "`x`"}, 10000000, &result), Y_OK);
	EXPECT_EQ(result.exitCode, 0);
	EXPECT_EQ(result.output, "a b $HOME; `x`\n");

	ASSERT_EQ(run_program({falseProgram}, 10000000, &result), Y_OK);
	EXPECT_EQ(result.exitCode, 1);
}

TEST(ProgramRunnerTest, TheChildSpeaksTheCLocale)
{
	std::string env = find_system_program("env");
	ASSERT_FALSE(env.empty());
	setenv("LANG", "de_DE.UTF-8", 1);
	ProgramResult result;
	ASSERT_EQ(run_program({env}, 10000000, &result), Y_OK);
	unsetenv("LANG");
	// LC_ALL outranks the other locale variables, and the LANG set above in the parent must not
	// reach the child.
	EXPECT_NE(result.output.find("LC_ALL=C\n"), std::string::npos);
	EXPECT_EQ(result.output.find("LANG="), std::string::npos);
}

TEST(ProgramRunnerTest, RefusalsAndTimeOuts)
{
	ProgramResult result;
	EXPECT_EQ(run_program({}, 1000000, &result), Y_BAD_VALUE);
	EXPECT_EQ(run_program({"echo", "relative"}, 1000000, &result), Y_BAD_VALUE);
	EXPECT_NE(run_program({"/nonexistent/program"}, 1000000, &result), Y_OK);
	// A name with a path in it is refused like an unknown one, with an empty string.
	EXPECT_EQ(find_system_program("../bin/echo"), "");
	EXPECT_EQ(find_system_program("no-such-program-here"), "");

	std::string sleep = find_system_program("sleep");
	ASSERT_FALSE(sleep.empty());
	bigtime_t start = system_time();
	// The limit is 0.2 seconds, given in microseconds, for a program that would sleep for 60.
	EXPECT_EQ(run_program({sleep, "60"}, 200000, &result), Y_TIMED_OUT);
	EXPECT_LT(system_time() - start, 30000000); // killed, not waited for
}

TEST(UdevRecordTest, PropertiesAndEscapedText)
{
	DeviceTest::ScratchFolder folder;
	std::string record = folder.File("b8:17");
	std::string text = "S:disk/by-label/My\\x20Stick\n"
	                   "E:ID_FS_TYPE=vfat\n"
	                   "E:ID_FS_LABEL_ENC=My\\x20Stick\\x2f1\n"
	                   "E:ID_PART_ENTRY_TYPE=0x0c\n"
	                   "E:=nameless\n"
	                   "E:NOVALUE\n"
	                   "G:systemd\n";
	DeviceTest::make_image(record, 0);
	DeviceTest::write_bytes(record, 0, text.data(), text.size());

	std::map<std::string, std::string> properties = read_udev_properties(record);
	// Three of the seven lines count: an E: line needs a name and an equals sign. The size is
	// checked before the lookups below, as operator[] adds a missing key.
	EXPECT_EQ(properties.size(), 3u);
	EXPECT_EQ(properties["ID_FS_TYPE"], "vfat");
	EXPECT_EQ(decode_udev_text(properties["ID_FS_LABEL_ENC"]), "My Stick/1");
	EXPECT_EQ(decode_udev_text("a\\x2"), "a\\x2"); // cut short: left as it is
	EXPECT_TRUE(read_udev_properties(folder.File("missing")).empty());
}

} // namespace
