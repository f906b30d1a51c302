// The shared file services on real folders of a temporary home: which folders
// the platform names, the warning before a folder the system needs is
// changed, and the reading of byte-order twins.
#include "fileops/FSUtils.h"

#include "TemporaryHome.h"

#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/ByteOrder.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace YPrivate;

namespace {

// Runs the shared file services on folders of the test home: matching entries to platform folders,
// wording the warnings, confirming a change from a remembered state, and choosing between
// attribute twins. FolderOf turns a platform constant into the path that the tests build on, and
// SwapInt32 is the callback handed to ReadAttr for the foreign twin. The tests create the folders
// they need first, since an entry that does not exist is skipped or matches nothing.
std::string FolderOf(directory_which which)
{
	YPath path;
	EXPECT_EQ(find_directory(which, &path), Y_OK);
	return path.Path();
}

// Swaps four bytes in place. Two swaps cancel out: 0x01020304 becomes 0x04030201 and then
// 0x01020304 again, which is how the foreign twin yields the native value.
void SwapInt32(void* data)
{
	int32* value = static_cast<int32*>(data);
	*value = swap_int32(*value);
}

TEST(FSUtilsTest, DirectoryMatchesAndContains)
{
	const std::string home = test_home::Root();
	const std::string settings = FolderOf(Y_USER_SETTINGS_DIRECTORY);
	std::filesystem::create_directories(settings + "/opal_mime/text");
	// The temporary stream closes at the end of this statement, so the file is on disk before an
	// entry is made for it.
	std::ofstream(home + "/file.txt") << "x";

	YEntry homeEntry(home.c_str());
	YEntry file((home + "/file.txt").c_str());
	YEntry mime((settings + "/opal_mime").c_str());
	YEntry mimeType((settings + "/opal_mime/text").c_str());
	EXPECT_TRUE(DirectoryMatches(&homeEntry, Y_USER_DIRECTORY));
	EXPECT_FALSE(DirectoryMatches(&file, Y_USER_DIRECTORY));
	EXPECT_TRUE(DirectoryMatchesOrContains(&file, Y_USER_DIRECTORY));
	EXPECT_TRUE(DirectoryMatchesOrContains(&homeEntry, Y_USER_DIRECTORY));
	// Containment runs one way: the home folder is neither the settings folder nor inside it.
	EXPECT_FALSE(DirectoryMatchesOrContains(&homeEntry, Y_USER_SETTINGS_DIRECTORY));
	EXPECT_TRUE(DirectoryMatches(&mime, "opal_mime", Y_USER_SETTINGS_DIRECTORY));
	// With a name given, the match is for that subfolder itself. The text folder lies one level
	// below opal_mime, so it passes just the containing test on the next line.
	EXPECT_FALSE(DirectoryMatches(&mimeType, "opal_mime", Y_USER_SETTINGS_DIRECTORY));
	EXPECT_TRUE(DirectoryMatchesOrContains(&mimeType, "opal_mime", Y_USER_SETTINGS_DIRECTORY));
	// A folder that does not exist matches nothing.
	EXPECT_FALSE(DirectoryMatchesOrContains(&file, "absent", Y_USER_DIRECTORY));
	// A null entry is accepted and answers false.
	EXPECT_FALSE(DirectoryMatches(nullptr, Y_USER_DIRECTORY));
}

TEST(FSUtilsTest, WarningsBeforeChangingAFolderTheSystemNeeds)
{
	const std::string home = test_home::Root();
	const std::string config = FolderOf(Y_USER_CONFIG_DIRECTORY);
	const std::string settings = FolderOf(Y_USER_SETTINGS_DIRECTORY);
	// These have to be made up front: the loop below skips a path that does not exist, and its
	// case would go unchecked.
	for (const std::string& folder :
	     {config + "/share", settings + "/opal_mime/text", settings + "/Orchard", home + "/docs"})
		std::filesystem::create_directories(folder);

	// The texts are compared whole, including the verb, which comes from the "rename" passed to
	// the call. This one names the Shift key, in step with its requireOverride of true.
	const char* opal =
	    "If you rename the opal folder, you won't be able to boot Opal! Are you sure you want to "
	    "do this? To rename the folder anyway, hold down the Shift key and click \"Do it\".";
	const char* homeText = "If you rename the home folder, Opal may not behave properly! Are you "
	                       "sure you want to do this? To rename the home anyway, click \"Do it\".";
	const char* mime = "If you rename the mime settings, Opal may not behave properly! Are you "
	                   "sure you want to do this? To rename the mime settings anyway, click "
	                   "\"Do it\".";
	const char* configText = "If you rename the config folder, Opal may not behave properly! "
	                         "Are you sure you want to do this? To rename the config folder "
	                         "anyway, click \"Do it\".";
	const char* settingsText = "If you rename the settings folder, Opal may not behave "
	                           "properly! Are you sure you want to do this? To rename the "
	                           "settings folder anyway, click \"Do it\".";
	// The paths nest, so the cases also fix which text applies. The config and settings folders
	// warn for themselves but not for share or Orchard inside them, while the mime text covers
	// opal_mime and the text folder below it.
	struct Case
	{
		std::string path;
		const char* warning; // null: none
		bool requireOverride;
	} cases[] = {
	    {FolderOf(Y_OS_DIRECTORY), opal, true},
	    {home, homeText, false},
	    {home + "/docs", nullptr, false},
	    {config, configText, false},
	    {config + "/share", nullptr, false},
	    {settings, settingsText, false},
	    {settings + "/opal_mime", mime, false},
	    {settings + "/opal_mime/text", mime, false},
	    {settings + "/Orchard", nullptr, false},
	    // The common settings folder lies outside the OS and home folders.
	    {FolderOf(Y_COMMON_SETTINGS_DIRECTORY), settingsText, false},
	    {"/proc", nullptr, false},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.path);
		if (!std::filesystem::exists(test.path))
			continue;
		YEntry entry(test.path.c_str());
		YString warning;
		// Starts as the opposite of the expected value, so the check passes only if the call
		// really writes it: for the OS folder it goes in false and has to come out true.
		bool requireOverride = !test.requireOverride;
		EXPECT_EQ(WellKnownDirectoryWarning(&entry, "rename", &warning, &requireOverride),
		          test.warning != nullptr);
		// Without a warning, neither output is checked.
		if (test.warning != nullptr) {
			EXPECT_STREQ(warning.String(), test.warning);
			EXPECT_EQ(requireOverride, test.requireOverride);
		}
	}

