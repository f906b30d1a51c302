/*
 * Gives access to what is recorded about one type, and to the list of known types, through the
 * layer's database with the system's data as a fallback for some getters. An object holds a
 * checked type name and a status, and its item methods refuse to work until SetTo has succeeded.
 * Typed getters and setters pass through a few private helpers that convert between the stored
 * bytes and strings, messages or icons. A setter given null removes the item, and a change that
 * succeeds is announced to the watchers, whose process-wide list is guarded by sWatcherLock.
 */
#include "storage/MimeType.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/IconTheme.h"
#include "storage/LayerDatabase.h"
#include "storage/MimeIdentifier.h"
#include "storage/Path.h"
#include "storage/SnifferRule.h"
#include "storage/StorageKitStart.h"
#include "storage/SystemMimeTypes.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

using YPrivate::LayerDatabase;

namespace {

// Keys of the layer's database.
const char kShortDescription[] = "short_desc";
const char kLongDescription[] = "long_desc";
const char kAttrInfo[] = "attr_info";
const char kExtensions[] = "extensions";
const char kAppHint[] = "app_hint";
const char kSnifferRule[] = "sniffer_rule";
// A prefix: the number of the verb is appended, so a verb with the value 0 is stored under
// "pref_app:0".
const char kPreferredApp[] = "pref_app:";

// How long a change notice may wait for room in a watcher's queue.
const bigtime_t kNoticeTimeout = 100000;

std::string icon_key(icon_size size)
{
	return size == Y_LARGE_ICON ? "icon:32" : "icon:16";
}

// Builds the key of an icon that one type keeps for another. A large icon for "Text/Plain" gets
// "icon:32:text/plain"; lowering the case makes differently spelled names share one item.
std::string icon_for_type_key(const char* type, icon_size size)
{
	std::string key = icon_key(size) + ":";
	for (const char* p = type; *p != '\0'; p++)
		key += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
	return key;
}

// Guards the list returned by watchers(). Hold it for as long as the returned reference is in use.
std::mutex sWatcherLock;
std::vector<YMessenger>& watchers()
{
	static std::vector<YMessenger>* list = new std::vector<YMessenger>; // lives to the end
	return *list;
}

bool is_separator(char c)
{
	// strchr also finds the terminating NUL, so a zero character would count as a separator.
	// IsValid does not pass one, since it stops at the string's length.
	return strchr("()<>@,;:\\\"[]?=", c) != nullptr;
}

// Gives "image" for "image/png", and returns a name without a slash unchanged.
std::string supertype_of(const std::string& type)
{
	size_t slash = type.find('/');
	return slash == std::string::npos ? type : type.substr(0, slash);
}

// The system's description of a type that the layer's database does not
// describe, into a buffer of Y_MIME_TYPE_LENGTH bytes.
status_t system_description(const std::string& type, char* description)
{
	YPrivate::SystemMimeType system;
	if (!YPrivate::system_mime_type(type, &system) || system.description.empty())
		return Y_ENTRY_NOT_FOUND;
	// strncpy does not terminate a text that fills the buffer, hence the explicit NUL. Longer
	// descriptions are cut to Y_MIME_TYPE_LENGTH - 1 bytes.
	strncpy(description, system.description.c_str(), Y_MIME_TYPE_LENGTH - 1);
	description[Y_MIME_TYPE_LENGTH - 1] = '\0';
	return Y_OK;
}

} // namespace

YMimeType::YMimeType() : fStatus(Y_NO_INIT)
{
	YPrivate::require_storage_kit("YMimeType");
}

YMimeType::YMimeType(const char* type) : YMimeType()
{
	SetTo(type);
}

YMimeType::~YMimeType() = default;

// Clears the old value first, so a rejected name leaves the object empty with the status
// Y_BAD_VALUE and not with its former type.
status_t YMimeType::SetTo(const char* type)
{
	Unset();
	if (!IsValid(type))
		return fStatus = Y_BAD_VALUE;
	fType = type;
	return fStatus = Y_OK;
}

void YMimeType::Unset()
{
	fType.clear();
	fStatus = Y_NO_INIT;
}

