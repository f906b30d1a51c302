// What goes with a node besides its data: its typed attributes, its times,
// owner, group and permissions. Each is a step of its own, which a skip
// operation abandons without ending the others.
#include "fileops/FSContext.h"

#include "fileops/DataFile.h"
#include "fileops/FSContextPrivate.h"

#include "services/Attributes.h"

#include "storage/Node.h"

#include <algorithm>
#include <cstring>

namespace fs {

namespace {

bool is_refusal(status_t status)
{
	return status == Y_NOT_ALLOWED || status == Y_PERMISSION_DENIED;
}

} // namespace

void FSContext::CopyAdditionals(YNode& source, YNode& target, const y_stat* before)
{
	CopyAdditionals(source, target, before, kAttributesPart | kStatPart);
}

void FSContext::CopyAdditionals(YNode& source, YNode& target, const y_stat* before, uint32 parts)
{
	MaskSaver mask(this);
	mask.AllowSkipOperation();
	y_stat st;
	if (before != nullptr)
		st = *before;
	else if (Retry([&] { return source.GetStat(&st); }) != Y_OK)
		return;

	auto step = [this](int32 operation, auto body) {
		try {
			OperationPusher pusher(operation, this);
			body();
		} catch (int32 command) {
			if (command != kSkipOperation)
				throw;
		}
	};

	if ((parts & kAttributesPart) != 0 && ShouldCopy(kCopyAttributes)) {
		try {
			CopyAttributes(source, target);
		} catch (int32 command) {
			if (command != kSkipOperation)
				throw;
		}
	}
	if ((parts & kStatPart) == 0)
		return;

	if (ShouldCopy(kCopyCreationTime)) {
		step(kCopyingCreationTime,
		     [&] { Retry([&] { return target.SetCreationTime(st.st_crtime); }); });
	}
	if (ShouldCopy(kCopyModificationTime)) {
		step(kCopyingModificationTime,
		     [&] { Retry([&] { return set_node_times(target, st.st_atim, st.st_mtim); }); });
	}

	// The owner and group go only where the user may keep them: a refusal
	// is no failure to ask about, but then no set-id bit goes either.
	uid_t targetOwner = 0;
	gid_t targetGroup = 0;
	bool targetKnown = get_node_owners(target, &targetOwner, &targetGroup) == Y_OK;
	bool idsKept = true;
	auto keepId = [&](int32 operation, auto set) {
		step(operation, [&] {
			Retry([&] {
				status_t status = set();
				if (is_refusal(status)) {
					idsKept = false;
					return Y_OK;
				}
				return status;
			});
		});
	};
	if (ShouldCopy(kCopyOwner) && !(targetKnown && targetOwner == st.st_uid))
		keepId(kCopyingOwner, [&] { return target.SetOwner(st.st_uid); });
	if (ShouldCopy(kCopyGroup) && !(targetKnown && targetGroup == st.st_gid))
		keepId(kCopyingGroup, [&] { return target.SetGroup(st.st_gid); });
	// A link has no permissions of its own on Linux.
	if (ShouldCopy(kCopyPermissions) && !is_link_mode(st.st_mode)) {
		mode_t permissions = st.st_mode & 07777;
		if (!idsKept)
			permissions &= ~static_cast<mode_t>(06000);
		step(kCopyingPermissions,
		     [&] { Retry([&] { return target.SetPermissions(permissions); }); });
	}
}

void FSContext::CopyAttributes(YNode& source, YNode& target)
{
	if (!fTargetKnowsAttr)
		return;
	OperationPusher copying(kCopyingAttributes, this);
	MaskSaver mask(this);
	mask.AllowSkipOperation();
	if (!fSkipPosition) {
		// All at once, through the platform: one read of each value, and
		// those its store keeps go too.
		try {
			Retry([&] { return copy_attributes(source, target); });
		} catch (int32 command) {
			if (command != kSkipOperation)
				throw;
		}
		return;
	}
	if (Retry([&] { return source.RewindAttrs(); }) != Y_OK)
		return;
	try {
		char name[Y_ATTR_NAME_LENGTH];
		while (source.GetNextAttrName(name) == Y_OK) {
			if (fSkipPosition && strcmp(name, YPrivate::kAttrPoseInfo) == 0)
				continue;
			attr_info info;
			if (Retry([&] { return source.GetAttrInfo(name, &info); }) != Y_OK)
				continue;
			SuggestBufferSize(static_cast<size_t>(info.size));
			char* buffer = Buffer();
			if (buffer == nullptr)
				throw kAttributeTooLarge;
			// In pieces of the buffer's size, when memory is short; an empty
			// value is written too.
			off_t offset = 0;
			do {
				size_t piece = std::min<size_t>(fBufferSize, info.size - offset);
				ssize_t read;
				{
					OperationPusher reading(kReadingAttribute, this);
					read = Retry(
					    [&] { return source.ReadAttr(name, info.type, offset, buffer, piece); });
				}
				if (read < 0 || (read == 0 && piece > 0))
					break;
				{
					OperationPusher writing(kWritingAttribute, this);
					Retry([&] { return target.WriteAttr(name, info.type, offset, buffer, read); });
				}
				offset += read;
			} while (offset < info.size);
		}
	} catch (int32 command) {
		if (command != kSkipOperation)
			throw;
	}
}

} // namespace fs
