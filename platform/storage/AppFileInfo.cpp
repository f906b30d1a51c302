/*
 * Reads and writes the attributes that describe an application on its file: signature, flags,
 * supported types, versions and an icon per document type. Methods that use fNode themselves
 * return fStatus before touching it when it is not Y_OK; strings and icons go through _ReadString,
 * _WriteString, _ReadIcon and _WriteIcon. Flags and types are checked for type and size before
 * their bytes are read, and version records are converted by put_version() and get_version().
 * SetSupportedTypes() reaches beyond the file: it also hands the list to the MIME type named by
 * the signature.
 */
#include "storage/AppFileInfo.h"

#include "app/Message.h"
#include "app/Roster.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <endian.h>
#include <vector>

namespace {

const type_code kVersionType = 'APPV';
// Five 4-byte numbers fill bytes 0 to 19, the short text starts at 20 and the long text at 84,
// which leaves them 64 and 256 bytes: 20 + 64 + 256 = 340. The offsets in put_version() and
// get_version() must change together with this size.
const size_t kVersionRecordSize = 340;

// Numbers go out in little-endian order, so the record does not depend on the machine that wrote
// it. The last byte of each text is set to zero after the copy, so a text that fills its field
// loses its final character instead of running on.
void put_version(const version_info& info, char* out)
{
	uint32 numbers[5] = {info.major, info.middle, info.minor, info.variety, info.internal};
	for (int i = 0; i < 5; i++) {
		uint32 little = htole32(numbers[i]);
		memcpy(out + 4 * i, &little, 4);
	}
	memcpy(out + 20, info.short_info, sizeof(info.short_info));
	memcpy(out + 84, info.long_info, sizeof(info.long_info));
	out[20 + sizeof(info.short_info) - 1] = '\0';
	out[84 + sizeof(info.long_info) - 1] = '\0';
}

// The bytes come from an attribute and may hold unterminated text, so both fields are terminated
// again here.
void get_version(const char* in, version_info* info)
{
	uint32 numbers[5];
	for (int i = 0; i < 5; i++) {
		uint32 little;
		memcpy(&little, in + 4 * i, 4);
		numbers[i] = le32toh(little);
	}
	info->major = numbers[0];
	info->middle = numbers[1];
	info->minor = numbers[2];
	info->variety = numbers[3];
	info->internal = numbers[4];
	memcpy(info->short_info, in + 20, sizeof(info->short_info));
	memcpy(info->long_info, in + 84, sizeof(info->long_info));
	info->short_info[sizeof(info->short_info) - 1] = '\0';
	info->long_info[sizeof(info->long_info) - 1] = '\0';
}

} // namespace

YAppFileInfo::YAppFileInfo() = default;

YAppFileInfo::YAppFileInfo(YFile* file)
{
	SetTo(file);
}

YAppFileInfo::~YAppFileInfo() = default;

status_t YAppFileInfo::SetTo(YFile* file)
{
	return YNodeInfo::SetTo(file);
}

status_t YAppFileInfo::GetSignature(char* signature) const
{
	return _ReadString(Y_APP_SIGNATURE_ATTRIBUTE, signature, Y_MIME_TYPE_LENGTH);
}

status_t YAppFileInfo::SetSignature(const char* signature)
{
	// Null skips the check and is passed on to _WriteString().
	if (signature != nullptr && !YMimeType::IsValid(signature))
		return Y_BAD_VALUE;
	return _WriteString(Y_APP_SIGNATURE_ATTRIBUTE, signature, Y_MIME_TYPE_LENGTH);
}

status_t YAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (flags == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	attr_info info;
	status_t status = fNode->GetAttrInfo(Y_APP_FLAGS_ATTRIBUTE, &info);
	if (status != Y_OK)
		return status;
	if (info.type != Y_APP_FLAGS_TYPE || info.size != sizeof(uint32))
		return Y_BAD_DATA;
	ssize_t length =
	    fNode->ReadAttr(Y_APP_FLAGS_ATTRIBUTE, Y_APP_FLAGS_TYPE, 0, flags, sizeof(uint32));
	if (length < 0)
		return static_cast<status_t>(length);
	// The attribute can change between GetAttrInfo() and ReadAttr(), so a short read is still
	// possible here.
	return length == sizeof(uint32) ? Y_OK : Y_BAD_DATA;
}

status_t YAppFileInfo::SetAppFlags(uint32 flags)
{
	if (fStatus != Y_OK)
		return fStatus;
	ssize_t written =
	    fNode->WriteAttr(Y_APP_FLAGS_ATTRIBUTE, Y_APP_FLAGS_TYPE, 0, &flags, sizeof(flags));
	return written < 0 ? static_cast<status_t>(written) : Y_OK;
}