const char* YMimeType::Type() const
{
	return fStatus == Y_OK ? fType.c_str() : nullptr;
}

// Accepts a bare supertype such as "text" or a full type such as "text/plain". "/plain", "text/"
// and "a/b/c" fail, as do null and the empty string.
bool YMimeType::IsValid(const char* type)
{
	if (type == nullptr || type[0] == '\0' || type[0] == '/')
		return false;
	// The scan is bounded, so an overlong string is not read to its end. A name of
	// Y_MIME_TYPE_LENGTH bytes is already too long, because buffers of that size also need room
	// for the NUL.
	size_t length = strnlen(type, Y_MIME_TYPE_LENGTH);
	if (length >= Y_MIME_TYPE_LENGTH)
		return false;
	int slashes = 0;
	for (size_t i = 0; i < length; i++) {
		unsigned char c = static_cast<unsigned char>(type[i]);
		if (c == '/') {
			// A second slash fails, and so does one in the last position, which would leave the
			// subtype empty. A leading slash was refused above.
			if (++slashes > 1 || i + 1 == length)
				return false;
			continue;
		}
		// Refuses control characters, the space, DEL and bytes outside ASCII. The unsigned char
		// matters here: a signed negative byte would otherwise pass for a small value.
		if (c <= ' ' || c >= 127 || is_separator(static_cast<char>(c)))
			return false;
	}
	return true;
}

bool YMimeType::IsSupertypeOnly() const
{
	return fStatus == Y_OK && fType.find('/') == std::string::npos;
}

// A type counts as installed if either the layer's database or the system knows it, so this can be
// true for a type on which Install was not called.
bool YMimeType::IsInstalled() const
{
	if (fStatus != Y_OK)
		return false;
	if (LayerDatabase::Default().IsInstalled(fType))
		return true;
	// For a bare supertype the system's list is searched for a member: "image" is installed if the
	// list has, say, "image/png".
	if (IsSupertypeOnly()) {
		std::vector<std::string> all = YPrivate::system_mime_types();
		return std::any_of(all.begin(), all.end(), [this](const std::string& name) {
			return strcasecmp(supertype_of(name).c_str(), fType.c_str()) == 0;
		});
	}
	YPrivate::SystemMimeType system;
	return YPrivate::system_mime_type(fType, &system);
}

status_t YMimeType::GetSupertype(YMimeType* supertype) const
{
	if (supertype == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	if (IsSupertypeOnly())
		return Y_BAD_VALUE;
	// supertype_of returns a new string, so passing this same object as the result is fine.
	return supertype->SetTo(supertype_of(fType).c_str());
}

// A supertype contains itself and its subtypes, while a full type contains only itself, ignoring
// case. "image" contains "Image/PNG", but "image/png" does not contain "image".
bool YMimeType::Contains(const YMimeType* type) const
{
	if (type == nullptr || fStatus != Y_OK || type->fStatus != Y_OK)
		return false;
	if (strcasecmp(fType.c_str(), type->fType.c_str()) == 0)
		return true;
	return IsSupertypeOnly() && strcasecmp(supertype_of(type->fType).c_str(), fType.c_str()) == 0;
}

bool YMimeType::operator==(const YMimeType& other) const
{
	// Without a valid type only the statuses are compared: two unset objects are equal, but an
	// unset one differs from one that was given a bad name.
	return fStatus == other.fStatus &&
	       (fStatus != Y_OK || strcasecmp(fType.c_str(), other.fType.c_str()) == 0);
}

bool YMimeType::operator==(const char* type) const
{
	return fStatus == Y_OK && type != nullptr && strcasecmp(fType.c_str(), type) == 0;
}

status_t YMimeType::Install()
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status = LayerDatabase::Default().InstallType(fType);
	// Watchers hear of it only when the database reports Y_OK; any other status is just passed to
	// the caller.
	if (status == Y_OK)
		_Notify(Y_MIME_TYPE_CREATED);
	return status;
}

status_t YMimeType::Delete()
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status = LayerDatabase::Default().DeleteType(fType);
	if (status == Y_OK)
		_Notify(Y_MIME_TYPE_DELETED);
	return status;
}

