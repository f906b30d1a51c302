/*
 * Turns the words of one settings command into a typed value and writes that value back in a form
 * the same reader accepts. Each Handle gets the keyword in argv[0] and its value in argv[1], and
 * returns null on success or an error text, which the parser prints before going on with later
 * commands. SaveSettingValue writes the value alone, because the dispatcher's SaveSettings has
 * already written the keyword and adds the line end.
 */
#include "services/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace YPrivate {

namespace {

const char* const kOnOrOffExpected = "on or off expected";

} // namespace

// #pragma mark - ScalarValueSetting

ScalarValueSetting::ScalarValueSetting(const char* name, int32 defaultValue,
                                       const char* valueExpectedError, const char* wrongValueError,
                                       int32 min, int32 max)
    : SettingsArgvDispatcher(name), fDefaultValue(defaultValue), fValue(defaultValue), fMax(max),
      fMin(min), fValueExpectedErrorString(valueExpectedError),
      fWrongValueErrorString(wrongValueError)
{
}

// The value is assigned only after every check has passed, so a rejected word leaves the old one
// in place.
const char* ScalarValueSetting::Handle(const char* const* argv)
{
	const char* word = argv[1];
	if (word == nullptr)
		return fValueExpectedErrorString;

	int64 newValue;
	if (strncmp(word, "0x", 2) == 0) {
		// The 32 bits as written: 0xc000cb00 is a negative int32, not a number
		// above the int32 range.
		errno = 0;
		unsigned long bits = strtoul(word + 2, nullptr, 16);
		// Where long has 64 bits, 0x1ffffffff parses without an error, so the width needs its own
		// check. 0xffffffff passes and becomes -1, which must then still lie within the limits.
		if (errno != 0 || bits > 0xffffffffUL)
			return fWrongValueErrorString;
		newValue = static_cast<int32>(static_cast<uint32>(bits));
	} else {
		errno = 0;
		// Held in 64 bits so that the range check sees the number before it is narrowed:
		// 3000000000 is refused instead of wrapping to a negative value.
		newValue = strtol(word, nullptr, 10);
		if (errno != 0)
			return fWrongValueErrorString;
	}
	if (newValue < fMin || newValue > fMax)
		return fWrongValueErrorString;
	fValue = static_cast<int32>(newValue);
	return nullptr;
}

void ScalarValueSetting::GetValueAsString(char* buffer, size_t size) const
{
	snprintf(buffer, size, "%ld", static_cast<long>(fValue));
}

void ScalarValueSetting::SaveSettingValue(Settings* settings)
{
	settings->Write("%ld", static_cast<long>(fValue));
}

// #pragma mark - HexScalarValueSetting

void HexScalarValueSetting::GetValueAsString(char* buffer, size_t size) const
{
	// Going through uint32 stops the sign from spreading into a 64-bit long: -1 gives 0xffffffff,
	// not sixteen digits, and Handle reads that back as -1.
	snprintf(buffer, size, "0x%08lx", static_cast<unsigned long>(static_cast<uint32>(fValue)));
}

void HexScalarValueSetting::SaveSettingValue(Settings* settings)
{
	settings->Write("0x%08lx", static_cast<unsigned long>(static_cast<uint32>(fValue)));
}

// #pragma mark - BooleanValueSetting

BooleanValueSetting::BooleanValueSetting(const char* name, bool defaultValue)
    : ScalarValueSetting(name, defaultValue ? 1 : 0, nullptr, nullptr)
{
}

// Only these two lower-case words are taken; a missing word and a wrong one give the same error,
// so the base class's error texts can be null.
const char* BooleanValueSetting::Handle(const char* const* argv)
{
	const char* word = argv[1];
	if (word == nullptr)
		return kOnOrOffExpected;
	if (strcmp(word, "on") == 0)
		fValue = 1;
	else if (strcmp(word, "off") == 0)
		fValue = 0;
	else
		return kOnOrOffExpected;
	return nullptr;
}

void BooleanValueSetting::SaveSettingValue(Settings* settings)
{
	settings->Write("%s", fValue != 0 ? "on" : "off");
}

// #pragma mark - StringValueSetting

StringValueSetting::StringValueSetting(const char* name, const char* defaultValue,
                                       const char* valueExpectedError, const char* wrongValueError)
    : SettingsArgvDispatcher(name), fDefaultValue(defaultValue),
      fValueExpectedErrorString(valueExpectedError), fWrongValueErrorString(wrongValueError),
      fValue(defaultValue)
{
}

StringValueSetting::~StringValueSetting() {}

const char* StringValueSetting::Handle(const char* const* argv)
{
	if (argv[1] == nullptr)
		return fValueExpectedErrorString;
	fValue.SetTo(argv[1]);
	return nullptr;
}

bool StringValueSetting::ValueChanged(const char* newValue)
{
	// A text of exactly kMaxWordLength bytes is accepted, as the parser refuses only the byte
	// after that. Escaping does not count, since the parser drops those backslashes.
	if (newValue != nullptr && strlen(newValue) > static_cast<size_t>(ArgvParser::kMaxWordLength))
		return false;
	fValue.SetTo(newValue);
	return true;
}

void StringValueSetting::SaveSettingValue(Settings* settings)
{
	YString escaped;
	// A value a"b is written as "a\"b". A bare line end inside the quotes would make the parser
	// give up the whole command.
	escaped.CharacterEscape(fValue.String(), "\\\"\n\r", '\\');
	settings->Write("\"%s\"", escaped.String());
}

bool StringValueSetting::NeedsSaving() const
{
	// A null default counts as the empty text, so an empty value is then not saved.
	return strcmp(fValue.String(), fDefaultValue != nullptr ? fDefaultValue : "") != 0;
}

// #pragma mark - EnumeratedStringValueSetting

EnumeratedStringValueSetting::EnumeratedStringValueSetting(const char* name,
                                                           const char* defaultValue,
                                                           const char** acceptedValues,
                                                           const char* valueExpectedError,
                                                           const char* wrongValueError)
    : StringValueSetting(name, defaultValue, valueExpectedError, wrongValueError),
      fAcceptedValues(acceptedValues)
{
}

const char* EnumeratedStringValueSetting::Handle(const char* const* argv)
{
	if (argv[1] == nullptr)
		return fValueExpectedErrorString;
	// The list ends at its null entry, and a null list accepts nothing. The comparison is exact,
	// including case.
	for (const char** accepted = fAcceptedValues; accepted != nullptr && *accepted != nullptr;
	     accepted++) {
		if (strcmp(*accepted, argv[1]) == 0) {
			fValue.SetTo(argv[1]);
			return nullptr;
		}
	}
	return fWrongValueErrorString;
}

} // namespace YPrivate