	// The system folder and what it holds need Shift, when it is there.
	YPath system;
	ASSERT_EQ(find_directory(Y_SYSTEM_DIRECTORY, &system), Y_OK);
	// Finding the path does not mean that the folder is there, so this part depends on the
	// machine.
	if (std::filesystem::is_directory(system.Path())) {
		YEntry entry(system.Path());
		bool requireOverride = false;
		// The text pointer may be null when just the answer and the Shift flag are wanted.
		EXPECT_TRUE(WellKnownDirectoryWarning(&entry, "move", nullptr, &requireOverride));
		EXPECT_TRUE(requireOverride);
	}
}

TEST(FSUtilsTest, ConfirmationRemembersWhatTheUserSaid)
{
	const std::string home = test_home::Root();
	std::filesystem::create_directories(home + "/docs");
	YEntry docs((home + "/docs").c_str());
	YEntry homeEntry(home.c_str());
	YEntry opal(FolderOf(Y_OS_DIRECTORY).c_str());

	// No warning: the change goes on, whatever the flags.
	EXPECT_TRUE(ConfirmChangeIfWellKnownDirectory(&docs, "rename"));
	// The third argument is the don't-ask flag; it makes no difference where there is nothing to
	// warn about.
	EXPECT_TRUE(ConfirmChangeIfWellKnownDirectory(&docs, "rename", true));

	// A warning with the don't-ask flag refuses without asking.
	int32 state = kNotConfirmed;
	EXPECT_FALSE(ConfirmChangeIfWellKnownDirectory(&homeEntry, "rename", true, &state));
	// A refusal given without asking is not recorded as an answer, so the state stays unconfirmed.
	EXPECT_EQ(state, kNotConfirmed);

	// Agreed to the plain warnings: the home folder passes, the OS folder not.
	state = kConfirmedHomeOnly;
	EXPECT_TRUE(ConfirmChangeIfWellKnownDirectory(&homeEntry, "rename", false, &state));
	EXPECT_EQ(state, kConfirmedHomeOnly);
	// The OS folder needs the Shift override, which this state does not include. With the
	// don't-ask flag set the call answers false.
	EXPECT_FALSE(ConfirmChangeIfWellKnownDirectory(&opal, "rename", true, &state));

	// Agreed with Shift held: everything passes.
	state = kConfirmedAll;
	// The remembered agreement outweighs the don't-ask flag, which by itself would refuse.
	EXPECT_TRUE(ConfirmChangeIfWellKnownDirectory(&opal, "rename", true, &state));
	EXPECT_TRUE(ConfirmChangeIfWellKnownDirectory(&homeEntry, "rename", true, &state));
}