// ---- Items ------------------------------------------------------------------

status_t YMimeType::_GetString(const char* key, char* out, size_t size) const
{
	if (out == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<char> data;
	status_t status = LayerDatabase::Default().GetItem(fType, key, nullptr, &data);
	if (status != Y_OK)
		return status;
	size_t length = std::min(strnlen(data.data(), data.size()), size - 1);
	memcpy(out, data.data(), length);
	out[length] = '\0';
	return Y_OK;
}

// Stores a string, or removes the item when the value is null. maxLength counts the NUL, so with a
// limit of 10 a text of 9 bytes fits and one of 10 gives Y_BAD_VALUE. The value which tells the
// watchers what changed.
status_t YMimeType::_SetString(const char* key, const char* value, size_t maxLength, int32 which)
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status;
	if (value == nullptr) {
		status = LayerDatabase::Default().RemoveItem(fType, key);
	} else {
		size_t length = strlen(value);
		if (length >= maxLength)
			return Y_BAD_VALUE;
		// The terminator is stored along with the text, hence length + 1.
		status = LayerDatabase::Default().SetItem(fType, key, Y_STRING_TYPE, value, length + 1);
	}
	if (status == Y_OK)
		_Notify(which);
	return status;
}

status_t YMimeType::_GetMessage(const char* key, YMessage* message) const
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<char> data;
	status_t status = LayerDatabase::Default().GetItem(fType, key, nullptr, &data);
	if (status != Y_OK)
		return status;
	// Unflattening goes into a local message, so damaged data leaves the caller's message as it
	// was.
	YMessage stored;
	status = stored.Unflatten(data.data(), static_cast<ssize_t>(data.size()));
	if (status != Y_OK)
		return status;
	*message = stored;
	return Y_OK;
}

status_t YMimeType::_SetMessage(const char* key, const YMessage* message, int32 which)
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status;
	if (message == nullptr) {
		status = LayerDatabase::Default().RemoveItem(fType, key);
	} else {
		// A negative size is an error code and must be returned before the cast to size_t, which
		// would turn it into a huge allocation.
		ssize_t size = message->FlattenedSize();
		if (size < 0)
			return static_cast<status_t>(size);
		std::vector<char> data(static_cast<size_t>(size));
		status = message->Flatten(data.data(), size);
		if (status != Y_OK)
			return status;
		status =
		    LayerDatabase::Default().SetItem(fType, key, Y_MESSAGE_TYPE, data.data(), data.size());
	}
	if (status == Y_OK)
		_Notify(which);
	return status;
}

