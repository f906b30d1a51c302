// The column text of a typed attribute of any name: read from the node by
// the column's type code, shown, compared and edited by that type.
#include "poseview/WidgetAttributeText.h"

#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "services/Model.h"
#include "services/Utilities.h"

#include "interface/Alert.h"
#include "interface/TextView.h"
#include "storage/Node.h"
#include "storage/ParseDate.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace YPrivate {

namespace {

// Type codes whose values are numbers read from 1 to 8 stored bytes.
bool IsNumberType(uint32 type)
{
	// Types not listed here, apart from strings, are left unread by _ReadValue and show as "-".
	switch (type) {
	case Y_BOOL_TYPE:
	case Y_INT8_TYPE:
	case Y_UINT8_TYPE:
	case Y_CHAR_TYPE:
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
	case Y_INT64_TYPE:
	case Y_UINT64_TYPE:
	case Y_OFF_T_TYPE:
	case Y_SSIZE_T_TYPE:
	case Y_TIME_TYPE:
	case Y_FLOAT_TYPE:
	case Y_DOUBLE_TYPE:
		return true;
	default:
		return false;
	}
}

bool IsRealType(uint32 type)
{
	return type == Y_FLOAT_TYPE || type == Y_DOUBLE_TYPE;
}

// A byte that shows as itself.
bool IsPrintable(uint8 byte)
{
	return byte >= 0x20 && byte < 0x7F;
}

// Puts the larger value first. It compares instead of subtracting, since a difference of two
// 64-bit values could overflow. Two doubles go to the overload below, which is preferred to a
// template.
template <typename T> int CompareLargerFirst(T mine, T theirs)
{
	return mine > theirs ? -1 : mine == theirs ? 0 : 1;
}

// A stored value that is not a number sorts after every number and equal to
// another one, so that the order stays one.
int CompareLargerFirst(double mine, double theirs)
{
	// Comparisons with a NaN are false, so without this line NaN against 1 and 1 against NaN would
	// both answer 1, and a sort would have no consistent order to follow.
	if (std::isnan(mine) || std::isnan(theirs))
		return std::isnan(mine) == std::isnan(theirs) ? 0 : std::isnan(mine) ? 1 : -1;
	return mine > theirs ? -1 : mine == theirs ? 0 : 1;
}

void Alert(const char* text, alert_type type)
{
	YAlert* alert = new YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, type);
	alert->SetShortcut(0, Y_ESCAPE);
	alert->Go();
}

// What the text says as a boolean: false for "0...", "of...", "no",
// "fals..." (without regard to case) and the empty text, else true.
bool ParseBool(const char* text)
{
	// "no" must match as a whole while the others match as prefixes, so "Off" and "FALSE" are
	// false but "north" is true.
	return !(text[0] == '\0' || text[0] == '0' || strncasecmp(text, "of", 2) == 0 ||
	         strcasecmp(text, "no") == 0 || strncasecmp(text, "fals", 4) == 0);
}

} // namespace

// Starts stale, so the node is not read until the value is first needed.
GenericAttributeText::GenericAttributeText(Model* model, const YColumn* column)
    : WidgetAttributeText(model, column), fValue{}, fValueStale(true)
{
}

