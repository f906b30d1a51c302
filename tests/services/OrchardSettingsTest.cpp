/*
 * Checks a process-wide settings store against a settings file written into a temporary home
 * before the tests run. OrchardSettings objects are handles onto the shared gOrchardState: a value
 * set through one is seen by the others, in later tests too. Tests that change a value therefore
 * put it back, and the save test relies on this when it compares whole lines. The tests follow the
 * store from its first load through reading, setting and saving to a second load, and end with
 * reads racing a writer.
 */
#include "services/OrchardSettings.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

// The store loads once per process, from whatever home the first OrchardSettings
// finds; every test of this program shares this one, made before any test runs.
// Line 5 names a key this version does not know (a newer version's, say).
class SettingsHome : public testing::Environment
{
public:
	// Runs before the first test, so the file is in place when the first OrchardSettings triggers
	// the load. The free space colour has a zero alpha on purpose: reading it must fill one in,
	// saving it must not.
	void SetUp() override
	{
		test_home::WriteFile(SettingsPath(), "ShowDisksIcon on\n"
		                                     "MountVolumesOntoDesktop off\n"
		                                     "MountSharedVolumesOntoDesktop on\n"
		                                     "IntegrateNonBootOpalDesktops off\n"
		                                     "ShowOrchardTips on\n"
		                                     "ShowNavigator off\n"
		                                     "FreeSpaceColor 0x0000ff00\n"
		                                     "HelmModel 3\n");
	}
	static std::string SettingsPath() { return test_home::Path("config/Orchard/OrchardSettings"); }
};

// Registered during static initialization, ahead of the test run; the framework takes ownership
// and deletes the environment.
testing::Environment* const sHome = testing::AddGlobalTestEnvironment(new SettingsHome);

bool SameColor(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

rgb_color Color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	rgb_color color;
	color.red = red;
	color.green = green;
	color.blue = blue;
	color.alpha = alpha;
	return color;
}

// Listed in the order the store saves them. The save test uses the position as the line number, so
// a new setting must be inserted at its place here, and the fixed indexes in that test moved
// along.
const char* const kKeys[] = {"ShowDisksIcon",
                             "MountVolumesOntoDesktop",
                             "MountSharedVolumesOntoDesktop",
                             "IntegrateNonBootOpalDesktops",
                             "IntegrateAllNonBootDesktops",
                             "DesktopFilePanelRoot",
                             "ShowFullPathInTitleBar",
                             "ShowSelectionWhenInactive",
                             "TransparentSelection",
                             "SortFolderNamesFirst",
                             "SingleWindowBrowse",
                             "ShowNavigator",
                             "RecentApplications",
                             "RecentDocuments",
                             "RecentFolders",
                             "TimeFormatSeparator",
                             "DateOrderFormat",
                             "24HrClock",
                             "ShowVolumeSpaceBar",
                             "UsedSpaceColor",
                             "FreeSpaceColor",
                             "WarningSpaceColor",
                             "DontMoveFilesToTrash",
                             "AskBeforeDeleteFile",
                             "TransparentSelectionColor",
                             "ShowHomeButton",
                             "HomeButtonDirectory",
                             "HelmButtons",
                             "HelmModel",
                             "HelmShowGoButton",
                             "HelmShowHistoryButton",
                             "HelmShowLogoButton"};

} // namespace

// The race for the first load exists only while no OrchardSettings has been made in this process,
// so this test stands first.
TEST(OrchardSettingsTest, FirstLoadHappensOnceWhateverThreadComesFirst)
{
	std::vector<std::thread> threads;
	std::atomic<int> sawFileValue{0};
	for (int thread = 0; thread < 8; thread++) {
		threads.emplace_back([&] {
			OrchardSettings settings;
			if (settings.ShowDisksIcon())
				sawFileValue++;
		});
	}
	// Joining makes the count final and keeps the captured locals alive until the threads are
	// done.
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(sawFileValue, 8);
	EXPECT_TRUE(gOrchardState.IsLoaded());
	// The 32 values, each once.
	for (const char* key : kKeys)
		EXPECT_NE(gOrchardState.Find(key), nullptr) << key;
}

TEST(OrchardSettingsTest, FileValuesAroundAnUnknownKeyAndDefaults)
{
	OrchardSettings settings;
	// Before the unknown key in line 5.
	EXPECT_TRUE(settings.ShowDisksIcon());
	EXPECT_FALSE(settings.MountVolumesOntoDesktop());
	EXPECT_TRUE(settings.MountSharedVolumesOntoDesktop());
	EXPECT_FALSE(settings.IntegrateNonBootOpalDesktops());
	// After it: still read.
	EXPECT_FALSE(settings.ShowNavigator());
	EXPECT_EQ(settings.HelmModel(), 3);
	// The file's 0x0000ff00 reads as alpha 0, red 0, green 255, blue 0; the getter returns 192 for
	// the zero alpha.
	EXPECT_TRUE(SameColor(settings.FreeSpaceColor(), Color(0, 255, 0, 192)));

	// Not in the file: the defaults.
	int32 applications = 0, documents = 0, folders = 0;
	settings.RecentCounts(&applications, &documents, &folders);
	EXPECT_EQ(applications, 10);
	EXPECT_EQ(documents, 10);
	EXPECT_EQ(folders, 10);
	// A value no default has, so the check shows that the call wrote it; null outputs are skipped.
	documents = -1;
	settings.RecentCounts(nullptr, &documents, nullptr);
	EXPECT_EQ(documents, 10);
	EXPECT_EQ(settings.HelmButtons(), "01,02,03,00,07,08,09,00,04,05,06");
	EXPECT_EQ(settings.HomeButtonDirectory(), test_home::Root().c_str());
	EXPECT_EQ(settings.TimeFormatSeparator(), kSlashSeparator);
	EXPECT_EQ(settings.DateOrderFormat(), kMDYFormat);
	EXPECT_FALSE(settings.ClockIs24Hr());
	EXPECT_TRUE(settings.AskBeforeDeleteFile());
	EXPECT_TRUE(settings.SortFolderNamesFirst());
	EXPECT_FALSE(settings.IntegrateAllNonBootDesktops());
	EXPECT_TRUE(SameColor(settings.UsedSpaceColor(), Color(0, 203, 0, 192)));
	EXPECT_TRUE(SameColor(settings.WarningSpaceColor(), Color(203, 0, 0, 192)));
	EXPECT_TRUE(SameColor(settings.TransparentSelectionColor(), Color(80, 80, 95, 80)));
}