// Reads an icon stored under the given key and has YIconData build it from the stored format and
// bytes. It does not look at the system's icons; Y_ENTRY_NOT_FOUND from here is what makes GetIcon
// go on to them.
status_t YMimeType::_GetIcon(const std::string& key, YIconData* icon, icon_size size) const
{
	if (icon == nullptr || !YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	type_code format;
	std::vector<char> data;
	status_t status = LayerDatabase::Default().GetItem(fType, key, &format, &data);
	if (status != Y_OK)
		return status;
	return icon->SetTo(size, format, data.data(), data.size());
}

status_t YMimeType::_SetIcon(const std::string& key, const YIconData* icon, icon_size size,
                             int32 which, const char* extraType)
{
	if (!YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	status_t status;
	if (icon == nullptr) {
		status = LayerDatabase::Default().RemoveItem(fType, key);
	} else {
		// The size is part of the key, so an icon of the other size would be filed under the wrong
		// item and is refused.
		if (icon->InitCheck() != Y_OK || icon->Size() != size)
			return Y_BAD_VALUE;
		status = LayerDatabase::Default().SetItem(fType, key, icon->Format(), icon->Bits(),
		                                          icon->BitsLength());
	}
	// The last argument becomes a flag in the notice: 1 for a large icon and 0 for a small one.
	if (status == Y_OK)
		_Notify(which, extraType, size == Y_LARGE_ICON ? 1 : 0);
	return status;
}

// Looks in the layer's database, then in the icon theme, and last in the database for the
// supertype's own icon.
status_t YMimeType::GetIcon(YIconData* icon, icon_size size) const
{
	status_t status = _GetIcon(icon_key(size), icon, size);
	// Going on only for Y_ENTRY_NOT_FOUND means that bad arguments and an unset object end here,
	// so the code below can rely on a valid type and icon pointer.
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	// The system icon theme's icon for the type.
	std::vector<std::string> names;
	YPrivate::SystemMimeType system;
	if (YPrivate::system_mime_type(fType, &system))
		names = system.iconNames;
	// The names run from specific to general. "image/png" adds "image-png" and then
	// "image-x-generic" after the system's own names; the bare "image" adds only the last.
	if (!IsSupertypeOnly()) {
		std::string name = fType;
		std::replace(name.begin(), name.end(), '/', '-');
		names.push_back(name);
	}
	names.push_back(supertype_of(fType) + "-x-generic");
	if (YPrivate::load_theme_icon(names, size, icon) == Y_OK)
		return Y_OK;
	if (IsSupertypeOnly())
		return Y_ENTRY_NOT_FOUND;
	YMimeType supertype(supertype_of(fType).c_str());
	// Calls _GetIcon and not GetIcon, because the theme was already asked for the supertype's
	// generic icon.
	return supertype._GetIcon(icon_key(size), icon, size);
}

status_t YMimeType::SetIcon(const YIconData* icon, icon_size size)
{
	return _SetIcon(icon_key(size), icon, size, Y_ICON_CHANGED, nullptr);
}

status_t YMimeType::GetIconForType(const char* type, YIconData* icon, icon_size size) const
{
	// A null type means the type's own icon, so this becomes a plain GetIcon, including its
	// fallbacks. An icon for a named type has no fallback.
	if (type == nullptr)
		return GetIcon(icon, size);
	if (!IsValid(type))
		return Y_BAD_VALUE;
	return _GetIcon(icon_for_type_key(type, size), icon, size);
}

status_t YMimeType::SetIconForType(const char* type, const YIconData* icon, icon_size size)
{
	if (type == nullptr)
		return SetIcon(icon, size);
	if (!IsValid(type))
		return Y_BAD_VALUE;
	return _SetIcon(icon_for_type_key(type, size), icon, size, Y_ICON_FOR_TYPE_CHANGED, type);
}

status_t YMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
	return _GetString((kPreferredApp + std::to_string(verb)).c_str(), signature,
	                  Y_MIME_TYPE_LENGTH);
}

status_t YMimeType::SetPreferredApp(const char* signature, app_verb verb)
{
	// An application signature has the form of a MIME type and is held to the same rules. Null is
	// let through, since it removes the setting.
	if (signature != nullptr && !IsValid(signature))
		return Y_BAD_VALUE;
	return _SetString((kPreferredApp + std::to_string(verb)).c_str(), signature, Y_MIME_TYPE_LENGTH,
	                  Y_PREFERRED_APP_CHANGED);
}

status_t YMimeType::GetAttrInfo(YMessage* info) const
{
	return _GetMessage(kAttrInfo, info);
}

status_t YMimeType::SetAttrInfo(const YMessage* info)
{
	return _SetMessage(kAttrInfo, info, Y_ATTR_INFO_CHANGED);
}

status_t YMimeType::GetFileExtensions(YMessage* extensions) const
{
	status_t status = _GetMessage(kExtensions, extensions);
	// A stored message wins outright and is not merged with the system's suffixes. Past this line
	// the pointer is known not to be null, because _GetMessage rejects that first.
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	YPrivate::SystemMimeType system;
	if (!YPrivate::system_mime_type(fType, &system) || system.suffixes.empty())
		return Y_ENTRY_NOT_FOUND;
	extensions->MakeEmpty();
	for (const std::string& suffix : system.suffixes)
		extensions->AddString("extensions", suffix.c_str());
	return Y_OK;
}

status_t YMimeType::SetFileExtensions(const YMessage* extensions)
{
	return _SetMessage(kExtensions, extensions, Y_FILE_EXTENSIONS_CHANGED);
}

status_t YMimeType::GetShortDescription(char* description) const
{
	status_t status = _GetString(kShortDescription, description, Y_MIME_TYPE_LENGTH);
	// Only a missing item leads to the system's text. A null buffer has already been turned away
	// with Y_BAD_VALUE, so system_description can write to it.
	return status == Y_ENTRY_NOT_FOUND ? system_description(fType, description) : status;
}

status_t YMimeType::SetShortDescription(const char* description)
{
	return _SetString(kShortDescription, description, Y_MIME_TYPE_LENGTH,
	                  Y_SHORT_DESCRIPTION_CHANGED);
}

status_t YMimeType::GetLongDescription(char* description) const
{
	status_t status = _GetString(kLongDescription, description, Y_MIME_TYPE_LENGTH);
	// The system has a single description per type, so this fallback gives the same text as the
	// one for the short description.
	return status == Y_ENTRY_NOT_FOUND ? system_description(fType, description) : status;
}

status_t YMimeType::SetLongDescription(const char* description)
{
	return _SetString(kLongDescription, description, Y_MIME_TYPE_LENGTH,
	                  Y_LONG_DESCRIPTION_CHANGED);
}

// Lists the applications that support the type itself, followed by those that support its
// supertype. The two counts let a reader split the one list: the first "oz:sub" entries are for
// the type, the next "oz:super" for the supertype.
status_t YMimeType::GetSupportingApps(YMessage* signatures) const
{
	if (signatures == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<std::string> exact;
	std::vector<std::string> super;
	LayerDatabase& database = LayerDatabase::Default();
	status_t status = database.GetSupportingApps(fType, &exact);
	if (status == Y_OK && !IsSupertypeOnly())
		status = database.GetSupportingApps(supertype_of(fType), &super);
	if (status != Y_OK)
		return status;
	// The caller's message is emptied only once both queries have succeeded, so an error leaves it
	// intact.
	signatures->MakeEmpty();
	std::set<std::string> seen;
	int32 counts[2] = {0, 0};
	for (int group = 0; group < 2; group++) {
		for (const std::string& app : group == 0 ? exact : super) {
			std::string key = app;
			std::transform(key.begin(), key.end(), key.begin(), ::tolower);
			// An application in both groups is kept in the first only, ignoring case. With A and B
			// for the type and b and C for the supertype, the list is A, B, C and the counts are 2
			// and 1.
			if (!seen.insert(key).second)
				continue;
			signatures->AddString("applications", app.c_str());
			counts[group]++;
		}
	}
	signatures->AddInt32("oz:sub", counts[0]);
	signatures->AddInt32("oz:super", counts[1]);
	return Y_OK;
}

status_t YMimeType::GetAppHint(entry_ref* ref) const
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	char path[Y_PATH_NAME_LENGTH];
	status_t status = _GetString(kAppHint, path, sizeof(path));
	if (status != Y_OK)
		return status;
	// The hint is stored as a path and turned into a ref at each call, so the result also depends
	// on whether that path can be resolved now.
	return get_ref_for_path(path, ref);
}

status_t YMimeType::SetAppHint(const entry_ref* ref)
{
	if (ref == nullptr)
		return _SetString(kAppHint, nullptr, Y_PATH_NAME_LENGTH, Y_APP_HINT_CHANGED);
	YPath path(ref);
	if (path.InitCheck() != Y_OK)
		return path.InitCheck();
	return _SetString(kAppHint, path.Path(), Y_PATH_NAME_LENGTH, Y_APP_HINT_CHANGED);
}

status_t YMimeType::GetSupportedTypes(YMessage* types) const
{
	if (types == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<std::string> list;
	status_t status = LayerDatabase::Default().GetSupportedTypes(fType, &list);
	if (status != Y_OK)
		return status;
	// An empty list is reported as Y_ENTRY_NOT_FOUND, and the caller's message keeps its contents.
	if (list.empty())
		return Y_ENTRY_NOT_FOUND;
	types->MakeEmpty();
	for (const std::string& type : list)
		types->AddString("types", type.c_str());
	return Y_OK;
}

// Replaces the list as a whole. Null, or a message without "types", results in an empty list.
status_t YMimeType::SetSupportedTypes(const YMessage* types)
{
	if (fStatus != Y_OK)
		return fStatus;
	std::vector<std::string> list;
	const char* type;
	for (int32 i = 0; types != nullptr && types->FindString("types", i, &type) == Y_OK; i++) {
		// Names are checked before the database is touched, so one invalid entry means that
		// nothing is changed.
		if (!IsValid(type))
			return Y_BAD_VALUE;
		list.push_back(type);
	}
	status_t status = LayerDatabase::Default().SetSupportedTypes(fType, list);
	if (status == Y_OK)
		_Notify(Y_SUPPORTED_TYPES_CHANGED);
	return status;
}

status_t YMimeType::GetSnifferRule(YString* rule) const
{
	if (rule == nullptr)
		return Y_BAD_VALUE;
	// One byte more than the longest rule, for the NUL, so that _GetString does not cut a rule of
	// full length.
	char text[YPrivate::SnifferRule::kMaxRuleLength + 1];
	status_t status = _GetString(kSnifferRule, text, sizeof(text));
	if (status == Y_OK)
		rule->SetTo(text);
	return status;
}

status_t YMimeType::SetSnifferRule(const char* rule)
{
	// Parsed only to check it; the text itself is what gets stored. An invalid rule is refused
	// here, whatever the parser's own error code was.
	if (rule != nullptr && YPrivate::SnifferRule::Parse(rule, nullptr) != Y_OK)
		return Y_BAD_MIME_SNIFFER_RULE;
	// _SetString counts the NUL in its limit, so the + 1 lets a rule of exactly kMaxRuleLength
	// bytes through.
	return _SetString(kSnifferRule, rule, YPrivate::SnifferRule::kMaxRuleLength + 1,
	                  Y_SNIFFER_RULE_CHANGED);
}

status_t YMimeType::CheckSnifferRule(const char* rule, YString* error)
{
	if (rule == nullptr)
		return Y_BAD_VALUE;
	std::string description;
	status_t status = YPrivate::SnifferRule::Parse(rule, nullptr, &description);
	// The text is set whether or not parsing succeeded, so judge the rule by the returned status.
	if (error != nullptr)
		error->SetTo(description.c_str());
	return status;
}

// ---- All types -----------------------------------------------------------------

namespace {

// Every type name once (ignoring case), sorted.
std::vector<std::string> all_types()
{
	std::vector<std::string> names = YPrivate::system_mime_types();
	std::vector<std::string> installed;
	LayerDatabase::Default().ListTypes(&installed);
	names.insert(names.end(), installed.begin(), installed.end());
	std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
		return strcasecmp(a.c_str(), b.c_str()) < 0;
	});
	// std::unique drops only neighbours, so it depends on the sort above using the same comparison
	// without case. Which spelling of a duplicate survives is not defined, as std::sort may
	// reorder equal names.
	names.erase(std::unique(names.begin(), names.end(),
	                        [](const std::string& a, const std::string& b) {
		                        return strcasecmp(a.c_str(), b.c_str()) == 0;
	                        }),
	            names.end());
	return names;
}

} // namespace

