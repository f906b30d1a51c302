// The column texts of strings (name, kind, permissions, owner, path,
// original path, versions) and of numbers (size, times, the open-with
// relation), with the renaming of entries.
#include "poseview/WidgetAttributeText.h"

#include "poseview/MoreOptions.h"
#include "poseview/OpenWithRelations.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "services/InterfaceUtils.h"
#include "services/Model.h"

#include "interface/Alert.h"
#include "interface/TextView.h"
#include "storage/AppFileInfo.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <atomic>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace YPrivate {

namespace {

// The most bytes the name editor takes; longer names are refused, with a
// word, when committed.
constexpr int32 kNameEditorMaxBytes = 256;

// 0 not known yet, 1 off, 2 on.
std::atomic<int> sSortFolderNamesFirst{0};

// Used by the rename code to tell the user why a name was refused or could not be set. It reports
// nothing back, so callers return false themselves.
void ShowStopAlert(const char* text)
{
	YAlert* alert =
	    new YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
	// Button 0 is the only button here, so Escape closes the alert.
	alert->SetShortcut(0, Y_ESCAPE);
	alert->Go();
}

// Whether the user lets the rename replace the entry of that name.
bool AskToReplace()
{
	// Buttons are numbered from 0 in the order given: "Replace other file" is 0 and "OK" is 1.
	// Only 0 makes this function return true; any other result keeps the existing entry.
	YAlert* alert =
	    new YAlert("", "That name is already taken. Please type another one.", "Replace other file",
	               "OK", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	alert->SetShortcut(0, 'r');
	return alert->Go() == 0;
}

} // namespace

// ---- Strings ----

StringAttributeText::StringAttributeText(Model* model, const YColumn* column)
    : WidgetAttributeText(model, column), fValueStale(true)
{
}

// The value is read on first use and kept. ReadValue() is what clears fValueStale, so an override
// that forgets to do so makes every call read again. The pointer belongs to fFullText and is good
// only until that string changes.
const char* StringAttributeText::Value()
{
	if (fValueStale)
		ReadValue(&fFullText);
	return fFullText.String();
}

// Reads into a string of its own, whatever fValueStale says, because the old text is needed for
// the comparison. Only a real difference replaces it and marks the text for fitting.
bool StringAttributeText::CheckAttributeChanged()
{
	YString value;
	ReadValue(&value);
	if (value == fFullText)
		return false;
	fFullText.Adopt(value);
	fTextDirty = true;
	return true;
}

// Letter case does not count: "Readme" and "README" compare as 0. A text of another class counts
// as empty, so it sorts before any text that is not.
int StringAttributeText::Compare(WidgetAttributeText& other, const YPoseView*)
{
	StringAttributeText* text = dynamic_cast<StringAttributeText*>(&other);
	const char* otherValue = text != nullptr ? text->Value() : "";
	return strcasecmp(Value(), otherValue);
}

// Measures the same showable form that FitValue() cuts, but uncut, so the result may exceed the
// column's present width.
float StringAttributeText::PreferredWidth(const YPoseView*)
{
	YString showable;
	MakeShowable(Value(), &showable);
	return YPoseView::StringWidth(showable.String());
}

// Only result receives the cut text. fFullText stays whole, so sorting and editing work on the
// full value however narrow the column is. The width used for the cut is kept along with the width
// of the outcome.
void StringAttributeText::FitValue(YString* result, const YPoseView* view)
{
	if (fValueStale)
		ReadValue(&fFullText);
	fFittedWidth = fColumn->Width();
	YString showable;
	MakeShowable(fFullText.String(), &showable);
	fTextWidth = TruncString(result, showable.String(), showable.Length(), view, fFittedWidth,
	                         TruncateMode());
	fTextDirty = false;
}

// True means the value was changed and stored. False covers both an unchanged text and a refused
// one, so the caller cannot tell these apart from the result.
bool StringAttributeText::CommitEditedText(YTextView* textView)
{
	const char* text = textView->Text();
	// Unchanged: the editor started with the text as shown, which for a name
	// that is not valid UTF-8 is not the name itself.
	YString shown;
	// The call to Value() also makes sure that fFullText has been read before it is compared
	// below.
	MakeShowable(Value(), &shown);
	if (fFullText == text || shown == text)
		return false;
	// Set before the attempt, so the text is marked for fitting even when the change is refused.
	fTextDirty = true;
	if (!CommitEditedTextFlavor(textView, text))
		return false;
	// Reached only after the flavor has made the change; a refusal leaves the old value in place.
	fFullText = text;
	return true;
}

bool StringAttributeText::CommitEditedTextFlavor(YTextView*, const char*)
{
	// By default a text cannot be edited. A subclass that allows it overrides this, as
	// NameAttributeText does.
	return false;
}

// ---- Name ----

NameAttributeText::NameAttributeText(Model* model, const YColumn* column)
    : StringAttributeText(model, column)
{
}

void NameAttributeText::SetSortFolderNamesFirst(bool enabled)
{
	// Stores 1 or 2, not 0, so after this call the settings are no longer asked.
	sSortFolderNamesFirst.store(enabled ? 2 : 1);
}

bool NameAttributeText::SortFolderNamesFirst()
{
	int value = sSortFolderNamesFirst.load();
	if (value == 0) {
		// Until a view passes on the setting, the settings say.
		int fromSettings = OrchardSettings().SortFolderNamesFirst() ? 2 : 1;
		// Replaces only a 0. If another thread has called SetSortFolderNamesFirst() since the load
		// above, the exchange fails and that choice stands; the second load picks up whichever
		// value won.
		sSortFolderNamesFirst.compare_exchange_strong(value, fromSettings);
		value = sSortFolderNamesFirst.load();
	}
	return value == 2;
}

// Returns nullptr for an acceptable name, otherwise a literal to show, which nobody has to free.
// The null and empty test comes first because the string calls after it need a real string.
const char* NameAttributeText::RefusedNameReason(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return "A name cannot be empty.";
	if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return "The names \".\" and \"..\" are taken by every folder.";
	if (strchr(name, '/') != nullptr)
		return "A name cannot contain \"/\".";
	// Bytes are counted, not letters: 128 letters of two bytes each make 256 bytes and are
	// refused.
	if (strlen(name) > size_t(kMaxNameLength))
		return "That name is too long. A name can have at most 255 bytes.";
	return nullptr;
}

int NameAttributeText::Compare(WidgetAttributeText& other, const YPoseView* view)
{
	// The model's own comparison takes over completely here; the case-blind text comparison is
	// used only when folders are not put first.
	if (SortFolderNamesFirst())
		return fModel->CompareFolderNamesFirst(other.TargetModel());
	return StringAttributeText::Compare(other, view);
}

void NameAttributeText::ReadValue(YString* result)
{
	result->SetTo(fModel->Name());
	fValueStale = false;
}

void NameAttributeText::SetUpEditing(YTextView* textView)
{
	DisallowFilenameKeys(textView);
	// One byte above the 255 a name may have, so a name that is too long can still be entered and
	// gets its explanation from RefusedNameReason().
	textView->SetMaxBytes(kNameEditorMaxBytes);
	YString shown;
	MakeShowable(Value(), &shown);
	textView->SetText(shown.String());
}

// Checks the name, finds the parent folder, settles a clash with the user and only then renames.
// Every false return leaves the caller's fFullText as it was.
bool NameAttributeText::CommitEditedTextFlavor(YTextView*, const char* text)
{
	if (const char* reason = RefusedNameReason(text)) {
		ShowStopAlert(reason);
		return false;
	}
	// The parent serves twice: to look for a clash and, after the rename, to give the model its
	// new ref. If it cannot be found, the edit ends without an alert.
	YEntry entry(fModel->EntryRef());
	YDirectory parent;
	node_ref parentNode;
	if (entry.InitCheck() != Y_OK || entry.GetParent(&parent) != Y_OK ||
	    parent.GetNodeRef(&parentNode) != Y_OK)
		return false;

	bool replace = false;
	// Any kind of entry counts as a clash, be it file, folder or link. An unchanged name does not
	// get this far, since CommitEditedText() returns before calling this method.
	if (parent.Contains(text, Y_ANY_NODE)) {
		if (!AskToReplace())
			return false;
		// Set only by the user's consent. An entry that takes the name after the check above
		// therefore still meets a rename with replace set to false.
		replace = true;
	}

	status_t status;
	// A volume's name is set on the volume itself, found through the device of the model's node,
	// and not by renaming an entry in a folder.
	if (fModel->IsVolume()) {
		YVolume volume(fModel->NodeRef()->device);
		status = volume.InitCheck() == Y_OK ? volume.SetName(text) : volume.InitCheck();
	} else {
		if (fModel->IsQuery()) {
			// A query the user names is kept: it is no longer temporary.
			ModelNodeLazyOpener opener(fModel, true);
			if (opener.OpenNode(true) == Y_OK)
				MoreOptionsStruct::SetQueryTemporary(fModel->Node(), false);
		}
		status = entry.Rename(text, replace);
		// FIXME: the node monitor's moved notice will keep the Model's ref
		// up to date once the view follows live updates.
		if (status == Y_OK)
			fModel->UpdateEntryRef(&parentNode, text);
	}
	if (status != Y_OK) {
		YString why;
		why.SetToFormat("The name could not be changed: %s.", status_string(status));
		ShowStopAlert(why.String());
		return false;
	}
	return true;
}

// ---- Kind, permissions, owner ----

void KindAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	YMimeType mime(fModel->MimeType());
	// There are three outcomes: an invalid type gives "Unknown", a type with a description gives
	// that description, and a valid type without one gives the type string itself, such as
	// "text/plain".
	if (mime.InitCheck() != Y_OK) {
		result->SetTo("Unknown");
		return;
	}
	char description[Y_MIME_TYPE_LENGTH];
	if (mime.GetShortDescription(description) == Y_OK && description[0] != '\0')
		result->SetTo(description);
	else
		result->SetTo(fModel->MimeType());
}

void ModeAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	mode_t mode = fModel->StatBuf()->st_mode;
	// One letter for the kind, nine for the permissions and the closing NUL.
	char text[11];
	if (S_ISDIR(mode))
		text[0] = 'd';
	else if (S_ISLNK(mode))
		text[0] = 'l';
	else if (S_ISBLK(mode))
		text[0] = 'b';
	else if (S_ISCHR(mode))
		text[0] = 'c';
	else
		text[0] = '-';
	static const char kLetters[] = "rwx";
	// Walks from the owner's read bit down to the others' execute bit. With mode 0754, bit 4 tests
	// 0400 >> 4, which is 0020, the group's write bit; it is clear, so '-' is set instead of
	// kLetters[1]. The nine letters come out as "rwxr-xr--".
	for (int32 bit = 0; bit < 9; bit++)
		text[1 + bit] = (mode & (0400 >> bit)) != 0 ? kLetters[bit % 3] : '-';
	text[10] = '\0';
	result->SetTo(text);
}

OwnerAttributeText::OwnerAttributeText(Model* model, const YColumn* column, bool group)
    : StringAttributeText(model, column), fGroup(group)
{
}

void OwnerAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	long size = sysconf(fGroup ? _SC_GETGR_R_SIZE_MAX : _SC_GETPW_R_SIZE_MAX);
	// sysconf() may return -1 when there is no fixed limit, hence the fallback size. The buffer is
	// declared outside the branches because the name found points into it until the last line
	// copies it.
	std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
	const char* name = nullptr;
	if (fGroup) {
		struct group entry;
		struct group* found = nullptr;
		gid_t id = fModel->StatBuf()->st_gid;
		// A return of 0 with found still null means that the id has no entry. That case and a
		// failed lookup both end in the plain number, so id 1234 without a name shows "1234".
		if (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
			name = found->gr_name;
		if (name == nullptr) {
			result->SetToFormat("%u", unsigned(id));
			return;
		}
	} else {
		struct passwd entry;
		struct passwd* found = nullptr;
		uid_t id = fModel->StatBuf()->st_uid;
		if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
			name = found->pw_name;
		if (name == nullptr) {
			result->SetToFormat("%u", unsigned(id));
			return;
		}
	}
	result->SetTo(name);
}