// Sets up the missing value first, so that each early return leaves "-" and no value. The stale
// flag is cleared even then: a failed read is not repeated by each fit or comparison, but by
// CheckAttributeChanged or after a committed edit.
void GenericAttributeText::_ReadValue()
{
	fFullText = "-";
	fValue.integer = 0;
	fHasValue = false;
	fValueStale = false;

	ModelNodeLazyOpener opener(fModel);
	if (opener.OpenNode() != Y_OK || fModel->Node() == nullptr)
		return;
	YNode* node = fModel->Node();
	uint32 type = fColumn->AttrType();
	const char* name = fColumn->AttrName();

	if (type == Y_STRING_TYPE) {
		// One byte more than is read, for the terminator added below.
		char buffer[kMaxStringLength + 1];
		ssize_t length = node->ReadAttr(name, type, 0, buffer, kMaxStringLength);
		if (length > 0) {
			buffer[length] = '\0';
			// Stops at the first zero byte, so a terminator stored with the string does not become
			// part of the text.
			fFullText.SetTo(buffer);
			fHasValue = true;
		}
		return;
	}
	if (!IsNumberType(type))
		return;

	attr_info info;
	// The size bounds the read into the eight bytes below, so it has to be checked before that
	// read.
	if (node->GetAttrInfo(name, &info) != Y_OK || info.size < 1 || info.size > 8)
		return;
	uint8 bytes[8] = {};
	if (node->ReadAttr(name, type, 0, bytes, size_t(info.size)) != info.size)
		return;

	// Floats by their stored size, integers sign-extended from theirs, so
	// that a value stored narrower or wider than the column's type still
	// reads as itself.
	if (IsRealType(type)) {
		if (info.size == 4) {
			float value;
			memcpy(&value, bytes, sizeof(value));
			fValue.real = value;
		} else if (info.size == 8) {
			memcpy(&fValue.real, bytes, sizeof(fValue.real));
		} else {
			return;
		}
	} else if (type == Y_BOOL_TYPE || type == Y_UINT8_TYPE || type == Y_CHAR_TYPE) {
		// One unsigned byte whatever the stored size: 0xFF reads as 255, where the signed case
		// below makes it -1.
		fValue.integer = bytes[0];
	} else {
		switch (info.size) {
		case 1:
			fValue.integer = int8(bytes[0]);
			break;
		case 2: {
			int16 value;
			memcpy(&value, bytes, sizeof(value));
			fValue.integer = value;
			break;
		}
		case 4: {
			int32 value;
			memcpy(&value, bytes, sizeof(value));
			fValue.integer = value;
			break;
		}
		case 8:
			memcpy(&fValue.integer, bytes, sizeof(fValue.integer));
			break;
		// Sizes of 3, 5, 6 and 7 bytes match no integer type and count as no value.
		default:
			return;
		}
	}
	fHasValue = true;
	// The width is large enough that sizes and times come out in their widest form. This full text
	// is what editing and PreferredWidth start from.
	_FormatValue(&fFullText, 100000, nullptr);
}

// Width and view matter for sizes and times only; the other types are written in full, and
// FitValue cuts them. Integers are narrowed to the column's type first, as Compare does.
void GenericAttributeText::_FormatValue(YString* result, float width, const YPoseView* view)
{
	int64 value = fValue.integer;
	switch (fColumn->AttrType()) {
	case Y_BOOL_TYPE:
		result->SetTo(value != 0 ? "true" : "false");
		break;
	case Y_INT8_TYPE:
		result->SetToFormat("%d", int(int8(value)));
		break;
	case Y_UINT8_TYPE:
		result->SetToFormat("%u", unsigned(uint8(value)));
		break;
	case Y_CHAR_TYPE:
		if (IsPrintable(uint8(value)))
			result->SetToFormat("%c", char(value));
		else
			result->SetTo("-");
		break;
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
		result->SetToFormat("%d", int(int16(value)));
		break;
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
		result->SetToFormat("%ld", long(int32(value)));
		break;
	case Y_INT64_TYPE:
	case Y_UINT64_TYPE:
		result->SetToFormat("%lld", static_cast<long long>(value));
		break;
	case Y_FLOAT_TYPE:
	case Y_DOUBLE_TYPE: {
		double real = fValue.real;
		// Three decimals would turn 0.0004 into "0.000", and large numbers would grow wide. So
		// 25000 shows as "2.500e+04", while 12.5 shows as "12.500".
		if (std::fabs(real) >= 10000 || std::fabs(real) < 0.01)
			result->SetToFormat("%.3e", real);
		else
			result->SetToFormat("%.3f", real);
		break;
	}
	case Y_OFF_T_TYPE:
		TruncFileSize(result, value, view, width);
		break;
	case Y_TIME_TYPE:
		TruncTime(result, value, view, width);
		break;
	case Y_SSIZE_T_TYPE:
		// A positive value is a size; zero and negative ones are status codes, shown by their
		// text.
		if (value > 0)
			TruncFileSize(result, value, view, width);
		else
			result->SetToFormat("%s", status_string(status_t(value)));
		break;
	default:
		result->SetTo("-");
		break;
	}
}

