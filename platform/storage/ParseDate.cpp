/*
 * Reads an English date or time text into a time_t, or gives -1 when any part of it isn't
 * understood. tokenize cuts the text into words, numbers and signs, and DateReader goes through
 * them from left to right. An item either sets fields of a local time that starts out as now, or
 * adds to a shift in months or seconds. Read applies the shifts only after the last item: months
 * on the calendar, then mktime, then seconds.
 */
#include "storage/ParseDate.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Longer texts are no dates; a bound keeps the work small for any input.
const size_t kMaxDateLength = 256;

// Words are kept in lower case. The value is set for numbers alone, whose text is kept too because
// its length tells a four-digit year.
struct Token
{
	enum Kind { kWord, kNumber, kSign, kColon, kSlash, kDash, kComma, kDot } kind;
	std::string text;
	long value = 0;
};

bool tokenize(const char* text, std::vector<Token>* tokens)
{
	for (const char* p = text; *p != '\0';) {
		unsigned char c = static_cast<unsigned char>(*p);
		if (isspace(c)) {
			p++;
		} else if (isalpha(c)) {
			Token token{Token::kWord, std::string()};
			while (isalpha(static_cast<unsigned char>(*p)))
				token.text += static_cast<char>(tolower(static_cast<unsigned char>(*p++)));
			tokens->push_back(token);
		} else if (isdigit(c)) {
			Token token{Token::kNumber, std::string()};
			// Ten digits fit a 64-bit long; an eleventh makes the whole text no date.
			while (isdigit(static_cast<unsigned char>(*p)) && token.text.size() < 10)
				token.text += *p++;
			if (isdigit(static_cast<unsigned char>(*p)))
				return false;
			token.value = strtol(token.text.c_str(), nullptr, 10);
			tokens->push_back(token);
		} else {
			Token::Kind kind;
			switch (c) {
			case '+':
				kind = Token::kSign;
				break;
			case ':':
				kind = Token::kColon;
				break;
			case '/':
				kind = Token::kSlash;
				break;
			case '-':
				kind = Token::kDash;
				break;
			case ',':
				kind = Token::kComma;
				break;
			case '.':
				kind = Token::kDot;
				break;
			default:
				return false;
			}
			tokens->push_back(Token{kind, std::string(1, static_cast<char>(c))});
			p++;
		}
	}
	return true;
}

// Gives the month from 0 to 11, as tm_mon counts, or -1. Only the first three letters count, so
// "sep", "sept" and "september" all give 8.
int month_of(const std::string& word)
{
	static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
	                                      "jul", "aug", "sep", "oct", "nov", "dec"};
	if (word.size() < 3)
		return -1;
	for (int i = 0; i < 12; i++) {
		if (word.compare(0, 3, kMonths[i]) == 0)
			return i;
	}
	return -1;
}

// A unit of relative time: seconds for the fixed ones, or months.
struct Unit
{
	// One of the two is zero. Months have no fixed length, so they can't be turned into seconds.
	long seconds;
	int months;
};

// Takes the word by value because it strips one plural s: "hours" becomes "hour". A false result
// leaves unit unset.
bool unit_of(std::string word, Unit* unit)
{
	if (word.size() > 1 && word.back() == 's')
		word.pop_back();
	if (word == "sec" || word == "second")
		*unit = {1, 0};
	else if (word == "min" || word == "minute")
		*unit = {60, 0};
	else if (word == "hour" || word == "hr")
		*unit = {3600, 0};
	else if (word == "day")
		*unit = {86400, 0};
	else if (word == "week")
		*unit = {7 * 86400, 0};
	else if (word == "fortnight")
		*unit = {14 * 86400, 0};
	else if (word == "month")
		*unit = {0, 1};
	else if (word == "year")
		*unit = {0, 12};
	else
		return false;
	return true;
}

// Reads once: Read uses up the position and changes fTime. The tokens are held by reference and
// must outlive the reader.
class DateReader
{
public:
	DateReader(const std::vector<Token>& tokens, time_t now) : fTokens(tokens)
	{
		// A clock past the years a date can hold has no local time.
		fHasNow = localtime_r(&now, &fTime) != nullptr;
		fTime.tm_isdst = -1;
	}

