// The typed values of a settings file, each the handler of one keyword with
// its default: numbers (decimal or hexadecimal), booleans ("on"/"off"),
// strings and strings from a fixed set. Each is written back only when asked
// for all values or when it differs from its default.
#pragma once

#include "services/SettingsHandler.h"

#include "support/String.h"
#include "support/SupportDefs.h"

#include <cstddef>

namespace YPrivate {

// An int32 within [min, max]; the value word may be decimal or, with "0x",
// hexadecimal (read as the 32 bits it gives). Written as "%ld".
class ScalarValueSetting : public SettingsArgvDispatcher
{
public:
	// The error texts are not copied.
	ScalarValueSetting(const char* name, int32 defaultValue, const char* valueExpectedError,
	                   const char* wrongValueError, int32 min = Y_INT32_MIN,
	                   int32 max = Y_INT32_MAX);

	int32 Value() const { return fValue; }
	void ValueChanged(int32 newValue) { fValue = newValue; }
	// The value as it is written; 16 bytes are always enough.
	virtual void GetValueAsString(char* buffer, size_t size) const;

	const char* Handle(const char* const* argv) override;

protected:
	void SaveSettingValue(Settings* settings) override;
	bool NeedsSaving() const override { return fValue != fDefaultValue; }

	int32 fDefaultValue;
	int32 fValue;
	int32 fMax;
	int32 fMin;
	const char* fValueExpectedErrorString;
	const char* fWrongValueErrorString;
};

// The same, written as "0x%08lx" (colours, say).
class HexScalarValueSetting : public ScalarValueSetting
{
public:
	using ScalarValueSetting::ScalarValueSetting;

	void GetValueAsString(char* buffer, size_t size) const override;

protected:
	void SaveSettingValue(Settings* settings) override;
};

// "on" or "off".
class BooleanValueSetting : public ScalarValueSetting
{
public:
	BooleanValueSetting(const char* name, bool defaultValue);

	bool Value() const { return fValue != 0; }
	void SetValue(bool value) { fValue = value ? 1 : 0; }

	const char* Handle(const char* const* argv) override;

protected:
	void SaveSettingValue(Settings* settings) override;
};

// Any text; written between double quotes, with `"`, `\` and line ends
// escaped by a backslash so that every value reads back as it was.
class StringValueSetting : public SettingsArgvDispatcher
{
public:
	// The default and the error texts are not copied.
	StringValueSetting(const char* name, const char* defaultValue, const char* valueExpectedError,
	                   const char* wrongValueError);
	~StringValueSetting() override;

	// The current text ("" when unset); the next ValueChanged replaces it.
	const char* Value() const { return fValue.String(); }
	// False, keeping the old text, for a text longer than the reader reads
	// back (ArgvParser::kMaxWordLength), which a save would lose.
	bool ValueChanged(const char* newValue);

	const char* Handle(const char* const* argv) override;

protected:
	void SaveSettingValue(Settings* settings) override;
	bool NeedsSaving() const override;

	const char* fDefaultValue;
	const char* fValueExpectedErrorString;
	const char* fWrongValueErrorString;
	YString fValue;
};

// One of a null-terminated array of accepted texts.
class EnumeratedStringValueSetting : public StringValueSetting
{
public:
	// The array and its texts are not copied.
	EnumeratedStringValueSetting(const char* name, const char* defaultValue,
	                             const char** acceptedValues, const char* valueExpectedError,
	                             const char* wrongValueError);

	const char* Handle(const char* const* argv) override;

private:
	const char** fAcceptedValues;
};

} // namespace YPrivate
