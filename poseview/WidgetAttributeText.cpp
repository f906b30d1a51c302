// The column texts' common part: choosing the kind, the cache of the fitted
// text, and the fitting of strings, sizes and times to a width.
#include "poseview/WidgetAttributeText.h"

#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "services/InterfaceUtils.h"
#include "services/Model.h"

#include "interface/View.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace YPrivate {

namespace {

// What the fitting measures with: the pose views' shared font, or a view's
// own font (the info window's lines).
class PoseViewMeasure
{
public:
	float Width(const char* text) const { return YPoseView::StringWidth(text); }
	void Truncate(YString* text, uint32 mode, float width) const
	{
		YPoseView::CurrentFont().TruncateString(text, mode, width);
	}
};

// Borrows the view, which must outlive the measure; AttrAsString builds one per call on the stack.
class ViewMeasure
{
public:
	explicit ViewMeasure(const YView* view) : fView(view) {}
	float Width(const char* text) const { return fView->StringWidth(text); }
	void Truncate(YString* text, uint32 mode, float width) const
	{
		fView->TruncateString(text, mode, width);
	}

private:
	const YView* fView;
};

// The whole text is tried first, so a text that fits is not cut. After a cut the width is measured
// again, because the cut text may be narrower than the room it was given. `length` counts bytes of
// `text`.
template <class Measure>
float TruncStringBase(YString* result, const char* text, int32 length, const Measure& measure,
                      float width, uint32 mode)
{
	result->SetTo(text, length);
	float textWidth = measure.Width(result->String());
	if (textWidth <= width)
		return textWidth;
	measure.Truncate(result, mode, width);
	return measure.Width(result->String());
}

// Widest first: two decimals, one, none, none without the blank.
const char* const kSizeFormats[] = {"%.2f %s", "%.1f %s", "%.f %s", "%.f%s"};

// Tries shorter and shorter forms of the size until one fits. With room enough 1536 becomes 1.5,
// is printed as "1.50 KB" and loses its last zero: "1.5 KB". The size -1 means that there is none
// and gives "-", whatever the width.
template <class Measure>
float TruncFileSizeBase(YString* result, int64 size, const Measure& measure, float width)
{
	if (size == -1) {
		result->SetTo("-");
		return measure.Width("-");
	}
	char buffer[128];
	// Below 1024 there are no decimals to drop, so only the unit is shortened. Whether the short
	// form fits is tested after the branches, where it may still be cut.
	if (size < 1024) {
		snprintf(buffer, sizeof(buffer), "%lld bytes", static_cast<long long>(size));
		if (measure.Width(buffer) > width)
			snprintf(buffer, sizeof(buffer), "%lld B", static_cast<long long>(size));
	} else {
		const char* unit;
		long double value = size;
		// The largest unit is tested first, so the first match leaves a value of at least 1. The
		// shifts are done in 64 bits because 1 << 40 does not fit an int.
		if (size >= (int64(1) << 40)) {
			unit = "TB";
			value /= (int64(1) << 40);
		} else if (size >= (int64(1) << 30)) {
			unit = "GB";
			value /= (int64(1) << 30);
		} else if (size >= (int64(1) << 20)) {
			unit = "MB";
			value /= (int64(1) << 20);
		} else {
			unit = "KB";
			value /= 1024;
		}
		// The first format that fits is the answer. When none does, the buffer still holds the
		// last and shortest one, which the code after the branches cuts.
		for (const char* format : kSizeFormats) {
			snprintf(buffer, sizeof(buffer), format, static_cast<double>(value), unit);
			// 2.50 MB reads as 2.5 MB; 2.05 MB stays.
			if (char* point = strrchr(buffer, '.');
			    point != nullptr && point[1] != '\0' && point[2] == '0')
				memmove(point + 2, point + 3, strlen(point + 3) + 1);
			float textWidth = measure.Width(buffer);
			if (textWidth <= width) {
				result->SetTo(buffer);
				return textWidth;
			}
		}
	}
	float textWidth = measure.Width(buffer);
	result->SetTo(buffer);
	if (textWidth <= width)
		return textWidth;
	// Cut at the end, so that the leading digits are the last to go.
	measure.Truncate(result, Y_TRUNCATE_END, width);
	return measure.Width(result->String());
}

// Walks the variants of TimeFormat from 0, the widest, and takes the first that fits. The loop
// ends when TimeFormat refuses variant 6, and the buffer then holds variant 5, the bare numeric
// date.
template <class Measure>
float TruncTimeBase(YString* result, int64 seconds, const Measure& measure, float width)
{
	OrchardSettings settings;
	FormatSeparator separator = settings.TimeFormatSeparator();
	DateOrder order = settings.DateOrderFormat();
	bool clock24 = settings.ClockIs24Hr();

	time_t time = static_cast<time_t>(seconds);
	struct tm local;
	// Fails for a time whose year does not fit into a struct tm, which a damaged 64-bit value can
	// hold.
	if (localtime_r(&time, &local) == nullptr) {
		result->SetTo("-");
		return measure.Width("-");
	}
	char buffer[256] = "";
	YString format;
	for (int32 variant = 0;
	     WidgetAttributeText::TimeFormat(format, variant, separator, order, clock24) == Y_OK;
	     variant++) {
		// On a return of 0 strftime leaves the buffer's contents undefined, so it is emptied
		// before it is measured.
		if (strftime(buffer, sizeof(buffer), format.String(), &local) == 0)
			buffer[0] = '\0';
		float textWidth = measure.Width(buffer);
		if (textWidth <= width) {
			result->SetTo(buffer);
			return textWidth;
		}
	}
	// Not even the numeric date fits: it is cut in the middle.
	result->SetTo(buffer);
	measure.Truncate(result, Y_TRUNCATE_MIDDLE, width);
	return measure.Width(result->String());
}

// The length of the well-formed UTF-8 sequence at `text` (at most `left`
// bytes), and its code point; 0 when it is not well formed.
int32 DecodeSequence(const uint8* text, size_t left, uint32* codePoint)
{
	// The first byte is read without a look at `left`, so the caller must have at least one byte
	// remaining.
	uint8 lead = text[0];
	if (lead < 0x80) {
		*codePoint = lead;
		return 1;
	}
	int32 length;
	uint32 value;
	uint32 minimum;
	// 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start an overlong form
	// of ASCII. Neither range is taken as a lead byte.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		value = lead & 0x1F;
		minimum = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		value = lead & 0x0F;
		minimum = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		// Lead bytes above 0xF4 would give code points past 0x10FFFF.
		length = 4;
		value = lead & 0x07;
		minimum = 0x10000;
	} else {
		return 0;
	}
	// Must come before the loop, which reads `length` bytes and would otherwise run past the end
	// of a text cut inside a sequence.
	if (left < size_t(length))
		return 0;
	for (int32 i = 1; i < length; i++) {
		if ((text[i] & 0xC0) != 0x80)
			return 0;
		// Each continuation byte adds six bits: for E2 82 AC the value goes from 0x02 to 0x82 to
		// 0x20AC.
		value = (value << 6) | (text[i] & 0x3F);
	}
	// The minimum refuses overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800.
	// Surrogates are not characters in UTF-8, and F4 90 80 80 would be past the last code point.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*codePoint = value;
	return length;
}

} // namespace

