// WidgetAttributeText and its kinds: the text one pose shows in one column.
// A text turns a Model and a YColumn into a value, formats it, fits it into
// the column's width with the pose views' font, caches the result, compares
// two poses for sorting, and commits in-place edits of the value (the
// editor is the text widget's). The kind is chosen once, by the column's
// attribute name, when a pose's text widget is made. Pseudo attributes such
// as "_stat/size" are never stored: they name values of the entry's stat
// data, its path or other sources. Every other name is read from the node as
// a typed attribute.
//
// Texts read from disk are shown as valid UTF-8: a byte sequence that is not
// becomes the replacement character, and so do control characters, so that a
// name of any bytes draws on one line and can still be renamed.
#pragma once

#include "services/Attributes.h"
#include "services/OrchardSettings.h"

#include "interface/InterfaceDefs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

class YTextView;
class YView;

namespace YPrivate {

class Model;
class YColumn;
class YPoseView;

// The pseudo attributes the kinds are chosen by.
inline constexpr char kAttrStatName[] = "_stat/name";
inline constexpr char kAttrStatSize[] = "_stat/size";
inline constexpr char kAttrStatModified[] = "_stat/modified";
inline constexpr char kAttrStatCreated[] = "_stat/created";
inline constexpr char kAttrStatMode[] = "_stat/mode";
inline constexpr char kAttrStatOwner[] = "_stat/owner";
inline constexpr char kAttrStatGroup[] = "_stat/group";
inline constexpr char kAttrPath[] = "_orc/path";
inline constexpr char kAttrOriginalPath[] = "_orc/original_path";
inline constexpr char kAttrOpenWithRelation[] = "_orc/open_with_relation";
inline constexpr char kAttrAppVersion[] = "_orc/app_version";
inline constexpr char kAttrSystemVersion[] = "_orc/system_version";

// The longest name an entry may be given, in bytes.
constexpr int32 kMaxNameLength = 255;

class WidgetAttributeText
{
public:
	// The kind the column's attribute name selects. Only the open-with
	// relation keeps the view.
	static WidgetAttributeText* NewWidgetText(Model* model, const YColumn* column,
	                                          const YPoseView* view);

	WidgetAttributeText(Model* model, const YColumn* column);
	virtual ~WidgetAttributeText();
	WidgetAttributeText(const WidgetAttributeText&) = delete;
	WidgetAttributeText& operator=(const WidgetAttributeText&) = delete;

	// Reads the value again; whether it changed (the text is then dirty).
	virtual bool CheckAttributeChanged() = 0;
	// Negative, zero or positive against a text of the same column.
	virtual int Compare(WidgetAttributeText& other, const YPoseView* view) = 0;
	virtual void SetUpEditing(YTextView* textView);
	// Commits the editor's text; whether the entry changed.
	virtual bool CommitEditedText(YTextView* textView) = 0;
	// The width the value needs untruncated.
	virtual float PreferredWidth(const YPoseView* view) = 0;

	// The fitted text and its width, refitted first when the text is dirty,
	// the column's width changed or there is no value.
	const char* FittingText(const YPoseView* view);
	float Width(const YPoseView* view);
	float CurrentWidth() const { return fTextWidth; }
	// Refits; whether the fitted text changed.
	bool CheckViewChanged(const YPoseView* view);
	void SetDirty(bool dirty) { fTextDirty = dirty; }
	bool IsDirty() const { return fTextDirty; }
	bool HasValue() const { return fHasValue; }
	// The column is editable and the entry's volume writable.
	bool IsEditable() const;

	Model* TargetModel() const { return fModel; }
	const YColumn* Column() const { return fColumn; }

	// Fitting with the pose views' font; each answers the result's width.
	static float TruncString(YString* result, const char* text, int32 length, const YPoseView* view,
	                         float width, uint32 truncateMode = Y_TRUNCATE_MIDDLE);
	static float TruncFileSize(YString* result, int64 size, const YPoseView* view, float width);
	static float TruncTime(YString* result, int64 seconds, const YPoseView* view, float width);

	// The time, or path, text of an attribute fitted with the view's own font
	// (the info window's lines): 0, -1 for an attribute it does not format,
	// or the Model's error.
	static status_t AttrAsString(const Model* model, YString* result, const char* attrName,
	                             uint32 attrType, float width, const YView* view,
	                             int64* valueOut = nullptr);

	// A format for strftime of one of the six date and time variants, widest
	// first; -1 for a variant over 5 (the format is then unchanged).
	static status_t TimeFormat(YString& format, int32 variant, FormatSeparator separator,
	                           DateOrder order, bool clock24);

	// The text as it is shown and edited: valid UTF-8, with a replacement
	// character for each ill-formed sequence and control character.
	static void MakeShowable(const char* text, YString* result);

protected:
	// Reads the value if stale, writes the fitted text into `result`, sets
	// the fitted width and text width, and clears the dirty flag.
	virtual void FitValue(YString* result, const YPoseView* view) = 0;

	Model* fModel;
	const YColumn* fColumn;
	float fFittedWidth;
	float fTextWidth;
	bool fTextDirty;
	bool fHasValue;
	YString fFittedText;
};

// ---- Strings ----

class StringAttributeText : public WidgetAttributeText
{
public:
	StringAttributeText(Model* model, const YColumn* column);

	// The full text, read first when stale.
	const char* Value();

	bool CheckAttributeChanged() override;
	int Compare(WidgetAttributeText& other, const YPoseView* view) override;
	bool CommitEditedText(YTextView* textView) override;
	float PreferredWidth(const YPoseView* view) override;

protected:
	// The edited text (never equal to the full text or empty); false
	// refuses. The base refuses every edit.
	virtual bool CommitEditedTextFlavor(YTextView* textView, const char* text);
	virtual void ReadValue(YString* result) = 0;
	void FitValue(YString* result, const YPoseView* view) override;
	// How the full text is cut when it is too wide.
	virtual uint32 TruncateMode() const { return Y_TRUNCATE_MIDDLE; }