// ---- Paths ----

void PathAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	YEntry entry(fModel->EntryRef());
	YPath path;
	if (entry.InitCheck() != Y_OK || entry.GetPath(&path) != Y_OK) {
		result->SetTo("-");
		return;
	}
	result->SetTo(path.Path());
	TruncateLeaf(result);
}

void OriginalPathAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	// FIXME: through the file operations' reading of a trashed entry's
	// original path, once they exist.
	YNode node(fModel->EntryRef());
	char path[Y_PATH_NAME_LENGTH];
	ssize_t length = node.InitCheck() == Y_OK
	                     ? node.ReadAttr(kAttrOriginalPath, Y_STRING_TYPE, 0, path, sizeof(path))
	                     : -1;
	// A missing attribute, an empty one and a node that cannot be opened all show as "-".
	if (length <= 0) {
		result->SetTo("-");
		return;
	}
	// The length is passed because the stored bytes need not end in a NUL.
	result->SetTo(path, int32(length));
}

// ---- Versions ----

VersionAttributeText::VersionAttributeText(Model* model, const YColumn* column, bool appVersion)
    : StringAttributeText(model, column), fAppVersion(appVersion)
{
}

void VersionAttributeText::ReadValue(YString* result)
{
	fValueStale = false;
	// Set first, so that every early return below leaves the dash in place.
	result->SetTo("-");
	ModelNodeLazyOpener opener(fModel);
	if (opener.OpenNode() != Y_OK)
		return;
	// Version information is read through a file, so a node of another class, such as a folder,
	// keeps the dash.
	YFile* file = dynamic_cast<YFile*>(fModel->Node());
	if (file == nullptr)
		return;
	YAppFileInfo info(file);
	version_info version;
	if (info.InitCheck() != Y_OK ||
	    info.GetVersionInfo(&version, fAppVersion ? Y_APP_VERSION_KIND : Y_SYSTEM_VERSION_KIND) !=
	        Y_OK)
		return;
	// The text may fill the whole array without a closing NUL, so the search for its end is
	// bounded by the array's size.
	result->SetTo(version.short_info,
	              int32(strnlen(version.short_info, sizeof(version.short_info))));
}

