/*
 * Keeps what a node's attributes say about it: MIME type, preferred application, application hint
 * and icons. YNodeInfo borrows a YNode and holds no copy of a value, so a getter goes to the
 * node's attributes again each time. SetTo must have accepted a node first; until then reads and
 * writes end in an error. Text passes through _ReadString and _WriteString and icons through
 * _ReadIcon and _WriteIcon, while the public methods choose the attribute and check the value
 * around them.
 */
#include "storage/NodeInfo.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/StorageKitStart.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <vector>

namespace {

// An 8 bit icon may be stored under any of three types, which _ReadIcon treats as one format.
bool is_eight_bit_icon(type_code type)
{
	return type == Y_LARGE_ICON_TYPE || type == Y_MINI_ICON_TYPE || type == Y_COLOR_8_BIT_TYPE;
}

// A type or signature read into text (a byte longer than any valid one, so
// that a longer one shows): given out only when valid, never cut.
status_t give_mime_string(status_t status, const char* text, char* out)
{
	// The caller's buffer is written only after every check has passed, so a failed call leaves it
	// as it was.
	if (out == nullptr)
		return Y_BAD_VALUE;
	if (status != Y_OK)
		return status;
	if (!YMimeType::IsValid(text))
		return Y_BAD_DATA;
	strcpy(out, text);
	return Y_OK;
}

} // namespace

YNodeInfo::YNodeInfo() : fNode(nullptr), fStatus(Y_NO_INIT)
{
	YPrivate::require_storage_kit("YNodeInfo");
}

YNodeInfo::YNodeInfo(YNode* node) : YNodeInfo()
{
	SetTo(node);
}

YNodeInfo::~YNodeInfo() = default;