// ---- Choosing the kind ----

WidgetAttributeText* WidgetAttributeText::NewWidgetText(Model* model, const YColumn* column,
                                                        const YPoseView* view)
{
	// The text is made with new and handed to the caller. Names are compared exactly, including
	// case.
	const char* name = column->AttrName();
	if (strcmp(name, kAttrPath) == 0)
		return new PathAttributeText(model, column);
	if (strcmp(name, kAttrMIMEType) == 0)
		return new KindAttributeText(model, column);
	if (strcmp(name, kAttrStatName) == 0)
		return new NameAttributeText(model, column);
	if (strcmp(name, kAttrStatSize) == 0)
		return new SizeAttributeText(model, column);
	if (strcmp(name, kAttrStatModified) == 0)
		return new ModificationTimeAttributeText(model, column);
	if (strcmp(name, kAttrStatCreated) == 0)
		return new CreationTimeAttributeText(model, column);
	if (strcmp(name, kAttrStatMode) == 0)
		return new ModeAttributeText(model, column);
	// Owner and group share one class; the flag chooses the group.
	if (strcmp(name, kAttrStatOwner) == 0)
		return new OwnerAttributeText(model, column, false);
	if (strcmp(name, kAttrStatGroup) == 0)
		return new OwnerAttributeText(model, column, true);
	if (strcmp(name, kAttrOpenWithRelation) == 0)
		return new OpenWithRelationAttributeText(model, column, view);
	if (strcmp(name, kAttrAppVersion) == 0)
		return new AppShortVersionAttributeText(model, column);
	if (strcmp(name, kAttrSystemVersion) == 0)
		return new SystemShortVersionAttributeText(model, column);
	if (strcmp(name, kAttrOriginalPath) == 0)
		return new OriginalPathAttributeText(model, column);
	// No pseudo attribute matched, so the name is taken as that of an attribute stored on the
	// node.
	return new GenericAttributeText(model, column);
}