// ---- Numbers ----

ScalarAttributeText::ScalarAttributeText(Model* model, const YColumn* column)
    : WidgetAttributeText(model, column), fValue(0), fValueStale(true)
{
}

int64 ScalarAttributeText::Value()
{
	if (fValueStale)
		fValue = ReadValue();
	return fValue;
}

// Reads again whatever fValueStale says and compares with the number held. Only a different number
// marks the text for fitting.
bool ScalarAttributeText::CheckAttributeChanged()
{
	int64 value = ReadValue();
	if (value == fValue)
		return false;
	fValue = value;
	fTextDirty = true;
	return true;
}

int ScalarAttributeText::Compare(WidgetAttributeText& other, const YPoseView*)
{
	ScalarAttributeText* text = dynamic_cast<ScalarAttributeText*>(&other);
	int64 mine = Value();
	int64 theirs = text != nullptr ? text->Value() : 0;
	// Larger values come first, the reverse of the string order: 10 against 3 gives -1. Comparing
	// instead of subtracting avoids squeezing a 64-bit difference into an int.
	return mine > theirs ? -1 : mine == theirs ? 0 : 1;
}

float ScalarAttributeText::PreferredWidth(const YPoseView*)
{
	YString text;
	// Measures the bare decimal digits. Subclasses that show a number in another form override
	// this method, as the size and time texts do.
	text << static_cast<long long>(Value());
	return YPoseView::StringWidth(text.String());
}