	YString fFullText;
	bool fValueStale;
};

class NameAttributeText : public StringAttributeText
{
public:
	NameAttributeText(Model* model, const YColumn* column);

	int Compare(WidgetAttributeText& other, const YPoseView* view) override;
	void SetUpEditing(YTextView* textView) override;

	// Whether names sort with folders first; shared by every view. Read from
	// the settings on first use until set.
	static void SetSortFolderNamesFirst(bool enabled);
	static bool SortFolderNamesFirst();

	// Why the name cannot be given to an entry (null when it can): empty,
	// ".", "..", holding "/", or longer than kMaxNameLength bytes.
	static const char* RefusedNameReason(const char* name);

protected:
	bool CommitEditedTextFlavor(YTextView* textView, const char* text) override;
	void ReadValue(YString* result) override;
	uint32 TruncateMode() const override { return Y_TRUNCATE_END; }
};

class KindAttributeText : public StringAttributeText
{
public:
	using StringAttributeText::StringAttributeText;

protected:
	void ReadValue(YString* result) override;
};

class ModeAttributeText : public StringAttributeText
{
public:
	using StringAttributeText::StringAttributeText;

protected:
	void ReadValue(YString* result) override;
};

// The owner's or group's name, or its number when the system has no name.
class OwnerAttributeText : public StringAttributeText
{
public:
	OwnerAttributeText(Model* model, const YColumn* column, bool group);

protected:
	void ReadValue(YString* result) override;

private:
	bool fGroup;
};

class PathAttributeText : public StringAttributeText
{
public:
	using StringAttributeText::StringAttributeText;

protected:
	void ReadValue(YString* result) override;
};

class OriginalPathAttributeText : public StringAttributeText
{
public:
	using StringAttributeText::StringAttributeText;

protected:
	void ReadValue(YString* result) override;
};

class VersionAttributeText : public StringAttributeText
{
public:
	VersionAttributeText(Model* model, const YColumn* column, bool appVersion);

protected:
	void ReadValue(YString* result) override;

private:
	bool fAppVersion;
};

class AppShortVersionAttributeText : public VersionAttributeText
{
public:
	AppShortVersionAttributeText(Model* model, const YColumn* column)
	    : VersionAttributeText(model, column, true)
	{
	}
};

class SystemShortVersionAttributeText : public VersionAttributeText
{
public:
	SystemShortVersionAttributeText(Model* model, const YColumn* column)
	    : VersionAttributeText(model, column, false)
	{
	}
};

// ---- Numbers ----

class ScalarAttributeText : public WidgetAttributeText
{
public:
	ScalarAttributeText(Model* model, const YColumn* column);

	// The value, read first when stale.
	int64 Value();

	bool CheckAttributeChanged() override;
	// Larger values first.
	int Compare(WidgetAttributeText& other, const YPoseView* view) override;
	bool CommitEditedText(YTextView*) override { return false; }
	// The width of the value as a decimal number.
	float PreferredWidth(const YPoseView* view) override;

protected:
	virtual int64 ReadValue() = 0;

	int64 fValue;
	bool fValueStale;
};

class SizeAttributeText : public ScalarAttributeText
{
public:
	using ScalarAttributeText::ScalarAttributeText;

	float PreferredWidth(const YPoseView* view) override;

protected:
	int64 ReadValue() override;
	void FitValue(YString* result, const YPoseView* view) override;
};

// Seconds since 1970, kept in 64 bits.
class TimeAttributeText : public ScalarAttributeText
{
public:
	using ScalarAttributeText::ScalarAttributeText;

	float PreferredWidth(const YPoseView* view) override;

protected:
	void FitValue(YString* result, const YPoseView* view) override;
};

class ModificationTimeAttributeText : public TimeAttributeText
{
public:
	using TimeAttributeText::TimeAttributeText;

protected:
	int64 ReadValue() override;
};

class CreationTimeAttributeText : public TimeAttributeText
{
public:
	using TimeAttributeText::TimeAttributeText;

protected:
	int64 ReadValue() override;
};

// How well an application of the open-with window opens its documents.
class OpenWithRelationAttributeText : public ScalarAttributeText
{
public:
	OpenWithRelationAttributeText(Model* model, const YColumn* column, const YPoseView* view);

protected:
	int64 ReadValue() override;
	void FitValue(YString* result, const YPoseView* view) override;

private:
	const YPoseView* fPoseView;
	YString fRelationText;
};

// ---- Typed attributes ----

class GenericAttributeText : public WidgetAttributeText
{
public:
	GenericAttributeText(Model* model, const YColumn* column);

	bool CheckAttributeChanged() override;
	int Compare(WidgetAttributeText& other, const YPoseView* view) override;
	void SetUpEditing(YTextView* textView) override;
	bool CommitEditedText(YTextView* textView) override;
	float PreferredWidth(const YPoseView* view) override;

	// The most bytes of a string attribute read and edited.
	static constexpr int32 kMaxStringLength = 1023;

protected:
	void FitValue(YString* result, const YPoseView* view) override;

private:
	// The value of a number attribute: a float or double as a double, an
	// integer sign-extended from the width it is stored in.
	union Value {
		int64 integer;
		double real;
	};

	void _ReadValue();
	bool _CommitEditedTextFlavor(YTextView* textView, const char* text);
	// The number as the column's type shows it.
	void _FormatValue(YString* result, float width, const YPoseView* view);

	YString fFullText;
	Value fValue;
	bool fValueStale;
};

} // namespace YPrivate