void GenericAttributeText::FitValue(YString* result, const YPoseView* view)
{
	if (fValueStale)
		_ReadValue();
	fFittedWidth = fColumn->Width();
	uint32 type = fColumn->AttrType();
	// These types have shorter forms to choose from, so they are formatted anew for the width
	// instead of being cut from the full text. A status code in a Y_SSIZE_T_TYPE column is plain
	// text and is cut like a string.
	bool sized = type == Y_OFF_T_TYPE || type == Y_TIME_TYPE ||
	             (type == Y_SSIZE_T_TYPE && fValue.integer > 0);
	// Without a value the number is 0, which would be formatted as a real size or date; the other
	// branch shows the "-" instead.
	if (fHasValue && sized) {
		_FormatValue(result, fFittedWidth, view);
		fTextWidth = YPoseView::StringWidth(result->String());
	} else {
		YString showable;
		// Done before the cut, so that truncation works on valid UTF-8. The full text keeps the
		// bytes as they were read.
		MakeShowable(fFullText.String(), &showable);
		fTextWidth = TruncString(result, showable.String(), showable.Length(), view, fFittedWidth,
		                         Y_TRUNCATE_MIDDLE);
	}
	fTextDirty = false;
}

// Reads the node even when the value is not stale. The answer is the dirty flag, so it is also
// true while an earlier change still waits to be fitted.
bool GenericAttributeText::CheckAttributeChanged()
{
	Value oldValue = fValue;
	bool hadValue = fHasValue;
	YString oldText(fFullText);
	_ReadValue();
	// Compares the bits, not the numbers: a stored NaN is unequal to itself and would otherwise
	// count as changed on each check.
	if (hadValue != fHasValue || memcmp(&oldValue, &fValue, sizeof(fValue)) != 0 ||
	    oldText != fFullText)
		fTextDirty = true;
	return fTextDirty;
}

int GenericAttributeText::Compare(WidgetAttributeText& other, const YPoseView*)
{
	// A text of another kind has no comparable value and counts as equal.
	GenericAttributeText* text = dynamic_cast<GenericAttributeText*>(&other);
	if (text == nullptr)
		return 0;
	// Both sides must be read before fHasValue is looked at, since it is false until the first
	// read.
	if (fValueStale)
		_ReadValue();
	if (text->fValueStale)
		text->_ReadValue();
	// A missing value sorts before any value; two missing ones are equal,
	// so that the order stays one.
	if (!fHasValue || !text->fHasValue)
		return fHasValue == text->fHasValue ? 0 : fHasValue ? 1 : -1;

	int64 mine = fValue.integer;
	int64 theirs = text->fValue.integer;
	switch (fColumn->AttrType()) {
	case Y_STRING_TYPE:
		// Strings sort upward and without regard to case, unlike the numbers below, which put the
		// larger first.
		return strcasecmp(fFullText.String(), text->fFullText.String());
	case Y_CHAR_TYPE: {
		// Made into one-character strings so that letters compare without regard to case, too.
		char a[2] = {char(mine), '\0'};
		char b[2] = {char(theirs), '\0'};
		return strcasecmp(a, b);
	}
	case Y_BOOL_TYPE:
	case Y_UINT8_TYPE:
		return CompareLargerFirst(uint8(mine), uint8(theirs));
	case Y_INT8_TYPE:
		return CompareLargerFirst(int8(mine), int8(theirs));
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
		return CompareLargerFirst(int16(mine), int16(theirs));
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
		return CompareLargerFirst(int32(mine), int32(theirs));
	case Y_FLOAT_TYPE:
	case Y_DOUBLE_TYPE:
		return CompareLargerFirst(fValue.real, text->fValue.real);
	default:
		// Times too: they are kept in 64 bits.
		return CompareLargerFirst(mine, theirs);
	}
}

// Measures the whole text, independent of the column's present width.
float GenericAttributeText::PreferredWidth(const YPoseView*)
{
	if (fValueStale)
		_ReadValue();
	YString showable;
	MakeShowable(fFullText.String(), &showable);
	return YPoseView::StringWidth(showable.String());
}

