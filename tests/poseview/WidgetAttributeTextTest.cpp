// Column texts of real files and attributes in a temporary home, measured
// with the pose views' font on the offscreen display: every kind at a wide
// and a narrow width, the six date and time forms under the user's
// settings, and the signs by which poses sort, missing values included.
#include "poseview/WidgetAttributeText.h"

#include "PoseViewTestSupport.h"
#include "poseview/ViewState.h"
#include "TemporaryHome.h"

#include "services/OrchardSettings.h"

#include "storage/AppFileInfo.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace YPrivate;
using namespace poseview_test;

namespace {


// 2024-03-01 14:30:45 local time, and a date past what 32-bit seconds hold.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
	// struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. With
	// tm_isdst at -1, mktime finds out for itself whether daylight saving applies on that date.
	struct tm when = {};
	when.tm_year = year - 1900;
	when.tm_mon = month - 1;
	when.tm_mday = day;
	when.tm_hour = hour;
	when.tm_min = minute;
	when.tm_sec = second;
	when.tm_isdst = -1;
	return mktime(&when);
}

std::string Format(const char* format, time_t seconds)
{
	// Expected texts are built in the same local time zone in which LocalTime builds its dates, so
	// the tests hold in whatever zone they run.
	struct tm local;
	localtime_r(&seconds, &local);
	char text[256];
	strftime(text, sizeof(text), format, &local);
	return text;
}