int64 SizeAttributeText::ReadValue()
{
	fValueStale = false;
	switch (fModel->Kind()) {
	case kKindDirectory:
	case kKindDisksRoot:
	case kKindSymLink:
	case kKindQuery:
	case kKindQueryTemplate:
		// Below every real size, so with larger values first these entries sort after even an
		// empty file.
		return -1;
	case kKindVolume: {
		YVolume volume(fModel->NodeRef()->device);
		return volume.InitCheck() == Y_OK ? volume.Capacity() : -1;
	}
	default:
		fHasValue = true;
		return fModel->StatBuf()->st_size;
	}
}

void SizeAttributeText::FitValue(YString* result, const YPoseView* view)
{
	if (fValueStale)
		fValue = ReadValue();
	fFittedWidth = fColumn->Width();
	fTextWidth = TruncFileSize(result, fValue, view, fFittedWidth);
	fTextDirty = false;
}

float SizeAttributeText::PreferredWidth(const YPoseView* view)
{
	// Called for its side effect: reading the value may set fHasValue, which is tested next.
	Value();
	YString text;
	if (!fHasValue)
		return YPoseView::StringWidth("-");
	// The width given is far beyond any usual column, so the full form is measured and not a
	// shortened one.
	return TruncFileSize(&text, fValue, view, 100000);
}

void TimeAttributeText::FitValue(YString* result, const YPoseView* view)
{
	if (fValueStale)
		fValue = ReadValue();
	fFittedWidth = fColumn->Width();
	fTextWidth = TruncTime(result, fValue, view, fFittedWidth);
	fTextDirty = false;
}

float TimeAttributeText::PreferredWidth(const YPoseView* view)
{
	YString text;
	// As for sizes, the large width lets the longest form of the time be measured.
	return TruncTime(&text, Value(), view, 100000);
}

int64 ModificationTimeAttributeText::ReadValue()
{
	fValueStale = false;
	fHasValue = true;
	return fModel->StatBuf()->st_mtime;
}

int64 CreationTimeAttributeText::ReadValue()
{
	fValueStale = false;
	fHasValue = true;
	return fModel->StatBuf()->st_crtime;
}

// ---- The open-with relation ----

OpenWithRelationAttributeText::OpenWithRelationAttributeText(Model* model, const YColumn* column,
                                                             const YPoseView* view)
    : ScalarAttributeText(model, column), fPoseView(view)
{
}

// Takes no view argument, so it relies on the view given at construction. If that view offers no
// relations, the number held so far is returned and fHasValue is not set.
int64 OpenWithRelationAttributeText::ReadValue()
{
	fValueStale = false;
	const OpenWithRelations* relations = dynamic_cast<const OpenWithRelations*>(fPoseView);
	if (relations == nullptr)
		return fValue;
	fHasValue = true;
	return relations->OpenWithRelation(fModel);
}

void OpenWithRelationAttributeText::FitValue(YString* result, const YPoseView* view)
{
	if (fValueStale)
		fValue = ReadValue();
	// The number serves for sorting; the words shown are asked for at each fit. A view without
	// relations leaves fRelationText as it was.
	if (const OpenWithRelations* relations = dynamic_cast<const OpenWithRelations*>(view))
		relations->OpenWithRelationDescription(fModel, &fRelationText);
	fFittedWidth = fColumn->Width();
	fTextWidth = TruncString(result, fRelationText.String(), fRelationText.Length(), view,
	                         fFittedWidth, Y_TRUNCATE_END);
	fTextDirty = false;
}

} // namespace YPrivate