	time_t Read(int* flags)
	{
		if (!fHasNow)
			return -1;
		while (fPosition < fTokens.size()) {
			if (!_ReadItem())
				return -1;
		}
		// Refuses texts made only of fillers, such as "at" or a comma.
		if (!fHasDate && !fHasTime && !fRelative)
			return -1;
		// A bare "10:30" means that time on the day of now, so the result depends on now.
		if (!fHasDate && (fHasTime || fMidnight))
			fRelative = true;
		// A date or "today" without a time means local midnight. "3 days ago" sets neither flag
		// and keeps now's time of day.
		if (fMidnight && !fHasTime) {
			fTime.tm_hour = 0;
			fTime.tm_min = 0;
			fTime.tm_sec = 0;
		}
		// The months shift the year and month; a shift past the years a date
		// can hold makes the text no date.
		int64_t month = fTime.tm_mon;
		if (__builtin_add_overflow(month, fMonths, &month))
			return -1;
		// Division rounding down, so the month left over is from 0 to 11. Month 14 gives one year
		// and month 2; month -1 gives year -1 and month 11, the December before.
		int64_t years = month >= 0 ? month / 12 : -((11 - month) / 12);
		int year;
		if (__builtin_add_overflow(fTime.tm_year, years, &year))
			return -1;
		fTime.tm_year = year;
		fTime.tm_mon = static_cast<int>(month - years * 12);
		fTime.tm_isdst = -1;
		// mktime carries days that don't exist into the next month: January 31 and one month is
		// February 31, which becomes March 3, or March 2 in a leap year.
		time_t result = mktime(&fTime);
		// Added to the finished time, so a day is 86400 seconds even where the clocks change.
		if (result == -1 || __builtin_add_overflow(result, fSeconds, &result))
			return -1;
		if (flags != nullptr)
			*flags = fRelative ? Y_PARSEDATE_RELATIVE_TIME : 0;
		return result;
	}

private:
	// Null past the last token, which lets the patterns look ahead without checking the length
	// first.
	const Token* _Peek(size_t ahead = 0) const
	{
		return fPosition + ahead < fTokens.size() ? &fTokens[fPosition + ahead] : nullptr;
	}

	bool _Is(size_t ahead, Token::Kind kind) const
	{
		const Token* token = _Peek(ahead);
		return token != nullptr && token->kind == kind;
	}

	bool _IsWord(size_t ahead, const char* word) const
	{
		const Token* token = _Peek(ahead);
		return token != nullptr && token->kind == Token::kWord && token->text == word;
	}

	// False when the shifts add up past what 64 bits hold.
	bool _Shift(long count, const Unit& unit)
	{
		int64_t seconds, months;
		fRelative = true;
		return !__builtin_mul_overflow(count, unit.seconds, &seconds) &&
		       !__builtin_add_overflow(fSeconds, seconds, &fSeconds) &&
		       !__builtin_mul_overflow(count, unit.months, &months) &&
		       !__builtin_add_overflow(fMonths, months, &fMonths);
	}

	// Takes the month from 0 and refuses a second date. Years below 100 are split at 70: 69
	// becomes 2069 and 70 becomes 1970. The day is checked against 31 alone, so February 30 passes
	// and mktime carries it into March.
	bool _SetDate(long year, long month, long day)
	{
		if (fHasDate || month < 0 || month > 11 || day < 1 || day > 31)
			return false;
		if (year < 100)
			year += year < 70 ? 2000 : 1900;
		if (year < 1901 || year > 2199)
			return false;
		fTime.tm_year = static_cast<int>(year - 1900);
		fTime.tm_mon = static_cast<int>(month);
		fTime.tm_mday = static_cast<int>(day);
		fHasDate = true;
		fMidnight = true;
		return true;
	}

	// The caller has checked for a number, a colon and a number, so the first three tokens are
	// there.
	bool _ReadTime()
	{
		// H:MM[:SS] [am|pm]
		long hour = fTokens[fPosition].value;
		long minute = fTokens[fPosition + 2].value;
		long second = 0;
		fPosition += 3;
		if (_Is(0, Token::kColon) && _Is(1, Token::kNumber)) {
			second = fTokens[fPosition + 1].value;
			fPosition += 2;
		}
		if (_IsWord(0, "am") || _IsWord(0, "pm")) {
			if (hour < 1 || hour > 12)
				return false;
			// 12 am gives 0, 12 pm gives 12 and 3 pm gives 15.
			hour = hour % 12 + (_IsWord(0, "pm") ? 12 : 0);
			fPosition++;
		}
		// Second 60 is let through for a leap second. Tokens carry no sign, so no lower bound is
		// needed.
		if (fHasTime || hour > 23 || minute > 59 || second > 60)
			return false;
		fTime.tm_hour = static_cast<int>(hour);
		fTime.tm_min = static_cast<int>(minute);
		fTime.tm_sec = static_cast<int>(second);
		fHasTime = true;
		return true;
	}