status_t YMimeType::GetInstalledTypes(YMessage* types)
{
	return GetInstalledTypes(nullptr, types);
}

status_t YMimeType::GetInstalledTypes(const char* supertype, YMessage* types)
{
	if (types == nullptr)
		return Y_BAD_VALUE;
	types->MakeEmpty();
	for (const std::string& name : all_types()) {
		// A null supertype lets every name through; this is how the overload without a supertype
		// gets the full list.
		if (supertype == nullptr || strcasecmp(supertype_of(name).c_str(), supertype) == 0)
			types->AddString("types", name.c_str());
	}
	return Y_OK;
}

status_t YMimeType::GetInstalledSupertypes(YMessage* supertypes)
{
	if (supertypes == nullptr)
		return Y_BAD_VALUE;
	supertypes->MakeEmpty();
	std::set<std::string> seen;
	for (const std::string& name : all_types()) {
		std::string super = supertype_of(name);
		std::string key = super;
		std::transform(key.begin(), key.end(), key.begin(), ::tolower);
		// A set is needed although the names are sorted: '-' sorts before '/', so "a", "a-b/x" and
		// "a/y" come in that order and the supertype "a" turns up twice with "a-b" in between. The
		// first spelling met is the one reported.
		if (seen.insert(key).second)
			supertypes->AddString("super_types", super.c_str());
	}
	return Y_OK;
}