TEST(OrchardSettingsTest, ColourSettersFillInAMissingAlpha)
{
	OrchardSettings settings;
	// Kept for restoring at the end, since the store is shared.
	rgb_color used = settings.UsedSpaceColor();
	rgb_color selection = settings.TransparentSelectionColor();

	// A zero alpha counts as missing: it becomes 192 for a space colour and 90 for the selection
	// colour, while a nonzero one such as 7 is kept.
	settings.SetUsedSpaceColor(Color(1, 2, 3, 0));
	EXPECT_TRUE(SameColor(settings.UsedSpaceColor(), Color(1, 2, 3, 192)));
	settings.SetTransparentSelectionColor(Color(4, 5, 6, 0));
	EXPECT_TRUE(SameColor(settings.TransparentSelectionColor(), Color(4, 5, 6, 90)));
	settings.SetTransparentSelectionColor(Color(4, 5, 6, 7));
	EXPECT_TRUE(SameColor(settings.TransparentSelectionColor(), Color(4, 5, 6, 7)));

	// Both saved colours carry a nonzero alpha, 192 and 80, so the setters store them unchanged.
	settings.SetUsedSpaceColor(used);
	settings.SetTransparentSelectionColor(selection);
}

TEST(OrchardSettingsTest, SaveWritesEveryKeyInOrderAndDropsTheUnknownLine)
{
	OrchardSettings settings;
	ASSERT_EQ(settings.SaveSettings(false), Y_OK);

	std::istringstream file(test_home::ReadFile(SettingsHome::SettingsPath()));
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	// The file had 8 lines and now has 32, defaults included. Stopping here on a mismatch keeps
	// the indexes below in range.
	ASSERT_EQ(lines.size(), std::size(kKeys));
	// Searching backwards from position 0 tests for a prefix. The added space keeps
	// TransparentSelection from matching the TransparentSelectionColor line.
	for (size_t index = 0; index < lines.size(); index++)
		EXPECT_EQ(lines[index].rfind(std::string(kKeys[index]) + " ", 0), 0u) << lines[index];

	// The colours keep their 32 bits: no sign extension, no lost keys after them.
	EXPECT_EQ(lines[19], "UsedSpaceColor 0xc000cb00");
	// Still alpha 0, as in the file: the 192 is supplied on reading and never stored.
	EXPECT_EQ(lines[20], "FreeSpaceColor 0x0000ff00");
	EXPECT_EQ(lines[21], "WarningSpaceColor 0xc0cb0000");
	EXPECT_EQ(lines[24], "TransparentSelectionColor 0x5050505f");
	EXPECT_EQ(lines[0], "ShowDisksIcon on");
	EXPECT_EQ(lines[27], "HelmButtons \"01,02,03,00,07,08,09,00,04,05,06\"");

	// What was saved reads back into a fresh store as it was.
	TOrchardState reread;
	// A separate state object is needed because the global one has already loaded and would not
	// read the file again.
	reread.LoadSettingsIfNeeded();
	for (const char* key : {"UsedSpaceColor", "FreeSpaceColor", "WarningSpaceColor",
	                        "TransparentSelectionColor", "HelmModel"}) {
		// The cast holds for these keys because they are numeric settings; a string setting such
		// as HelmButtons must not be added to the list.
		auto* saved = static_cast<ScalarValueSetting*>(gOrchardState.Find(key));
		auto* read = static_cast<ScalarValueSetting*>(reread.Find(key));
		EXPECT_EQ(read->Value(), saved->Value()) << key;
	}
}

TEST(OrchardSettingsTest, StringsReadWhileAnotherThreadSetsThem)
{
	OrchardSettings settings;
	// Needed twice: reads made before the writer's first round still see it, and it is restored at
	// the end.
	YString original = settings.HomeButtonDirectory();
	std::atomic<bool> stop{false};
	std::thread writer([&] {
		OrchardSettings writerSettings;
		// Alternates a short and a long path so that the length changes from round to round, which
		// would expose a read that mixes two values.
		for (int round = 0; !stop; round++)
			writerSettings.SetHomeButtonDirectory(
			    round % 2 == 0 ? "/short" : "/a/much/longer/folder/name/than/before");
	});
	int32 valid = 0;
	for (int read = 0; read < 20000; read++) {
		YString value = settings.HomeButtonDirectory();
		// Adds 1 for a value that was set as a whole and 0 for anything else, so one torn read
		// leaves the total below 20000.
		valid += value == "/short" || value == "/a/much/longer/folder/name/than/before" ||
		         value == original;
	}
	// Must come before the join, since the writer loops until it sees the flag.
	stop = true;
	writer.join();
	EXPECT_EQ(valid, 20000);
	// Restored after the join, so the writer cannot overwrite it.
	settings.SetHomeButtonDirectory(original.String());
}
