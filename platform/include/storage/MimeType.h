// A MIME type and what the MIME database knows of it. The system's shared
// MIME database supplies the types, their descriptions, file extensions and
// the identification of files; what Opal records besides (installed types of
// its own, descriptions, icons, preferred applications, attribute
// information, application hints, the types applications handle, sniffer
// rules) is kept in the layer's database in the user's data folder, where it
// takes precedence and other processes find it at once. Every change sends
// Y_MIME_TYPE_CHANGED ('MMCH', Mime.h) to the watchers of this process.
#pragma once

#include "app/Messenger.h"
#include "storage/IconData.h"
#include "storage/Mime.h"
#include "support/String.h"

#include <string>

struct entry_ref;
class YMessage;

class YMimeType
{
public:
	YMimeType();
	explicit YMimeType(const char* type);
	~YMimeType();

	// Y_BAD_VALUE for a string that is no valid type.
	status_t SetTo(const char* type);
	void Unset();
	status_t InitCheck() const { return fStatus; }
	// The type's string, or null when not initialised.
	const char* Type() const;

	// A valid type is "supertype/subtype" or a supertype alone, shorter than
	// Y_MIME_TYPE_LENGTH, of printable ASCII without spaces, quotes or the
	// separators of MIME ()<>@,;:\[]?=.
	static bool IsValid(const char* type);
	bool IsValid() const { return InitCheck() == Y_OK; }
	bool IsSupertypeOnly() const;
	// Known to the system's database or installed in the layer's.
	bool IsInstalled() const;
	// Y_BAD_VALUE for a supertype.
	status_t GetSupertype(YMimeType* supertype) const;
	// Whether the other type is this one or (for a supertype) one of its.
	bool Contains(const YMimeType* type) const;
	bool operator==(const YMimeType& other) const;
	bool operator==(const char* type) const;

	// Installing records the type in the layer's database; Y_FILE_EXISTS when
	// it is there. Deleting removes the record and everything set on it
	// (Y_ENTRY_NOT_FOUND when there is none); what the system knows of the
	// type stays.
	status_t Install();
	status_t Delete();

	// The items below answer Y_ENTRY_NOT_FOUND when the type has none. Setting
	// an item installs the type; a null value removes the item.

	// The type's own icon, else the system icon theme's icon for it, else its
	// supertype's.
	status_t GetIcon(YIconData* icon, icon_size size) const;
	status_t SetIcon(const YIconData* icon, icon_size size);
	// The icon an application (this type is its signature) gives a type it
	// declares.
	status_t GetIconForType(const char* type, YIconData* icon, icon_size size) const;
	status_t SetIconForType(const char* type, const YIconData* icon, icon_size size);

	// signature holds Y_MIME_TYPE_LENGTH bytes.
	status_t GetPreferredApp(char* signature, app_verb verb = Y_OPEN) const;
	status_t SetPreferredApp(const char* signature, app_verb verb = Y_OPEN);

	// Parallel arrays: strings "attr:name", "attr:public_name", int32
	// "attr:type", bool "attr:viewable", bool "attr:editable", int32
	// "attr:width", int32 "attr:alignment", bool "attr:extra".
	status_t GetAttrInfo(YMessage* info) const;
	status_t SetAttrInfo(const YMessage* info);

	// Strings "extensions" (without the dot): the layer's, else the system's.
	status_t GetFileExtensions(YMessage* extensions) const;
	status_t SetFileExtensions(const YMessage* extensions);

	// description holds Y_MIME_TYPE_LENGTH bytes: the layer's, else the
	// system's.
	status_t GetShortDescription(char* description) const;
	status_t SetShortDescription(const char* description);
	status_t GetLongDescription(char* description) const;
	status_t SetLongDescription(const char* description);

	// Strings "applications": the signatures of the applications that handle
	// the type, then those that handle its supertype; int32 "oz:sub" and
	// "oz:super" count the two groups.
	status_t GetSupportingApps(YMessage* signatures) const;

	// For an application's signature: where the application is.
	status_t GetAppHint(entry_ref* ref) const;
	status_t SetAppHint(const entry_ref* ref);

	// For an application's signature: strings "types", the types it handles.
	status_t GetSupportedTypes(YMessage* types) const;
	status_t SetSupportedTypes(const YMessage* types);

	// The rule that identifies files of the type by their contents
	// (SnifferRule.h describes the form); Y_BAD_MIME_SNIFFER_RULE for one
	// that does not parse.
	status_t GetSnifferRule(YString* rule) const;
	status_t SetSnifferRule(const char* rule);
	static status_t CheckSnifferRule(const char* rule, YString* error);

	// Strings "types": every type known to the system or installed; of one
	// supertype; strings "super_types": the supertypes.
	static status_t GetInstalledTypes(YMessage* types);
	static status_t GetInstalledTypes(const char* supertype, YMessage* types);
	static status_t GetInstalledSupertypes(YMessage* supertypes);

	// The type a file, data or a file name would be given.
	static status_t GuessMimeType(const entry_ref* file, YMimeType* type);
	static status_t GuessMimeType(const void* data, int32 length, YMimeType* type);
	static status_t GuessMimeType(const char* fileName, YMimeType* type);

	static status_t StartWatching(YMessenger target);
	static status_t StopWatching(YMessenger target);

private:
	YMimeType(const YMimeType&) = delete;
	YMimeType& operator=(const YMimeType&) = delete;

	status_t _GetString(const char* key, char* out, size_t size) const;
	status_t _SetString(const char* key, const char* value, size_t maxLength, int32 which);
	status_t _GetMessage(const char* key, YMessage* message) const;
	status_t _SetMessage(const char* key, const YMessage* message, int32 which);
	status_t _GetIcon(const std::string& key, YIconData* icon, icon_size size) const;
	status_t _SetIcon(const std::string& key, const YIconData* icon, icon_size size, int32 which,
	                  const char* extraType);
	void _Notify(int32 which, const char* extraType = nullptr, int largeIcon = -1) const;

	std::string fType;
	status_t fStatus;
};
