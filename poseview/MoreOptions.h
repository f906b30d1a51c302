// MoreOptionsStruct: the 36-byte options record of a saved query, stored raw
// as "_orc/qrymoreoptions_le" (and identical under the other byte order's
// name, since it holds nothing wider than a byte but a zero word). The find
// window writes the whole record; the pose view only clears its temporary
// flag when the user names a query, so that the cleaner of temporary
// queries keeps it.
#pragma once

#include "services/Attributes.h"

#include "support/SupportDefs.h"

class YNode;

namespace YPrivate {

struct MoreOptionsStruct
{
	uint8 showMoreOptions; // the find window's disclosure latch is open
	uint8 searchTrash;     // results inside a Trash folder are shown
	uint8 padding[2];      // written as zeros
	int32 reserved1;       // written as 0
	uint8 temporary;       // the query may be deleted by the cleaner
	uint8 reserved[27];    // written as zeros

	// All zero but temporary: what a query without a readable record has.
	static MoreOptionsStruct Defaults();
	// The temporary flag of the node's record; false when there is none.
	static bool QueryTemporary(const YNode* node);
	// Reads the record (the defaults when it is missing), sets its temporary
	// flag and writes all of it back; the write's status.
	static status_t SetQueryTemporary(YNode* node, bool temporary);
};
static_assert(sizeof(MoreOptionsStruct) == 36);

} // namespace YPrivate