// ---- The fitted text ----

WidgetAttributeText::WidgetAttributeText(Model* model, const YColumn* column)
    : fModel(model), fColumn(column), fFittedWidth(0), fTextWidth(0), fTextDirty(true),
      fHasValue(false)
{
}

WidgetAttributeText::~WidgetAttributeText() = default;

// Kinds that do not override this leave the editor as it is.
void WidgetAttributeText::SetUpEditing(YTextView*) {}

// The pointer is into fFittedText, so it must not be kept across a later refit.
const char* WidgetAttributeText::FittingText(const YPoseView* view)
{
	if (fTextDirty || fColumn->Width() != fFittedWidth || !fHasValue)
		CheckViewChanged(view);
	return fFittedText.String();
}

// May refit just as FittingText does, and so change the fitted text too. CurrentWidth answers the
// last width without that.
float WidgetAttributeText::Width(const YPoseView* view)
{
	if (fTextDirty || fColumn->Width() != fFittedWidth || !fHasValue)
		CheckViewChanged(view);
	return fTextWidth;
}

// Fits into a string of its own, so that the old text is still there to compare with. FitValue
// updates the widths and the dirty flag even when the text turns out the same and the answer is
// false.
bool WidgetAttributeText::CheckViewChanged(const YPoseView* view)
{
	YString fitted;
	FitValue(&fitted, view);
	if (fitted == fFittedText)
		return false;
	fFittedText.Adopt(fitted);
	return true;
}

// Looks the volume up on each call, by the device of the entry's node. A volume that cannot be
// looked up counts as not writable.
bool WidgetAttributeText::IsEditable() const
{
	if (!fColumn->Editable())
		return false;
	YVolume volume(fModel->NodeRef()->device);
	return volume.InitCheck() == Y_OK && !volume.IsReadOnly();
}

// ---- Fitting ----

float WidgetAttributeText::TruncString(YString* result, const char* text, int32 length,
                                       const YPoseView*, float width, uint32 truncateMode)
{
	return TruncStringBase(result, text, length, PoseViewMeasure(), width, truncateMode);
}

float WidgetAttributeText::TruncFileSize(YString* result, int64 size, const YPoseView*, float width)
{
	// The view is not used, since the pose views share one font. GenericAttributeText::_ReadValue
	// relies on this and passes null.
	return TruncFileSizeBase(result, size, PoseViewMeasure(), width);
}

float WidgetAttributeText::TruncTime(YString* result, int64 seconds, const YPoseView*, float width)
{
	return TruncTimeBase(result, seconds, PoseViewMeasure(), width);
}