status_t YMimeType::GuessMimeType(const entry_ref* file, YMimeType* type)
{
	if (file == nullptr || type == nullptr)
		return Y_BAD_VALUE;
	YPath path(file);
	if (path.InitCheck() != Y_OK)
		return path.InitCheck();
	YEntry entry(path.Path());
	if (!entry.Exists())
		return Y_ENTRY_NOT_FOUND;
	// Folders and links get their fixed types here, so their contents and names are not examined.
	if (entry.IsDirectory())
		return type->SetTo(Y_DIRECTORY_MIME_TYPE);
	if (entry.IsSymLink())
		return type->SetTo(Y_SYMLINK_MIME_TYPE);
	// Each call builds a new identifier and so reads the layer's rules again. To identify many
	// files, keep one MimeIdentifier and reuse it.
	return type->SetTo(YPrivate::MimeIdentifier().IdentifyFile(path.Path()).c_str());
}

status_t YMimeType::GuessMimeType(const void* data, int32 length, YMimeType* type)
{
	if (data == nullptr || length < 0 || type == nullptr)
		return Y_BAD_VALUE;
	// The identified name still passes through SetTo, so the status returned is that of its
	// validity check. Empty data with a length of 0 is accepted.
	return type->SetTo(
	    YPrivate::MimeIdentifier().IdentifyData(data, static_cast<size_t>(length)).c_str());
}