// Only the pointer is kept and the node stays the caller's: it must outlive this object, or Unset
// must be called before it goes.
status_t YNodeInfo::SetTo(YNode* node)
{
	Unset();
	if (node == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (node->InitCheck() != Y_OK)
		return fStatus = node->InitCheck();
	fNode = node;
	return fStatus = Y_OK;
}

void YNodeInfo::Unset()
{
	fNode = nullptr;
	fStatus = Y_NO_INIT;
}

status_t YNodeInfo::_ReadString(const char* attribute, char* out, size_t size) const
{
	if (out == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	attr_info info;
	status_t status = fNode->GetAttrInfo(attribute, &info);
	if (status != Y_OK)
		return status;
	if (info.type != Y_MIME_STRING_TYPE && info.type != Y_STRING_TYPE)
		return Y_BAD_TYPE;
	// One byte is kept back for the terminator: with a size of 10 at most 9 bytes are read, and
	// the zero lands at index 9 at the latest. A longer value is cut here without an error, which
	// is why GetType and GetPreferredApp pass a buffer one byte longer than the limit.
	ssize_t length = fNode->ReadAttr(attribute, info.type, 0, out, size - 1);
	if (length < 0)
		return static_cast<status_t>(length);
	out[length] = '\0';
	return Y_OK;
}

status_t YNodeInfo::_WriteString(const char* attribute, const char* value, size_t maxLength)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (value == nullptr) {
		status_t status = fNode->RemoveAttr(attribute);
		// Removing a value that is not there counts as done, so clearing twice succeeds.
		return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
	}
	// The terminator is stored and counted against the limit: "text/plain" takes 11 bytes.
	size_t length = strlen(value) + 1;
	if (length > maxLength)
		return Y_BAD_VALUE;
	ssize_t written = fNode->WriteAttr(attribute, Y_MIME_STRING_TYPE, 0, value, length);
	return written < 0 ? static_cast<status_t>(written) : Y_OK;
}

status_t YNodeInfo::_ReadIcon(const char* attribute, YIconData* icon, icon_size size) const
{
	if (icon == nullptr || !YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	attr_info info;
	status_t status = fNode->GetAttrInfo(attribute, &info);
	if (status != Y_OK)
		return status;
	type_code format = is_eight_bit_icon(info.type) ? Y_COLOR_8_BIT_TYPE : info.type;
	size_t expected = YIconData::LengthFor(size, format);
	// The stored size must match exactly before anything is allocated, so the buffer's size comes
	// from the icon's format and never from the file.
	if (expected == 0 || static_cast<size_t>(info.size) != expected)
		return Y_BAD_DATA;
	std::vector<char> bits(expected);
	ssize_t length = fNode->ReadAttr(attribute, info.type, 0, bits.data(), expected);
	if (length < 0)
		return static_cast<status_t>(length);
	return icon->SetTo(size, format, bits.data(), static_cast<size_t>(length));
}

status_t YNodeInfo::_WriteIcon(const char* attribute, const YIconData* icon, icon_size size)
{
	if (!YIconData::IsIconSize(size))
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	if (icon == nullptr) {
		status_t status = fNode->RemoveAttr(attribute);
		return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
	}
	if (icon->InitCheck() != Y_OK || icon->Size() != size)
		return Y_BAD_VALUE;
	// The attribute's type tells 8 bit icons apart by size, while a 32 bit icon keeps one type for
	// both sizes.
	type_code type = icon->Format() == Y_RGB_32_BIT_TYPE ? Y_RGB_32_BIT_TYPE
	                 : size == Y_LARGE_ICON              ? Y_LARGE_ICON_TYPE
	                                                     : Y_MINI_ICON_TYPE;
	ssize_t written = fNode->WriteAttr(attribute, type, 0, icon->Bits(), icon->BitsLength());
	return written < 0 ? static_cast<status_t>(written) : Y_OK;
}

status_t YNodeInfo::GetType(char* type) const
{
	char text[Y_MIME_TYPE_LENGTH + 1];
	return give_mime_string(_ReadString(Y_TYPE_ATTRIBUTE, text, sizeof(text)), text, type);
}

status_t YNodeInfo::SetType(const char* type)
{
	if (type != nullptr && !YMimeType::IsValid(type))
		return Y_BAD_VALUE;
	return _WriteString(Y_TYPE_ATTRIBUTE, type, Y_MIME_TYPE_LENGTH);
}

status_t YNodeInfo::GetIcon(YIconData* icon, icon_size size) const
{
	// A size that is neither falls to the large attribute here, but _ReadIcon refuses it before
	// reading.
	return _ReadIcon(size == Y_MINI_ICON ? Y_MINI_ICON_ATTRIBUTE : Y_LARGE_ICON_ATTRIBUTE, icon,
	                 size);
}

status_t YNodeInfo::SetIcon(const YIconData* icon, icon_size size)
{
	return _WriteIcon(size == Y_MINI_ICON ? Y_MINI_ICON_ATTRIBUTE : Y_LARGE_ICON_ATTRIBUTE, icon,
	                  size);
}

status_t YNodeInfo::GetPreferredApp(char* signature, app_verb verb) const
{
	if (verb != Y_OPEN)
		return Y_BAD_VALUE;
	char text[Y_MIME_TYPE_LENGTH + 1];
	return give_mime_string(_ReadString(Y_PREFERRED_APP_ATTRIBUTE, text, sizeof(text)), text,
	                        signature);
}

status_t YNodeInfo::SetPreferredApp(const char* signature, app_verb verb)
{
	if (verb != Y_OPEN || (signature != nullptr && !YMimeType::IsValid(signature)))
		return Y_BAD_VALUE;
	return _WriteString(Y_PREFERRED_APP_ATTRIBUTE, signature, Y_MIME_TYPE_LENGTH);
}

status_t YNodeInfo::GetAppHint(entry_ref* ref) const
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	char path[Y_PATH_NAME_LENGTH];
	status_t status = _ReadString(Y_APP_HINT_ATTRIBUTE, path, sizeof(path));
	if (status != Y_OK)
		return status;
	return get_ref_for_path(path, ref);
}

status_t YNodeInfo::SetAppHint(const entry_ref* ref)
{
	if (ref == nullptr)
		return _WriteString(Y_APP_HINT_ATTRIBUTE, nullptr, Y_PATH_NAME_LENGTH);
	YPath path(ref);
	if (path.InitCheck() != Y_OK)
		return path.InitCheck();
	return _WriteString(Y_APP_HINT_ATTRIBUTE, path.Path(), Y_PATH_NAME_LENGTH);
}

status_t YNodeInfo::GetOrchardIcon(YIconData* icon, icon_size size) const
{
	// Looks in three places in turn: the node's own icon, the icon of its type, then that of the
	// generic file type. Bad arguments or an unset object end the search at once, since the later
	// places could not help.
	status_t status = GetIcon(icon, size);
	if (status == Y_OK || status == Y_BAD_VALUE || fStatus != Y_OK)
		return status;
	char type[Y_MIME_TYPE_LENGTH];
	if (GetType(type) != Y_OK)
		strcpy(type, Y_FILE_MIME_TYPE);
	YMimeType mime(type);
	status = mime.GetIcon(icon, size);
	// When the type was the generic one already, asking for it again would give the same answer.
	if (status == Y_OK || mime == Y_FILE_MIME_TYPE)
		return status;
	return YMimeType(Y_FILE_MIME_TYPE).GetIcon(icon, size);
}

bool YPrivate::CheckNodeIconHintPrivate(const YNode* node, bool notInShell)
{
	(void)notInShell;
	if (node == nullptr || node->InitCheck() != Y_OK)
		return false;
	attr_info info;
	// Only the presence of an icon attribute counts; its type and size are not checked.
	return node->GetAttrInfo(Y_LARGE_ICON_ATTRIBUTE, &info) == Y_OK ||
	       node->GetAttrInfo(Y_MINI_ICON_ATTRIBUTE, &info) == Y_OK;
}