TEST(FSUtilsTest, TwinsAreReadNativeFirstThenSwapped)
{
	const std::string path = test_home::FreshFolder("twins");
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);
	const char* native = "_orc/count_le";
	const char* foreign = "_orc/count";
	// Four different bytes, so a missing or doubled swap gives another number.
	const int32 value = 0x01020304;
	const int32 swapped = swap_int32(value);
	const int16 shortValue = 7;
	const int64 longValue = 0x0102030405060708LL;

	// Each twin absent (0), of the record's 4 bytes, shorter or longer (the
	// record and more): only the record's own size is taken.
	struct Case
	{
		uint32 nativeSize;
		uint32 foreignSize;
		// Makes ReadAttr pass over the native twin even when it is sound: with 4, 8 and true the
		// good native record is ignored, the foreign one has the wrong size, and the read fails.
		bool skipNative;
		int32 answer;
	} cases[] = {
	    {4, 4, false, kReadAttrNativeOK},  {2, 4, false, kReadAttrForeignOK},
	    {8, 4, false, kReadAttrForeignOK}, {0, 4, false, kReadAttrForeignOK},
	    {4, 4, true, kReadAttrForeignOK},  {2, 0, false, kReadAttrFailed},
	    {8, 8, false, kReadAttrFailed},    {4, 8, true, kReadAttrFailed},
	    {0, 0, false, kReadAttrFailed},
	};
	// Traced for 2, 4, false: the native twin is too short and is passed over; the foreign one
	// holds 0x04030201, which the callback turns into 0x01020304, and the answer is
	// kReadAttrForeignOK.
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message()
		             << test.nativeSize << " " << test.foreignSize << " " << test.skipNative);
		// Clears what the previous case wrote, or a size of 0 would not mean absent. The results
		// are ignored because a twin may not be there.
		node.RemoveAttr(native);
		node.RemoveAttr(foreign);
		// A size of 0 also picks the long value here, but the check below keeps it from being
		// written.
		const void* nativeBytes = test.nativeSize == 4   ? static_cast<const void*>(&value)
		                          : test.nativeSize == 2 ? static_cast<const void*>(&shortValue)
		                                                 : static_cast<const void*>(&longValue);
		if (test.nativeSize != 0) {
			ASSERT_EQ(node.WriteAttr(native, Y_RAW_TYPE, 0, nativeBytes, test.nativeSize),
			          ssize_t(test.nativeSize));
		}
		const void* foreignBytes = test.foreignSize == 4 ? static_cast<const void*>(&swapped)
		                                                 : static_cast<const void*>(&longValue);
		if (test.foreignSize != 0) {
			ASSERT_EQ(node.WriteAttr(foreign, Y_RAW_TYPE, 0, foreignBytes, test.foreignSize),
			          ssize_t(test.foreignSize));
		}

		// Zero differs from the expected value, so an untouched buffer cannot pass for a
		// successful read.
		int32 read = 0;
		EXPECT_EQ(ReadAttr(node, native, foreign, Y_RAW_TYPE, 0, &read, sizeof(read), SwapInt32,
		                   test.skipNative),
		          test.answer);
		if (test.answer != kReadAttrFailed) {
			EXPECT_EQ(read, value);
		}

		uint32 type = 0;
		uint32 size = 0;
		// GetAttrInfo goes by presence and not by size. For 2 and 4 it reports the native twin
		// with size 2, although ReadAttr took the foreign one; it has no skip flag either, so the
		// skipNative cases report the native twin too.
		int32 expectedInfo = test.nativeSize != 0    ? kReadAttrNativeOK
		                     : test.foreignSize != 0 ? kReadAttrForeignOK
		                                             : kReadAttrFailed;
		EXPECT_EQ(GetAttrInfo(node, native, foreign, &type, &size), expectedInfo);
		if (expectedInfo != kReadAttrFailed) {
			EXPECT_EQ(type, Y_RAW_TYPE);
			EXPECT_EQ(size, test.nativeSize != 0 ? test.nativeSize : test.foreignSize);
		}
	}
}

} // namespace