// Variant 0 has the full weekday and month names and seconds, 1 shortens both names, 2 drops the
// seconds, 3 the weekday, 4 makes the date numeric and 5 drops the time. With day first and a
// 24-hour clock, variant 2 is "%a, %d %b %Y, %H:%M".
status_t WidgetAttributeText::TimeFormat(YString& format, int32 variant, FormatSeparator separator,
                                         DateOrder order, bool clock24)
{
	// This refusal is also what ends the loop in TruncTimeBase.
	if (variant < 0 || variant > 5)
		return Y_ERROR;
	const char* time;
	if (variant <= 1)
		time = clock24 ? "%H:%M:%S" : "%I:%M:%S %p";
	else
		time = clock24 ? "%H:%M" : "%I:%M %p";

	// The "!" is a placeholder: for the letter of the month's conversion in the named dates, so
	// that "%!" becomes "%B" or "%b", and for the separator in the numeric ones.
	YString date;
	if (variant <= 3) {
		date = order == kYMDFormat ? "%Y %! %d" : order == kDMYFormat ? "%d %! %Y" : "%! %d %Y";
		date.ReplaceAll("!", variant == 0 ? "B" : "b");
	} else {
		date = order == kYMDFormat ? "%y!%m!%d" : order == kDMYFormat ? "%d!%m!%y" : "%m!%d!%y";
		static const char* const kSeparators[] = {"", " ", "-", "/", "\\", "."};
		// The setting indexes the table, so a value outside the known separators takes entry 0.
		int32 which = separator >= kNoSeparator && separator <= kDotSeparator ? separator : 0;
		date.ReplaceAll("!", kSeparators[which]);
	}

	YString result;
	if (variant == 0)
		result = "%A, ";
	else if (variant <= 2)
		result = "%a, ";
	result << date;
	if (variant <= 4)
		result << ", " << time;
	format.Adopt(result);
	return Y_OK;
}

status_t WidgetAttributeText::AttrAsString(const Model* model, YString* result,
                                           const char* attrName, uint32 attrType, float width,
                                           const YView* view, int64* valueOut)
{
	// Comes first because the stat data and the entry are read from the model below.
	if (model->InitCheck() != Y_OK)
		return model->InitCheck();
	ViewMeasure measure(view);
	switch (attrType) {
	case Y_TIME_TYPE: {
		int64 seconds;
		if (strcmp(attrName, kAttrStatModified) == 0)
			seconds = model->StatBuf()->st_mtime;
		else if (strcmp(attrName, kAttrStatCreated) == 0)
			seconds = model->StatBuf()->st_crtime;
		else
			return Y_ERROR;
		TruncTimeBase(result, seconds, measure, width);
		// Hands out the unformatted seconds, for times only; a path leaves valueOut untouched.
		if (valueOut != nullptr)
			*valueOut = seconds;
		return Y_OK;
	}
	case Y_STRING_TYPE: {
		if (strcmp(attrName, kAttrPath) != 0)
			return Y_ERROR;
		YEntry entry(model->EntryRef());
		YPath path;
		// Stays "-" when the entry has no path to give, and the call still succeeds.
		YString text("-");
		if (entry.InitCheck() == Y_OK && entry.GetPath(&path) == Y_OK) {
			text = path.Path();
			TruncateLeaf(&text);
		}
		// A width of zero or less asks for the whole path. Times have no such case and are fitted
		// to whatever width is given.
		if (width > 0)
			TruncStringBase(result, text.String(), text.Length(), measure, width,
			                Y_TRUNCATE_MIDDLE);
		else
			result->Adopt(text);
		return Y_OK;
	}
	default:
		// A code nothing formats: 'kszt', the size one of another view,
		// included, so that no caller takes an untouched result for one.
		return Y_ERROR;
	}
}

// The result is built aside and handed over at the end, so `text` may point into `result` itself.
void WidgetAttributeText::MakeShowable(const char* text, YString* result)
{
	static const char kReplacement[] = "\xEF\xBF\xBD";
	YString showable;
	const uint8* bytes = reinterpret_cast<const uint8*>(text);
	size_t length = strlen(text);
	size_t at = 0;
	while (at < length) {
		uint32 codePoint = 0;
		int32 count = DecodeSequence(bytes + at, length - at, &codePoint);
		if (count == 0) {
			showable << kReplacement;
			// Skips just one byte, since the next may start a sound sequence: 41 C3 42 becomes
			// "A", a replacement character and "B".
			at++;
			continue;
		}
		// Covers the control characters below the blank, DEL, and the second control range at 0x80
		// to 0x9F, which arrives here as two-byte sequences.
		bool control =
		    codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0);
		if (control)
			showable << kReplacement;
		else
			showable.Append(text + at, count);
		at += count;
	}
	result->Adopt(showable);
}

} // namespace YPrivate
