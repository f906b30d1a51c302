#include "poseview/MoreOptions.h"

#include "services/ByteOrderTwins.h"

#include "storage/Node.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

namespace YPrivate {

MoreOptionsStruct MoreOptionsStruct::Defaults()
{
	MoreOptionsStruct options{};
	options.temporary = 1;
	return options;
}

bool MoreOptionsStruct::QueryTemporary(const YNode* node)
{
	MoreOptionsStruct options{};
	if (node == nullptr ||
	    ReadAttrTwin(*node, kAttrQueryMoreOptions, kAttrQueryMoreOptionsForeign, Y_RAW_TYPE, 0,
	                 &options, sizeof(options)) == kReadAttrFailed)
		return false;
	return options.temporary != 0;
}

status_t MoreOptionsStruct::SetQueryTemporary(YNode* node, bool temporary)
{
	if (node == nullptr || node->InitCheck() != Y_OK)
		return Y_BAD_VALUE;
	MoreOptionsStruct options{};
	if (ReadAttrTwin(*node, kAttrQueryMoreOptions, kAttrQueryMoreOptionsForeign, Y_RAW_TYPE, 0,
	                 &options, sizeof(options)) == kReadAttrFailed)
		options = Defaults();
	options.temporary = temporary;
	ssize_t written =
	    node->WriteAttr(kAttrQueryMoreOptions, Y_RAW_TYPE, 0, &options, sizeof(options));
	if (written < 0)
		return status_t(written);
	if (written != ssize_t(sizeof(options)))
		return Y_ERROR;
	// The other order's twin would say the same; once the native one is
	// whole it goes, as for every binary attribute of the program.
	node->RemoveAttr(kAttrQueryMoreOptionsForeign);
	return Y_OK;
}

} // namespace YPrivate
