// A node_ref in an open request travels as 12 raw bytes ('RAWT'): int32
// device then int64 node, in the sender's (native) byte order, no padding.
// The requests come from other applications: an item of any other size is
// not a node_ref and is ignored.
#pragma once

#include "app/Message.h"
#include "app/Refs.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstring>

namespace YPrivate {

constexpr ssize_t kNodeRefDataSize = 12;

// The index-th node_ref of the field; false when it is missing or is not
// exactly 12 bytes.
inline bool FindNodeRefData(const YMessage* message, const char* name, int32 index, node_ref* node)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message->FindData(name, Y_RAW_TYPE, index, &data, &size) != Y_OK ||
	    size != kNodeRefDataSize || data == nullptr)
		return false;
	int32 device;
	int64 inode;
	memcpy(&device, data, sizeof(device));
	memcpy(&inode, static_cast<const char*>(data) + sizeof(device), sizeof(inode));
	*node = node_ref(device, inode);
	return true;
}

inline status_t AddNodeRefData(YMessage* message, const char* name, const node_ref& node)
{
	char data[kNodeRefDataSize];
	int32 device = node.device;
	int64 inode = node.node;
	memcpy(data, &device, sizeof(device));
	memcpy(data + sizeof(device), &inode, sizeof(inode));
	return message->AddData(name, Y_RAW_TYPE, data, kNodeRefDataSize, true);
}

} // namespace YPrivate
