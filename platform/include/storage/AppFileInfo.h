// What an application's file says of it, in its attributes: its signature
// ("OPAL:APP_SIG", which makes an executable an application of the layer),
// its launch flags ("OPAL:APP_FLAGS", app/Roster.h), the types it handles
// ("OPAL:FILE_TYPES", also recorded for its signature in the MIME database),
// its version records ("OPAL:APP_VERSION") and the icons it gives its own
// file and the types it declares ("OPAL:L:" / "OPAL:M:" + the type).
#pragma once

#include "storage/NodeInfo.h"

#include <string>

class YFile;
class YMessage;

enum version_kind {
	Y_APP_VERSION_KIND = 0,
	Y_SYSTEM_VERSION_KIND = 1,
};

// Stored as two records (application, then system) of 340 bytes,
// little-endian.
struct version_info
{
	uint32 major;
	uint32 middle;
	uint32 minor;
	uint32 variety;
	uint32 internal;
	char short_info[64];
	char long_info[256];
};

class YAppFileInfo : public YNodeInfo
{
public:
	YAppFileInfo();
	// The file is borrowed: it must outlive this.
	explicit YAppFileInfo(YFile* file);
	~YAppFileInfo() override;

	status_t SetTo(YFile* file);

	// signature holds Y_MIME_TYPE_LENGTH bytes.
	status_t GetSignature(char* signature) const;
	status_t SetSignature(const char* signature);

	status_t GetAppFlags(uint32* flags) const;
	status_t SetAppFlags(uint32 flags);

	// Strings "types". Setting also records the types for the application's
	// signature in the MIME database, when it has one.
	status_t GetSupportedTypes(YMessage* types) const;
	status_t SetSupportedTypes(const YMessage* types);

	status_t GetVersionInfo(version_info* info, version_kind kind) const;
	status_t SetVersionInfo(const version_info* info, version_kind kind);

	// A null type is the application's own icon (YNodeInfo::GetIcon).
	status_t GetIconForType(const char* type, YIconData* icon, icon_size size) const;
	status_t SetIconForType(const char* type, const YIconData* icon, icon_size size);

private:
	std::string _IconAttribute(const char* type, icon_size size) const;
};