status_t YMimeType::GuessMimeType(const char* fileName, YMimeType* type)
{
	if (fileName == nullptr || type == nullptr)
		return Y_BAD_VALUE;
	return type->SetTo(YPrivate::MimeIdentifier().IdentifyName(fileName).c_str());
}

// ---- Watching ----------------------------------------------------------------------

status_t YMimeType::StartWatching(YMessenger target)
{
	if (!target.IsValid())
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sWatcherLock);
	std::vector<YMessenger>& list = watchers();
	// A target is entered once at most, so starting twice does not double its notices and a single
	// StopWatching ends them.
	if (std::find(list.begin(), list.end(), target) == list.end())
		list.push_back(target);
	return Y_OK;
}

status_t YMimeType::StopWatching(YMessenger target)
{
	std::lock_guard<std::mutex> lock(sWatcherLock);
	std::vector<YMessenger>& list = watchers();
	auto found = std::find(list.begin(), list.end(), target);
	if (found == list.end())
		return Y_ENTRY_NOT_FOUND;
	list.erase(found);
	return Y_OK;
}

// Tells the watchers that something about this type changed. The extra type is left out when null,
// and the icon flag when negative.
void YMimeType::_Notify(int32 which, const char* extraType, int largeIcon) const
{
	std::vector<YMessenger> targets;
	{
		std::lock_guard<std::mutex> lock(sWatcherLock);
		// Works on a copy, so the lock is not held while sending, which may wait for room in a
		// queue. A target removed after the copy was made can still receive this notice.
		targets = watchers();
	}
	if (targets.empty())
		return;
	YMessage notice(Y_MIME_TYPE_CHANGED);
	notice.AddInt32("oz:which", which);
	notice.AddString("oz:type", fType.c_str());
	if (extraType != nullptr)
		notice.AddString("oz:extra_type", extraType);
	if (largeIcon >= 0)
		notice.AddBool("oz:large_icon", largeIcon == 1);
	// The targets are served one after another and each may use up the timeout, so several full
	// queues add up to a longer wait for the caller. The result of a send is ignored, so a missed
	// notice does not fail the change.
	for (const YMessenger& target : targets)
		target.SendMessage(&notice, static_cast<YHandler*>(nullptr), kNoticeTimeout);
}