void SetModified(const std::string& path, time_t seconds)
{
	// The first entry is the access time and the second the modification time. The nanoseconds are
	// 0, so two files given the same second compare as equal. A link would get the time itself,
	// not its target.
	struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

template <typename T>
void WriteAttr(const std::string& path, const char* name, uint32 type, T value)
{
	// The value is stored with the size of T, whatever type code it is given. This lets a test put
	// int16(-2), two bytes, under Y_INT32_TYPE. A failed ASSERT leaves just this helper, and the
	// test goes on.
	YNode node(path.c_str());
	ASSERT_EQ(node.WriteAttr(name, type, 0, &value, sizeof(value)), ssize_t(sizeof(value)));
}

void WriteBytes(const std::string& path, const char* name, uint32 type, const std::string& bytes)
{
	// Nothing is added to the bytes. Callers that want a terminated string append the NUL
	// themselves, and that byte counts in the stored size.
	YNode node(path.c_str());
	ASSERT_EQ(node.WriteAttr(name, type, 0, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

std::string Truncated(const std::string& text, uint32 mode, float width)
{
	// Expected cuts come from the pose views' own font and truncation, so the comparisons test
	// which text, mode and width the column chose, not how a string is shortened.
	YString result(text.c_str());
	YPoseView::CurrentFont().TruncateString(&result, mode, width);
	return result.String();
}

class ColumnTextTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		// The setting is static and outlives a test. The sort test switches it on for one case and
		// could stop there on a failed ASSERT, so each test starts with it off.
		NameAttributeText::SetSortFolderNamesFirst(false);
	}
	void TearDown() override
	{
		// The date test changes these settings. The other tests expect slashes, month before day
		// and a 12-hour clock, so these are put back here, where gtest runs it even after a failed
		// assertion.
		OrchardSettings settings;
		settings.SetTimeFormatSeparator(kSlashSeparator);
		settings.SetDateOrderFormat(kMDYFormat);
		settings.SetClockTo24Hr(false);
	}

	std::string File(const std::string& name, const std::string& contents = "")
	{
		std::string path = fFolder + "/" + name;
		WriteFile(path, contents);
		return path;
	}

	// The text a Model of the path shows in a column of that width.
	std::string TextOf(const std::string& path, const char* attrName, uint32 type, float width,
	                   bool traverse = false)
	{
		// Runs the whole path of a column: a Model of the entry, a YColumn of the given width, the
		// text object NewWidgetText picks for them, and its fitted string. ASSERT cannot be used
		// in a function that returns a value, hence the EXPECT followed by an empty result.
		std::unique_ptr<Model> model(ModelOf(path, traverse));
		EXPECT_NE(model, nullptr) << path;
		if (model == nullptr)
			return std::string();
		YColumn column("", 40, width, 0, attrName, type, false, false);
		std::unique_ptr<WidgetAttributeText> text(
		    WidgetAttributeText::NewWidgetText(model.get(), &column, nullptr));
		std::string fitted = text->FittingText(nullptr);
		// Each call also checks that the reported width stays within the column, so every caller
		// tests this without saying so.
		EXPECT_LE(text->CurrentWidth(), width) << fitted;
		return fitted;
	}

	std::string fFolder;
};

} // namespace

TEST_F(ColumnTextTest, EveryKindAtAWideAndANarrowWidth)
{
	const time_t march = LocalTime(2024, 3, 1, 14, 30, 45);
	// Signed 32-bit seconds end in January 2038, so this date shows whether a time is narrowed
	// anywhere on its way to the text.
	const time_t future = LocalTime(2040, 7, 4, 9, 5, 0);
	const char* const wideDate = "%A, %B %d %Y, %I:%M:%S %p";
	const char* const shortDate = "%m/%d/%y, %I:%M %p";

	std::string folder = fFolder + "/Projects";
	std::filesystem::create_directories(folder);
	chmod(folder.c_str(), 0700);
	SetModified(folder, future);
	// The contents are written before the time is set, since writing would move the modification
	// time to now. The 1536 bytes are 1.5 KB, which the shortest form rounds up to 2KB.
	std::string plain = File("Quarterly report for the board.txt", std::string(1536, 'x'));
	chmod(plain.c_str(), 0754);
	SetModified(plain, march);
	std::string setUser = File("tool");
	// The mode has the set-user bit, but the column is expected to show a plain x for the owner.
	chmod(setUser.c_str(), 04755);
	std::string link = fFolder + "/shortcut";
	std::filesystem::create_symlink(plain, link);

	std::string kinds = File("notes.txt", "plain words\n");
	{
		YNode node(kinds.c_str());
		YNodeInfo(&node).SetType("text/plain");
	}
	// The expected kind is asked of the MIME database, so the test does not depend on how that
	// database words it.
	char description[Y_MIME_TYPE_LENGTH] = "";
	ASSERT_EQ(YMimeType("text/plain").GetShortDescription(description), Y_OK);
	std::string undescribed = File("undescribed");
	{
		YNode node(undescribed.c_str());
		// This type is given no description here, and the column is expected to fall back to the
		// type string itself.
		YNodeInfo(&node).SetType("application/x-orchard-undescribed");
	}

	std::string trashed = File("restorable.txt");
	WriteBytes(trashed, kAttrOriginalPath, Y_STRING_TYPE,
	           std::string("/home/someone/Documents/old name.txt") + '\0');
	std::string versioned = File("application");
	{
		// The braces end the life of the file object before a Model opens the same path. The
		// numbers say 1.2 and short_info says "1.2 beta", and it is the latter that the column
		// must show.
		YFile file(versioned.c_str(), Y_READ_WRITE);
		version_info info = {};
		info.major = 1;
		info.middle = 2;
		strcpy(info.short_info, "1.2 beta");
		ASSERT_EQ(YAppFileInfo(&file).SetVersionInfo(&info, Y_APP_VERSION_KIND), Y_OK);
	}

	// The creation time is the file system's own (its birth time, else the
	// change time), as the stat record gives it.
	time_t created = 0;
	{
		// A test cannot set the creation time, so the expected value is read from the Model's own
		// stat record. The created case therefore checks the formatting of that time, not where it
		// came from.
		std::unique_ptr<Model> model(ModelOf(plain));
		ASSERT_NE(model, nullptr);
		created = model->StatBuf()->st_crtime;
	}

	// The files were just made by this process, so its own user and group are the expected owner
	// and group. Both lookups return storage that later calls may overwrite; the names are copied
	// into the std::string members of the cases below.
	struct passwd* owner = getpwuid(getuid());
	struct group* group = getgrgid(getgid());
	ASSERT_NE(owner, nullptr);
	ASSERT_NE(group, nullptr);

	struct Case
	{
		const char* what;
		std::string path;
		const char* attrName;
		uint32 type;
		std::string wide;
		// The narrow column is as wide as this text, which then shows; with
		// none it is half the wide text, which shows cut as `cut` says.
		std::string narrow;
		// Just the name is cut at its end; the other texts without a shorter form lose their
		// middle.
		uint32 cut = Y_TRUNCATE_MIDDLE;
	};
	const Case cases[] = {
	    {"name", plain, kAttrStatName, Y_STRING_TYPE, "Quarterly report for the board.txt", "",
	     Y_TRUNCATE_END},
	    {"size", plain, kAttrStatSize, Y_OFF_T_TYPE, "1.5 KB", "2KB"},
	    {"size of a folder", folder, kAttrStatSize, Y_OFF_T_TYPE, "-", "-"},
	    {"size of a link", link, kAttrStatSize, Y_OFF_T_TYPE, "-", "-"},
	    {"modified", plain, kAttrStatModified, Y_TIME_TYPE, Format(wideDate, march),
	     Format(shortDate, march)},
	    {"created", plain, kAttrStatCreated, Y_TIME_TYPE, Format(wideDate, created),
	     Format(shortDate, created)},
	    {"modified after 2038", folder, kAttrStatModified, Y_TIME_TYPE, Format(wideDate, future),
	     Format(shortDate, future)},
	    {"kind", kinds, kAttrMIMEType, Y_MIME_STRING_TYPE, description, "", Y_TRUNCATE_MIDDLE},
	    {"kind without a description", undescribed, kAttrMIMEType, Y_MIME_STRING_TYPE,
	     "application/x-orchard-undescribed", "", Y_TRUNCATE_MIDDLE},
	    {"permissions", plain, kAttrStatMode, Y_STRING_TYPE, "-rwxr-xr--", "", Y_TRUNCATE_MIDDLE},
	    {"permissions of a folder", folder, kAttrStatMode, Y_STRING_TYPE, "drwx------", "",
	     Y_TRUNCATE_MIDDLE},
	    {"permissions of a link", link, kAttrStatMode, Y_STRING_TYPE, "lrwxrwxrwx", "",
	     Y_TRUNCATE_MIDDLE},
	    {"set-user bit not shown", setUser, kAttrStatMode, Y_STRING_TYPE, "-rwxr-xr-x", "",
	     Y_TRUNCATE_MIDDLE},
	    {"owner", plain, kAttrStatOwner, Y_STRING_TYPE, owner->pw_name, "", Y_TRUNCATE_MIDDLE},
	    {"group", plain, kAttrStatGroup, Y_STRING_TYPE, group->gr_name, "", Y_TRUNCATE_MIDDLE},
	    {"path", plain, kAttrPath, Y_STRING_TYPE, fFolder + "/", "", Y_TRUNCATE_MIDDLE},
	    {"original path", trashed, kAttrOriginalPath, Y_STRING_TYPE,
	     "/home/someone/Documents/old name.txt", "", Y_TRUNCATE_MIDDLE},
	    {"original path of an entry never trashed", plain, kAttrOriginalPath, Y_STRING_TYPE, "-",
	     "-"},
	    {"application version", versioned, kAttrAppVersion, Y_STRING_TYPE, "1.2 beta", "",
	     Y_TRUNCATE_MIDDLE},
	    {"no version", plain, kAttrAppVersion, Y_STRING_TYPE, "-", "-"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// 1000 is meant to be wider than each of these texts, so the longest form shows in full.
		EXPECT_EQ(TextOf(c.path, c.attrName, c.type, 1000), c.wide);
		if (!c.narrow.empty()) {
			// A column exactly as wide as the short form must pick that form: the longer ones no
			// longer fit, and this one must not be cut.
			EXPECT_EQ(TextOf(c.path, c.attrName, c.type, YPoseView::StringWidth(c.narrow.c_str())),
			          c.narrow);
		} else {
			// Half the width is too little for the whole text, and with no shorter form to turn to
			// it has to be cut. The floor makes the width a whole number, used alike for the
			// column and for the expected cut.
			float width = std::floor(YPoseView::StringWidth(c.wide.c_str()) / 2);
			EXPECT_EQ(TextOf(c.path, c.attrName, c.type, width), Truncated(c.wide, c.cut, width));
		}
	}
}

TEST_F(ColumnTextTest, SizesStepDownThroughTheirForms)
{
	struct Case
	{
		off_t size;
		const char* wide;
		const char* narrow; // the last form that still fits its own width
	};
	// 1023 and 1024 lie on both sides of the step from bytes to KB. 2149581 / 1048576 is just over
	// 2.05. 3 * 2^30 + 2^29 bytes are 3.5 GB, which the short form rounds up to 4GB; that size
	// also exceeds 32 bits unsigned only when doubled, but it is already past the signed limit.
	const Case cases[] = {
	    {0, "0 bytes", "0 B"},       {1023, "1023 bytes", "1023 B"},
	    {1024, "1.0 KB", "1KB"},     {1536, "1.5 KB", "2KB"},
	    {2149581, "2.05 MB", "2MB"}, {(off_t(3) << 30) + (off_t(1) << 29), "3.5 GB", "4GB"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		std::string path = fFolder + "/sized";
		WriteFile(path, "");
		// truncate sets the length without writing data, so the 3.5 GB case needs no such amount
		// of disk space on file systems with sparse files.
		ASSERT_EQ(truncate(path.c_str(), c.size), 0);
		EXPECT_EQ(TextOf(path, kAttrStatSize, Y_OFF_T_TYPE, 1000), c.wide);
		EXPECT_EQ(TextOf(path, kAttrStatSize, Y_OFF_T_TYPE, YPoseView::StringWidth(c.narrow)),
		          c.narrow);
	}
	// Narrower than the narrowest form: that form, cut at its end.
	std::string path = fFolder + "/sized";
	ASSERT_EQ(truncate(path.c_str(), 1536), 0);
	// One unit narrower than the last form leaves nothing shorter to choose. A size is then cut at
	// its end, unlike a date, which is cut in the middle.
	float width = YPoseView::StringWidth("2KB") - 1;
	EXPECT_EQ(TextOf(path, kAttrStatSize, Y_OFF_T_TYPE, width),
	          Truncated("2KB", Y_TRUNCATE_END, width));
}

TEST_F(ColumnTextTest, DatesFollowTheSettingsThroughTheirSixForms)
{
	struct Settings
	{
		FormatSeparator separator;
		DateOrder order;
		bool clock24;
		// The forms run from widest to narrowest: full names with seconds, short names with
		// seconds, without seconds, without the weekday, numeric with time, numeric date alone.
		// The separator shows in the last two alone, while the order and the clock also change the
		// longer ones.
		const char* formats[6];
	};
	const Settings settingsCases[] = {
	    {kSlashSeparator,
	     kMDYFormat,
	     false,
	     {"%A, %B %d %Y, %I:%M:%S %p", "%a, %b %d %Y, %I:%M:%S %p", "%a, %b %d %Y, %I:%M %p",
	      "%b %d %Y, %I:%M %p", "%m/%d/%y, %I:%M %p", "%m/%d/%y"}},
	    {kMinusSeparator,
	     kYMDFormat,
	     true,
	     {"%A, %Y %B %d, %H:%M:%S", "%a, %Y %b %d, %H:%M:%S", "%a, %Y %b %d, %H:%M",
	      "%Y %b %d, %H:%M", "%y-%m-%d, %H:%M", "%y-%m-%d"}},
	    {kDotSeparator,
	     kDMYFormat,
	     true,
	     {"%A, %d %B %Y, %H:%M:%S", "%a, %d %b %Y, %H:%M:%S", "%a, %d %b %Y, %H:%M",
	      "%d %b %Y, %H:%M", "%d.%m.%y, %H:%M", "%d.%m.%y"}},
	    {kNoSeparator,
	     kMDYFormat,
	     false,
	     {"%A, %B %d %Y, %I:%M:%S %p", "%a, %b %d %Y, %I:%M:%S %p", "%a, %b %d %Y, %I:%M %p",
	      "%b %d %Y, %I:%M %p", "%m%d%y, %I:%M %p", "%m%d%y"}},
	};
	// Day 23 cannot be taken for a month, and year, month and day all differ, so a wrong order
	// shows. At 21:07:09 the two clocks differ too: 09:07:09 PM against 21:07:09.
	const time_t when = LocalTime(2024, 11, 23, 21, 7, 9);
	std::string path = File("dated");
	SetModified(path, when);
	OrchardSettings settings;
	for (const Settings& s : settingsCases) {
		SCOPED_TRACE(s.formats[4]);
		// The settings are stored before a text is made, because TextOf has no argument for them
		// and the column must take them from there.
		settings.SetTimeFormatSeparator(s.separator);
		settings.SetDateOrderFormat(s.order);
		settings.SetClockTo24Hr(s.clock24);
		for (int32 variant = 0; variant < 6; variant++) {
			SCOPED_TRACE(variant);
			YString format;
			// TimeFormat is given the settings directly, which checks the pattern by itself. The
			// column text below then checks that the same pattern is chosen by width under the
			// stored settings.
			ASSERT_EQ(
			    WidgetAttributeText::TimeFormat(format, variant, s.separator, s.order, s.clock24),
			    Y_OK);
			EXPECT_STREQ(format.String(), s.formats[variant]);
			std::string text = Format(s.formats[variant], when);
			// The column is exactly as wide as this form, so the wider forms before it must be
			// rejected and this one taken uncut.
			EXPECT_EQ(
			    TextOf(path, kAttrStatModified, Y_TIME_TYPE, YPoseView::StringWidth(text.c_str())),
			    text);
		}
		// Narrower than the numeric date: it is cut in the middle.
		std::string numeric = Format(s.formats[5], when);
		float width = YPoseView::StringWidth(numeric.c_str()) - 2;
		EXPECT_EQ(TextOf(path, kAttrStatModified, Y_TIME_TYPE, width),
		          Truncated(numeric, Y_TRUNCATE_MIDDLE, width));
	}
	// Variants run from 0 to 5. For 6 the call must fail and leave the string alone, so a caller
	// can step through the forms until it gets an error.
	YString unchanged("kept");
	EXPECT_EQ(WidgetAttributeText::TimeFormat(unchanged, 6, kSlashSeparator, kMDYFormat, false),
	          Y_ERROR);
	EXPECT_STREQ(unchanged.String(), "kept");
}

TEST_F(ColumnTextTest, TypedAttributesOfEachType)
{
	const time_t march = LocalTime(2024, 3, 1, 14, 30, 45);
	const time_t future = LocalTime(2040, 7, 4, 9, 5, 0);
	std::string path = File("typed");
	// The attributes are written with chosen sizes as well as types: most match, while some are
	// narrower or wider than their type code suggests.
	WriteAttr(path, "t:bool", Y_BOOL_TYPE, uint8(1));
	WriteAttr(path, "t:bool0", Y_BOOL_TYPE, uint8(0));
	WriteAttr(path, "t:byte", Y_INT8_TYPE, int8(-5));
	WriteAttr(path, "t:ubyte", Y_UINT8_TYPE, uint8(250));
	WriteAttr(path, "t:char", Y_CHAR_TYPE, 'x');
	WriteAttr(path, "t:control", Y_CHAR_TYPE, char(1));
	WriteAttr(path, "t:short", Y_INT16_TYPE, int16(-300));
	// The two bytes FF FF show as -1. Likewise 4000000000 shows as 4000000000 - 4294967296 =
	// -294967296.
	WriteAttr(path, "t:ushort", Y_UINT16_TYPE, uint16(0xFFFF));
	WriteAttr(path, "t:long", Y_INT32_TYPE, int32(-70000));
	WriteAttr(path, "t:ulong", Y_UINT32_TYPE, uint32(4000000000u));
	WriteAttr(path, "t:long2", Y_INT32_TYPE, int16(-2));
	// Three bytes match no integer size, so the column shows the dash of a missing value instead
	// of a number made from part of the data.
	WriteBytes(path, "t:long3", Y_INT32_TYPE, std::string("\x01\x02\x03", 3));
	WriteAttr(path, "t:llong", Y_INT64_TYPE, int64(-5000000000LL));
	WriteAttr(path, "t:llong4", Y_INT64_TYPE, int32(-7));
	WriteAttr(path, "t:ullong", Y_UINT64_TYPE, uint64(12345678901ULL));
	WriteAttr(path, "t:off", Y_OFF_T_TYPE, int64(1536));
	WriteAttr(path, "t:ssize", Y_SSIZE_T_TYPE, int64(1024));
	// A zero under this type shows as "No error", while the 1024 above shows as a size, "1.0 KB".
	WriteAttr(path, "t:ssize0", Y_SSIZE_T_TYPE, int64(0));
	WriteAttr(path, "t:time", Y_TIME_TYPE, int32(march));
	// Times may be stored in four or eight bytes. The 2040 date needs the eight, as it does not
	// fit in an int32.
	WriteAttr(path, "t:time64", Y_TIME_TYPE, int64(future));
	WriteAttr(path, "t:float", Y_FLOAT_TYPE, 1.5f);
	WriteAttr(path, "t:floatbig", Y_FLOAT_TYPE, 20000.0f);
	WriteAttr(path, "t:double", Y_DOUBLE_TYPE, 0.0);
	// The literal 0.125 is a double, so eight bytes are stored under the float type.
	WriteAttr(path, "t:doubleinfloat", Y_FLOAT_TYPE, 0.125);
	WriteBytes(path, "t:string", Y_STRING_TYPE, std::string("a note") + '\0');
	WriteBytes(path, "t:long string", Y_STRING_TYPE, std::string(1500, 'q') + '\0');
	// The byte E9 begins a longer UTF-8 sequence that never follows. The column must show U+FFFD,
	// the bytes EF BF BD, in its place.
	WriteBytes(path, "t:not utf8", Y_STRING_TYPE, std::string("ol\xe9") + '\0');
	WriteBytes(path, "t:raw", Y_RAW_TYPE, "raw");

	struct Case
	{
		const char* attr;
		uint32 type;
		std::string text;
	};
	const Case cases[] = {
	    {"t:bool", Y_BOOL_TYPE, "true"},
	    {"t:bool0", Y_BOOL_TYPE, "false"},
	    {"t:byte", Y_INT8_TYPE, "-5"},
	    {"t:ubyte", Y_UINT8_TYPE, "250"},
	    {"t:char", Y_CHAR_TYPE, "x"},
	    {"t:control", Y_CHAR_TYPE, "-"},
	    {"t:short", Y_INT16_TYPE, "-300"},
	    // Unsigned shorts and longs show as signed, as they always have.
	    {"t:ushort", Y_UINT16_TYPE, "-1"},
	    {"t:long", Y_INT32_TYPE, "-70000"},
	    {"t:ulong", Y_UINT32_TYPE, "-294967296"},
	    // Stored narrower than the type: its own width, sign and all; three
	    // bytes are no number.
	    {"t:long2", Y_INT32_TYPE, "-2"},
	    {"t:long3", Y_INT32_TYPE, "-"},
	    {"t:llong", Y_INT64_TYPE, "-5000000000"},
	    {"t:llong4", Y_INT64_TYPE, "-7"},
	    {"t:ullong", Y_UINT64_TYPE, "12345678901"},
	    {"t:off", Y_OFF_T_TYPE, "1.5 KB"},
	    {"t:ssize", Y_SSIZE_T_TYPE, "1.0 KB"},
	    {"t:ssize0", Y_SSIZE_T_TYPE, "No error"},
	    {"t:time", Y_TIME_TYPE, Format("%A, %B %d %Y, %I:%M:%S %p", march)},
	    {"t:time64", Y_TIME_TYPE, Format("%A, %B %d %Y, %I:%M:%S %p", future)},
	    {"t:float", Y_FLOAT_TYPE, "1.500"},
	    {"t:floatbig", Y_FLOAT_TYPE, "2.000e+04"},
	    {"t:double", Y_DOUBLE_TYPE, "0.000e+00"},
	    // Eight bytes under a float column are read as the double they are.
	    {"t:doubleinfloat", Y_FLOAT_TYPE, "0.125"},
	    {"t:string", Y_STRING_TYPE, "a note"},
	    {"t:long string", Y_STRING_TYPE, std::string(GenericAttributeText::kMaxStringLength, 'q')},
	    {"t:not utf8", Y_STRING_TYPE, "ol\xEF\xBF\xBD"},
	    {"t:raw", Y_RAW_TYPE, "-"},
	    {"t:missing", Y_INT32_TYPE, "-"},
	    {"t:missing", Y_STRING_TYPE, "-"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.attr);
		SCOPED_TRACE(c.type);
		// The width is this large because the long string would not fit in 1000, and a cut would
		// hide how many characters were read from the attribute.
		EXPECT_EQ(TextOf(path, c.attr, c.type, 100000), c.text);
		// Narrow, a number, a string or a date is cut in the middle; sizes
		// and dates take their own shorter forms first.
		float width = std::floor(YPoseView::StringWidth(c.text.c_str()) * 0.6f);
		std::string narrow = TextOf(path, c.attr, c.type, width);
		// This is checked for every type, including sizes and times, whose exact narrow form is
		// left out of the comparison below.
		EXPECT_LE(YPoseView::StringWidth(narrow.c_str()), width);
		if (c.type != Y_OFF_T_TYPE && c.type != Y_TIME_TYPE && c.type != Y_SSIZE_T_TYPE) {
			EXPECT_EQ(narrow, Truncated(c.text, Y_TRUNCATE_MIDDLE, width));
		}
	}
	// A time from an attribute steps down to its numeric form just as a time from the stat record
	// does, even when stored in four bytes.
	std::string shortDate = Format("%m/%d/%y, %I:%M %p", march);
	EXPECT_EQ(TextOf(path, "t:time", Y_TIME_TYPE, YPoseView::StringWidth(shortDate.c_str())),
	          shortDate);
}

TEST_F(ColumnTextTest, SortSignsWithMissingValues)
{
	// The entries are built for the cases below: banana and cherry tie in size and time, cherry
	// has no t:long or t:text, and zeta is a folder without these attributes.
	std::filesystem::create_directories(fFolder + "/zeta");
	std::string apple = File("apple", "12345");
	std::string banana = File("Banana", "1");
	std::string cherry = File("cherry", "1");
	SetModified(apple, 1000000);
	SetModified(banana, 2000000);
	SetModified(cherry, 2000000);
	WriteAttr(apple, "t:long", Y_INT32_TYPE, int32(5));
	WriteAttr(banana, "t:long", Y_INT32_TYPE, int32(7));
	WriteAttr(apple, "t:real", Y_DOUBLE_TYPE, 1.5);
	WriteAttr(banana, "t:real", Y_DOUBLE_TYPE, 1.25);
	// Comparisons with NaN are false in both directions, so a plain compare would call it equal to
	// each number and spoil the sort order. It must come after the numbers instead.
	WriteAttr(cherry, "t:real", Y_DOUBLE_TYPE, std::nan(""));
	WriteBytes(apple, "t:text", Y_STRING_TYPE, std::string("Pear") + '\0');
	// As bytes, "Pear" would come before "apple", since capitals have the lower codes. The
	// expected sign holds only if case is ignored, and the same goes for the names apple and
	// Banana.
	WriteBytes(banana, "t:text", Y_STRING_TYPE, std::string("apple") + '\0');

	struct Case
	{
		const char* what;
		std::string a, b;
		const char* attr;
		uint32 type;
		bool foldersFirst;
		int sign; // of a against b
	};
	const std::string zeta = fFolder + "/zeta";
	// Names and strings sort upwards, but sizes, times and numbers put the larger first: 7 against
	// 5 gives -1. A missing value comes before a present one, yet a folder's size comes after a
	// file's. The modes compare as text, and "d" is greater than "-", so the folder comes after.
	const Case cases[] = {
	    {"names without regard to case", apple, banana, kAttrStatName, Y_STRING_TYPE, false, -1},
	    {"names backwards", cherry, banana, kAttrStatName, Y_STRING_TYPE, false, 1},
	    {"a folder before files", zeta, apple, kAttrStatName, Y_STRING_TYPE, true, -1},
	    {"names alone", zeta, apple, kAttrStatName, Y_STRING_TYPE, false, 1},
	    {"the larger size first", apple, banana, kAttrStatSize, Y_OFF_T_TYPE, false, -1},
	    {"a smaller size after", banana, apple, kAttrStatSize, Y_OFF_T_TYPE, false, 1},
	    {"equal sizes", banana, cherry, kAttrStatSize, Y_OFF_T_TYPE, false, 0},
	    {"a folder's size after a file's", zeta, banana, kAttrStatSize, Y_OFF_T_TYPE, false, 1},
	    {"the later time first", banana, apple, kAttrStatModified, Y_TIME_TYPE, false, -1},
	    {"equal times", banana, cherry, kAttrStatModified, Y_TIME_TYPE, false, 0},
	    {"the larger number first", banana, apple, "t:long", Y_INT32_TYPE, false, -1},
	    {"a number after none", apple, cherry, "t:long", Y_INT32_TYPE, false, 1},
	    {"none before a number", cherry, apple, "t:long", Y_INT32_TYPE, false, -1},
	    {"none against none", cherry, zeta, "t:long", Y_INT32_TYPE, false, 0},
	    {"reals", apple, banana, "t:real", Y_DOUBLE_TYPE, false, -1},
	    {"not a number after numbers", cherry, banana, "t:real", Y_DOUBLE_TYPE, false, 1},
	    {"strings without regard to case", banana, apple, "t:text", Y_STRING_TYPE, false, -1},
	    {"a string after none", apple, cherry, "t:text", Y_STRING_TYPE, false, 1},
	    {"no string against none", cherry, zeta, "t:text", Y_STRING_TYPE, false, 0},
	    {"permissions as text", zeta, apple, kAttrStatMode, Y_STRING_TYPE, false, 1},
	};
	// Compare promises a sign and not a magnitude, so its results are reduced to -1, 0 or 1 before
	// they are compared.
	auto sign = [](int value) { return (value > 0) - (value < 0); };
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The static setting has to be in place before Compare runs, and each case sets it anew so
		// that none inherits it from the one before.
		NameAttributeText::SetSortFolderNamesFirst(c.foldersFirst);
		// The texts are made from bare pointers to the models and the column. Being declared after
		// them, the texts are destroyed first.
		std::unique_ptr<Model> a(ModelOf(c.a));
		std::unique_ptr<Model> b(ModelOf(c.b));
		ASSERT_TRUE(a != nullptr && b != nullptr);
		YColumn column("", 40, 100, 0, c.attr, c.type, false, false);
		std::unique_ptr<WidgetAttributeText> first(
		    WidgetAttributeText::NewWidgetText(a.get(), &column, nullptr));
		std::unique_ptr<WidgetAttributeText> second(
		    WidgetAttributeText::NewWidgetText(b.get(), &column, nullptr));
		// Both directions are tested because a sort needs them to agree; if each of two poses
		// claimed to come first, the resulting order would be undefined.
		EXPECT_EQ(sign(first->Compare(*second, nullptr)), c.sign);
		// The order is one: turned around, the sign turns too.
		EXPECT_EQ(sign(second->Compare(*first, nullptr)), -c.sign);
	}
}

TEST_F(ColumnTextTest, TheInfoWindowsLinesAreFittedWithItsOwnFont)
{
	std::string path = File("inspected.txt");
	const time_t march = LocalTime(2024, 3, 1, 14, 30, 45);
	SetModified(path, march);
	std::unique_ptr<Model> model(ModelOf(path));
	ASSERT_NE(model, nullptr);
	// A view of its own, in a larger font than the pose views'.
	YView view(YRect(0, 0, 99, 99), "info", Y_FOLLOW_NONE, 0);
	// The size is set apart from the pose views' font on purpose. Were that smaller font used for
	// measuring, a longer form could seem to fit and the comparisons below would fail.
	YFont font(*oz_plain_font);
	font.SetSize(18);
	view.SetFont(&font);

	YString text;
	// The last argument receives the time itself beside its text. It can be left out, as the later
	// calls do.
	int64 value = 0;
	std::string wide = Format("%A, %B %d %Y, %I:%M:%S %p", march);
	EXPECT_EQ(WidgetAttributeText::AttrAsString(model.get(), &text, kAttrStatModified, Y_TIME_TYPE,
	                                            10000, &view, &value),
	          Y_OK);
	EXPECT_EQ(std::string(text.String()), wide);
	EXPECT_EQ(value, int64(march));
	// The width is measured with the view's own font, so this form fits exactly and the longer
	// ones do not.
	std::string numeric = Format("%m/%d/%y, %I:%M %p", march);
	EXPECT_EQ(WidgetAttributeText::AttrAsString(model.get(), &text, kAttrStatModified, Y_TIME_TYPE,
	                                            view.StringWidth(numeric.c_str()), &view),
	          Y_OK);
	EXPECT_EQ(std::string(text.String()), numeric);

	// The path whole at width 0, else cut in the middle.
	EXPECT_EQ(
	    WidgetAttributeText::AttrAsString(model.get(), &text, kAttrPath, Y_STRING_TYPE, 0, &view),
	    Y_OK);
	EXPECT_EQ(std::string(text.String()), fFolder + "/");
	// At this point text still holds the whole path from the call before, so the width is half of
	// that. The next call overwrites text, so the order matters.
	float narrow = std::floor(view.StringWidth(text.String()) / 2);
	EXPECT_EQ(WidgetAttributeText::AttrAsString(model.get(), &text, kAttrPath, Y_STRING_TYPE,
	                                            narrow, &view),
	          Y_OK);
	YString expected((fFolder + "/").c_str());
	view.TruncateString(&expected, Y_TRUNCATE_MIDDLE, narrow);
	EXPECT_STREQ(text.String(), expected.String());

	// What it does not format leaves the result alone and says so.
	for (auto [name, type] :
	     {std::pair{kAttrStatName, Y_STRING_TYPE}, std::pair{"fuzz:time", Y_TIME_TYPE},
	      std::pair{kAttrStatSize, uint32('kszt')}}) {
		// The three are a known attribute this call does not format, a time attribute the file
		// does not have, and a known attribute asked for with another type.
		SCOPED_TRACE(name);
		// The string starts with known contents, so a call that cleared or partly filled it before
		// failing would be noticed.
		YString untouched("as it was");
		EXPECT_EQ(
		    WidgetAttributeText::AttrAsString(model.get(), &untouched, name, type, 100, &view),
		    Y_ERROR);
		EXPECT_STREQ(untouched.String(), "as it was");
	}
}