status_t YAppFileInfo::GetSupportedTypes(YMessage* types) const
{
	if (types == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	attr_info info;
	status_t status = fNode->GetAttrInfo(Y_FILE_TYPES_ATTRIBUTE, &info);
	if (status != Y_OK)
		return status;
	// The size is bounded before it sizes the buffer; an empty attribute counts as bad data too,
	// since no message can be read from it.
	if (info.type != Y_MESSAGE_TYPE || info.size <= 0 ||
	    info.size > static_cast<off_t>(Y_MAX_ATTR_SIZE))
		return Y_BAD_DATA;
	std::vector<char> data(static_cast<size_t>(info.size));
	ssize_t length =
	    fNode->ReadAttr(Y_FILE_TYPES_ATTRIBUTE, Y_MESSAGE_TYPE, 0, data.data(), data.size());
	if (length < 0)
		return static_cast<status_t>(length);
	// Unflattened into a local message, so that the caller's one stays untouched when the data is
	// bad.
	YMessage stored;
	status = stored.Unflatten(data.data(), length);
	if (status != Y_OK)
		return status;
	*types = stored;
	return Y_OK;
}

// Null removes the attribute, and one that is already absent is no error. The file is written
// first and the MIME type second, so an error from the second step leaves the file's own list
// changed.
status_t YAppFileInfo::SetSupportedTypes(const YMessage* types)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (types == nullptr) {
		status_t status = fNode->RemoveAttr(Y_FILE_TYPES_ATTRIBUTE);
		if (status != Y_OK && status != Y_ENTRY_NOT_FOUND)
			return status;
	} else {
		const char* type;
		// Each type is checked before anything is written: one invalid entry leaves the attribute
		// as it was.
		for (int32 i = 0; types->FindString("types", i, &type) == Y_OK; i++) {
			if (!YMimeType::IsValid(type))
				return Y_BAD_VALUE;
		}
		ssize_t size = types->FlattenedSize();
		if (size < 0)
			return static_cast<status_t>(size);
		std::vector<char> data(static_cast<size_t>(size));
		status_t status = types->Flatten(data.data(), size);
		if (status != Y_OK)
			return status;
		ssize_t written =
		    fNode->WriteAttr(Y_FILE_TYPES_ATTRIBUTE, Y_MESSAGE_TYPE, 0, data.data(), data.size());
		if (written < 0)
			return static_cast<status_t>(written);
	}
	// Without a valid signature there is no MIME type to tell, and the write to the file alone
	// counts as success.
	char signature[Y_MIME_TYPE_LENGTH];
	if (GetSignature(signature) == Y_OK && YMimeType::IsValid(signature)) {
		YMimeType app(signature);
		return app.SetSupportedTypes(types);
	}
	return Y_OK;
}

status_t YAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
	if (info == nullptr || (kind != Y_APP_VERSION_KIND && kind != Y_SYSTEM_VERSION_KIND))
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	char records[2 * kVersionRecordSize];
	ssize_t length =
	    fNode->ReadAttr(Y_APP_VERSION_ATTRIBUTE, kVersionType, 0, records, sizeof(records));
	if (length < 0)
		return static_cast<status_t>(length);
	size_t offset = kind == Y_APP_VERSION_KIND ? 0 : kVersionRecordSize;
	// The application's record is at 0 and the system's at 340. An attribute of 340 bytes
	// therefore yields the first (340 is not below 340) but not the second (340 is below 680).
	if (static_cast<size_t>(length) < offset + kVersionRecordSize)
		return Y_ENTRY_NOT_FOUND;
	get_version(records + offset, info);
	return Y_OK;
}

status_t YAppFileInfo::SetVersionInfo(const version_info* info, version_kind kind)
{
	if (kind != Y_APP_VERSION_KIND && kind != Y_SYSTEM_VERSION_KIND)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	char records[2 * kVersionRecordSize];
	// Both records are written back together, so the other kind's record must be read first to
	// survive. Zeros stand in for whatever the attribute does not supply, such as when there is
	// none yet.
	memset(records, 0, sizeof(records));
	ssize_t length =
	    fNode->ReadAttr(Y_APP_VERSION_ATTRIBUTE, kVersionType, 0, records, sizeof(records));
	if (length < 0 && length != Y_ENTRY_NOT_FOUND)
		return static_cast<status_t>(length);
	size_t offset = kind == Y_APP_VERSION_KIND ? 0 : kVersionRecordSize;
	// Null clears this kind's record to zeros; the attribute itself stays.
	if (info == nullptr)
		memset(records + offset, 0, kVersionRecordSize);
	else
		put_version(*info, records + offset);
	ssize_t written =
	    fNode->WriteAttr(Y_APP_VERSION_ATTRIBUTE, kVersionType, 0, records, sizeof(records));
	return written < 0 ? static_cast<status_t>(written) : Y_OK;
}

// The type is lowercased so that its spelling does not matter: "Text/Plain" as a large icon gives
// "OPAL:L:text/plain". Other sizes all take the "OPAL:M:" prefix, so callers check the size first.
std::string YAppFileInfo::_IconAttribute(const char* type, icon_size size) const
{
	std::string name = size == Y_LARGE_ICON ? "OPAL:L:" : "OPAL:M:";
	// tolower() is undefined for negative values, which a plain char can have; hence the cast.
	for (const char* p = type; *p != '\0'; p++)
		name += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
	return name;
}

status_t YAppFileInfo::GetIconForType(const char* type, YIconData* icon, icon_size size) const
{
	if (type == nullptr)
		return GetIcon(icon, size);
	// The type becomes part of an attribute name, so it must be valid before _IconAttribute() sees
	// it.
	if (!YMimeType::IsValid(type) || !YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	return _ReadIcon(_IconAttribute(type, size).c_str(), icon, size);
}

status_t YAppFileInfo::SetIconForType(const char* type, const YIconData* icon, icon_size size)
{
	if (type == nullptr)
		return SetIcon(icon, size);
	if (!YMimeType::IsValid(type) || !YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	return _WriteIcon(_IconAttribute(type, size).c_str(), icon, size);
}