void GenericAttributeText::SetUpEditing(YTextView* textView)
{
	if (fValueStale)
		_ReadValue();
	// The same limit as for reading, so a string typed to the full length is read back whole.
	textView->SetMaxBytes(kMaxStringLength);
	YString showable;
	MakeShowable(fFullText.String(), &showable);
	textView->SetText(showable.String());
}

bool GenericAttributeText::CommitEditedText(YTextView* textView)
{
	const char* text = textView->Text();
	YString shown;
	// The editor was filled with the showable form. Comparing with it as well keeps an untouched
	// text from being written back, which would replace ill-formed bytes on disk with replacement
	// characters.
	MakeShowable(fFullText.String(), &shown);
	if (fFullText == text || shown == text)
		return false;
	if (!_CommitEditedTextFlavor(textView, text))
		return false;
	fFullText = text;
	fTextDirty = true;
	// The next use reads back what was really stored, which can differ from what was typed: "yes"
	// in a boolean column comes back as "true".
	fValueStale = true;
	return true;
}

bool GenericAttributeText::_CommitEditedTextFlavor(YTextView*, const char* text)
{
	// Opened only to refuse early when the entry cannot be reached; the write itself goes through
	// the model.
	YNode node(fModel->EntryRef());
	if (node.InitCheck() != Y_OK)
		return false;

	uint32 type = fColumn->AttrType();
	uint8 data[8] = {};
	const void* buffer = data;
	size_t size = 0;
	// Sets the bytes and the size from the argument's type, so the cast in each call below decides
	// how wide the value is stored.
	auto store = [&](auto value) {
		memcpy(data, &value, sizeof(value));
		size = sizeof(value);
	};
	switch (type) {
	case Y_BOOL_TYPE:
		store(uint8(ParseBool(text) ? 1 : 0));
		break;
	case Y_INT8_TYPE:
	case Y_UINT8_TYPE:
		store(int8(StringToScalar(text)));
		break;
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
		store(int16(StringToScalar(text)));
		break;
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
		store(int32(StringToScalar(text)));
		break;
	case Y_INT64_TYPE:
	case Y_UINT64_TYPE:
	case Y_OFF_T_TYPE:
		store(int64(StringToScalar(text)));
		break;
	case Y_TIME_TYPE: {
		// The current time is the base for dates given relative to now.
		time_t when = parsedate(text, time(nullptr));
		if (when == -1) {
			Alert("That is not a date the system can read. Please type another one.",
			      Y_WARNING_ALERT);
			return false;
		}
		// Four bytes as before, eight for a date past what they hold.
		if (when >= INT32_MIN && when <= INT32_MAX)
			store(int32(when));
		else
			store(int64(when));
		break;
	}
	case Y_CHAR_TYPE:
		// An empty text is refused here as well, since its first byte is the terminator.
		if (!IsPrintable(uint8(text[0]))) {
			Alert("Sorry, The 'Character' attribute cannot store a multi-byte glyph.",
			      Y_STOP_ALERT);
			return false;
		}
		store(text[0]);
		break;
	case Y_FLOAT_TYPE: {
		float value;
		// Needs a number at the start only: "3.5 kg" is stored as 3.5.
		if (sscanf(text, "%f", &value) != 1)
			return false;
		store(value);
		break;
	}
	case Y_DOUBLE_TYPE: {
		double value;
		if (sscanf(text, "%lf", &value) != 1)
			return false;
		store(value);
		break;
	}
	case Y_STRING_TYPE:
		// Written straight from the editor's text, which would not fit the eight bytes of `data`.
		// The terminator is stored with it.
		buffer = text;
		size = strlen(text) + 1;
		break;
	default:
		// Y_SSIZE_T_TYPE ends here too: it is shown but cannot be edited.
		Alert("Sorry, you cannot edit that attribute.", Y_STOP_ALERT);
		return false;
	}

	ssize_t written = fModel->WriteAttr(fColumn->AttrName(), type, 0, buffer, size);
	// A short write counts as a failure. The sign is tested first, because a negative count cast
	// to size_t would become a huge number.
	if (written < 0 || size_t(written) != size) {
		Alert("There was an error writing the attribute.", Y_WARNING_ALERT);
		fHasValue = false;
		return false;
	}
	fHasValue = true;
	return true;
}

} // namespace YPrivate