	// Tries the patterns in order and moves on only once one fits. In the year-first form both
	// separators must be the same.
	bool _ReadNumberItem()
	{
		const Token& first = fTokens[fPosition];
		if (_Is(1, Token::kColon) && _Is(2, Token::kNumber))
			return _ReadTime();
		// YYYY-MM-DD or YYYY/MM/DD
		if (first.text.size() == 4 && (_Is(1, Token::kDash) || _Is(1, Token::kSlash)) &&
		    _Is(2, Token::kNumber) && _Is(3, fTokens[fPosition + 1].kind) &&
		    _Is(4, Token::kNumber)) {
			// Month 0 becomes -1 here, which _SetDate refuses.
			long month = fTokens[fPosition + 2].value - 1;
			long day = fTokens[fPosition + 4].value;
			fPosition += 5;
			return _SetDate(first.value, month, day);
		}
		// MM/DD/YYYY or MM/DD/YY
		if (_Is(1, Token::kSlash) && _Is(2, Token::kNumber) && _Is(3, Token::kSlash) &&
		    _Is(4, Token::kNumber)) {
			long month = first.value - 1;
			long day = fTokens[fPosition + 2].value;
			long year = fTokens[fPosition + 4].value;
			fPosition += 5;
			return _SetDate(year, month, day);
		}
		// N unit [ago]
		Unit unit;
		if (_Is(1, Token::kWord) && unit_of(fTokens[fPosition + 1].text, &unit)) {
			long count = first.value;
			fPosition += 2;
			if (_IsWord(0, "ago")) {
				count = -count;
				fPosition++;
			}
			return _Shift(count, unit);
		}
		// DD Month [YYYY]
		if (_Is(1, Token::kWord) && month_of(fTokens[fPosition + 1].text) >= 0) {
			int month = month_of(fTokens[fPosition + 1].text);
			fPosition += 2;
			long year = fTime.tm_year + 1900;
			// A number before a colon is an hour, not a year: "5 May 10:30" keeps this year and
			// leaves 10:30 for the next item.
			if (_Is(0, Token::kNumber) && !(_Is(1, Token::kColon))) {
				year = fTokens[fPosition].value;
				fPosition++;
			}
			return _SetDate(year, month, first.value);
		}
		return false;
	}

	bool _ReadWordItem()
	{
		const std::string& word = fTokens[fPosition].text;
		Unit unit;
		if (word == "now") {
			fPosition++;
			fRelative = true;
			return true;
		}
		if (word == "today" || word == "yesterday" || word == "tomorrow") {
			fPosition++;
			fRelative = true;
			fMidnight = true;
			return word == "today" || _Shift(word == "yesterday" ? -1 : 1, Unit{86400, 0});
		}
		if ((word == "last" || word == "next" || word == "this") && _Is(1, Token::kWord) &&
		    unit_of(fTokens[fPosition + 1].text, &unit)) {
			fPosition += 2;
			// "this" shifts by 0 but still marks the result as relative.
			return _Shift(word == "last" ? -1 : word == "next" ? 1 : 0, unit);
		}
		if (word == "in" && _Is(1, Token::kNumber)) {
			fPosition++;
			return _Is(1, Token::kWord) && _ReadNumberItem();
		}
		if (word == "at" || word == "on") {
			fPosition++;
			return true;
		}
		int month = month_of(word);
		// The number after the month is taken as the day, so "May 2024" is refused for its day of
		// 2024.
		if (month >= 0 && _Is(1, Token::kNumber)) {
			// Month DD[,] [YYYY]
			long day = fTokens[fPosition + 1].value;
			fPosition += 2;
			if (_Is(0, Token::kComma))
				fPosition++;
			long year = fTime.tm_year + 1900;
			if (_Is(0, Token::kNumber) && !_Is(1, Token::kColon)) {
				year = fTokens[fPosition].value;
				fPosition++;
			}
			return _SetDate(year, month, day);
		}
		return false;
	}

	// On success at least one token has been used up, which is what ends the loop in Read.
	bool _ReadItem()
	{
		const Token& token = fTokens[fPosition];
		switch (token.kind) {
		case Token::kNumber:
			return _ReadNumberItem();
		case Token::kWord:
			return _ReadWordItem();
		case Token::kSign:
		case Token::kDash: {
			// +N unit, -N unit
			Unit unit;
			if (!_Is(1, Token::kNumber) || !_Is(2, Token::kWord) ||
			    !unit_of(fTokens[fPosition + 2].text, &unit))
				return false;
			long count = fTokens[fPosition + 1].value;
			fPosition += 3;
			return _Shift(token.kind == Token::kDash ? -count : count, unit);
		}
		case Token::kComma:
			fPosition++;
			return true;
		default:
			return false;
		}
	}

	const std::vector<Token>& fTokens;
	size_t fPosition = 0;
	struct tm fTime;
	bool fHasNow;
	// Sums of all shifts so far, untouched by the date and time fields until Read applies them.
	int64_t fSeconds = 0;
	int64_t fMonths = 0;
	bool fHasDate = false;
	bool fHasTime = false;
	bool fMidnight = false;
	bool fRelative = false;
};

} // namespace

// A negative now stands for the current time. The flags are cleared first and set only on success,
// so a failure leaves them 0.
time_t parsedate_etc(const char* text, time_t now, int* flags)
{
	if (flags != nullptr)
		*flags = 0;
	// strnlen stops after 257 bytes, however long the text is.
	if (text == nullptr || strnlen(text, kMaxDateLength + 1) > kMaxDateLength)
		return -1;
	if (now < 0)
		now = time(nullptr);
	std::vector<Token> tokens;
	if (!tokenize(text, &tokens) || tokens.empty())
		return -1;
	DateReader reader(tokens, now);
	return reader.Read(flags);
}

time_t parsedate(const char* text, time_t now)
{
	return parsedate_etc(text, now, nullptr);
}
