// The platform's date parser: turns the dates people type ("2024-03-01",
// "Mar 1 2024 14:30", "yesterday", "3 days ago", "last week") into seconds
// since 1970, local time. Queries parse the dates of their predicates with it
// each time they run, which is what makes a relative date move with the clock.
#pragma once

#include <ctime>

// Set in *flags when the text was read relative to `now` ("today", "2 hours
// ago", a time without a date...).
constexpr int Y_PARSEDATE_RELATIVE_TIME = 0x01;

// -1 when the text is no date the parser knows.
time_t parsedate(const char* text, time_t now);
time_t parsedate_etc(const char* text, time_t now, int* flags);
