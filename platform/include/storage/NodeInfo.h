// What the MIME database knows of one node, kept in the node's attributes:
// its type ("OPAL:TYPE"), its own preferred application ("OPAL:PREF_APP")
// and where that application is ("OPAL:PPATH"), and its own icons
// ("OPAL:L:STD_ICON", "OPAL:M:STD_ICON"). GetIcon gives only the node's own
// icon, never its type's, so that callers can tell the two apart.
#pragma once

#include "storage/IconData.h"
#include "storage/Mime.h"

struct entry_ref;
class YNode;

class YNodeInfo
{
public:
	YNodeInfo();
	// The node is borrowed: it must outlive this, and stay open.
	explicit YNodeInfo(YNode* node);
	virtual ~YNodeInfo();

	status_t SetTo(YNode* node);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	// type holds Y_MIME_TYPE_LENGTH bytes. Setting null removes the item.
	status_t GetType(char* type) const;
	status_t SetType(const char* type);

	status_t GetIcon(YIconData* icon, icon_size size = Y_LARGE_ICON) const;
	status_t SetIcon(const YIconData* icon, icon_size size = Y_LARGE_ICON);

	status_t GetPreferredApp(char* signature, app_verb verb = Y_OPEN) const;
	status_t SetPreferredApp(const char* signature, app_verb verb = Y_OPEN);

	status_t GetAppHint(entry_ref* ref) const;
	status_t SetAppHint(const entry_ref* ref);

	// The node's own icon, else its type's (for a type without one, the
	// generic file's).
	status_t GetOrchardIcon(YIconData* icon, icon_size size = Y_LARGE_ICON) const;

protected:
	status_t _ReadString(const char* attribute, char* out, size_t size) const;
	status_t _WriteString(const char* attribute, const char* value, size_t maxLength);
	status_t _ReadIcon(const char* attribute, YIconData* icon, icon_size size) const;
	status_t _WriteIcon(const char* attribute, const YIconData* icon, icon_size size);

	YNode* fNode;
	status_t fStatus;
};

namespace YPrivate {
// Whether a node carries an icon of its own.
bool CheckNodeIconHintPrivate(const YNode* node, bool notInShell);
} // namespace YPrivate
