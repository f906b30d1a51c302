// The date parser: absolute dates in the forms people type, and relative
// ones, which must say so.
#include "storage/ParseDate.h"
#include "storage/Query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

// struct tm counts years from 1900 and months from 0, so 2024-03-01 becomes tm_year 124 and tm_mon
// 2. mktime reads the fields in the process's time zone, so the expected times hold only once
// SetUp has set TZ; the -1 leaves daylight saving to mktime.
time_t local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
	struct tm parts = {};
	parts.tm_year = year - 1900;
	parts.tm_mon = month - 1;
	parts.tm_mday = day;
	parts.tm_hour = hour;
	parts.tm_min = minute;
	parts.tm_sec = second;
	parts.tm_isdst = -1;
	return mktime(&parts);
}

// Dates are read in UTC, against a clock at 2024-03-15 10:30.
class ParseDateTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		setenv("TZ", "UTC", 1);
		tzset();
		// Has to follow tzset, since local() goes through mktime.
		fNow = local(2024, 3, 15, 10, 30, 0);
	}

	time_t fNow;
};

TEST_F(ParseDateTest, AbsoluteAndRelativeDates)
{
	struct
	{
		const char* text;
		time_t expected;
		bool relative;
	} cases[] = {
	    {"2024-03-01", local(2024, 3, 1), false},
	    {"2024/3/1 14:30", local(2024, 3, 1, 14, 30), false},
	    {"03/01/2024", local(2024, 3, 1), false},
	    {"3/1/99", local(1999, 3, 1), false},
	    {"Mar 1, 2024 2:30 pm", local(2024, 3, 1, 14, 30), false},
	    {"1 March 2023", local(2023, 3, 1), false},
	    {"march 1", local(2024, 3, 1), false},
	    {"now", fNow, true},
	    {"today", local(2024, 3, 15), true},
	    {"yesterday", local(2024, 3, 14), true},
	    {"tomorrow", local(2024, 3, 16), true},
	    {"2 days ago", fNow - 2 * 86400, true},
	    {"3 hours ago", fNow - 3 * 3600, true},
	    {"in 1 week", fNow + 7 * 86400, true},
	    {"-10 minutes", fNow - 600, true},
	    {"last month", local(2024, 2, 15, 10, 30), true},
	    {"next year", local(2025, 3, 15, 10, 30), true},
	    {"14:00", local(2024, 3, 15, 14, 0), true},
	};
	for (const auto& test : cases) {
		// Starts with every bit set: an absolute date passes only when the parser clears the
		// relative bit, not when it leaves the flags alone.
		int flags = -1;
		EXPECT_EQ(parsedate_etc(test.text, fNow, &flags), test.expected) << test.text;
		EXPECT_EQ((flags & Y_PARSEDATE_RELATIVE_TIME) != 0, test.relative) << test.text;
	}
	for (const char* bad : {"", "not a date", "2024-13-01", "25:00", "2024-02-30x", "12345678901",
	                        "3 parsecs ago", "Mar", "1/2", "%"}) {
		EXPECT_EQ(parsedate(bad, fNow), -1) << bad;
	}
	EXPECT_EQ(parsedate(nullptr, fNow), -1);
	EXPECT_EQ(parsedate(std::string(300, '1').c_str(), fNow), -1);
}

TEST_F(ParseDateTest, HugeShiftsGiveTheirDateOrNone)
{
	// 2147483647 months are 178956970 years and 7 months.
	struct
	{
		// The remainder moves the clock's month, March: 7 months on is October, and 7 months back
		// is August of the year before, hence 178956971. Two shifts add up: 19999999998 months are
		// 1666666666 years and 6 months, which gives September. A year that does not fit the int
		// in struct tm has to give -1.
		const char* text;
		time_t expected;
	} cases[] = {
	    {"2147483647 months", local(2024 + 178956970, 10, 15, 10, 30)},
	    {"2147483647 months ago", local(2024 - 178956971, 8, 15, 10, 30)},
	    {"-9999999999 fortnights", fNow - 9999999999LL * 14 * 86400},
	    {"9999999999 months 9999999999 months", local(2024 + 1666666666, 9, 15, 10, 30)},
	    // Past the years a date can hold.
	    {"9999999999 years", -1},
	    {"9999999999 years ago", -1},
	    {"today 9999999999 years 9999999999 years", -1},
	};
	for (const auto& test : cases)
		EXPECT_EQ(parsedate(test.text, fNow), test.expected) << test.text;
	// So has a clock past them.
	EXPECT_EQ(parsedate("2 days ago", std::numeric_limits<time_t>::max()), -1);

	// The same texts in a query's predicate.
	for (const auto& test : cases) {
		// SetPredicate takes no clock, so the loop compares only whether the date is accepted, not
		// the time it stands for.
		std::string predicate = std::string("last_modified < %") + test.text + "%";
		YQuery query;
		EXPECT_EQ(query.SetPredicate(predicate.c_str()), test.expected == -1 ? Y_BAD_VALUE : Y_OK)
		    << predicate;
	}
}

} // namespace
