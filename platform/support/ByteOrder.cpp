// swap_data: the width of each swapped type, and the swapping of a buffer of
// such values, which need not be aligned.
#include "support/ByteOrder.h"

#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstring>

namespace {

// The width of the values that make up data of a type, or 0 when the layer
// does not know how to swap it.
size_t SwappedWidth(type_code type)
{
	switch (type) {
	case Y_BOOL_TYPE:
	case Y_CHAR_TYPE:
	case Y_INT8_TYPE:
	case Y_UINT8_TYPE:
		return 1;
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
		return 2;
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
	case Y_TIME_TYPE:
	case Y_FLOAT_TYPE:
	case Y_POINT_TYPE:
	case Y_SIZE_TYPE:
	case Y_RECT_TYPE:
		return 4;
	case Y_INT64_TYPE:
	case Y_UINT64_TYPE:
	case Y_OFF_T_TYPE:
	case Y_DOUBLE_TYPE:
		return 8;
	case Y_SIZE_T_TYPE:
	case Y_SSIZE_T_TYPE:
		return sizeof(size_t);
	}
	return 0;
}

template <typename T, T (*Swap)(T)> void SwapEach(char* data, size_t count)
{
	for (size_t i = 0; i < count; i++, data += sizeof(T)) {
		T value;
		memcpy(&value, data, sizeof(T));
		value = Swap(value);
		memcpy(data, &value, sizeof(T));
	}
}

} // namespace

bool is_type_swapped(type_code type)
{
	return SwappedWidth(type) > 1;
}

status_t swap_data(type_code type, void* data, size_t length, swap_action action)
{
	size_t width = SwappedWidth(type);
	if (width == 0 || length % width != 0 || (data == nullptr && length > 0))
		return Y_BAD_VALUE;
	switch (action) {
	case Y_SWAP_HOST_TO_LENDIAN:
	case Y_SWAP_LENDIAN_TO_HOST:
		if (Y_HOST_IS_LENDIAN)
			return Y_OK;
		break;
	case Y_SWAP_HOST_TO_BENDIAN:
	case Y_SWAP_BENDIAN_TO_HOST:
		if (Y_HOST_IS_BENDIAN)
			return Y_OK;
		break;
	case Y_SWAP_ALWAYS:
		break;
	default:
		return Y_BAD_VALUE;
	}
	char* bytes = static_cast<char*>(data);
	size_t count = length / width;
	switch (width) { // one byte needs nothing
	case 2:
		SwapEach<uint16, swap_uint16>(bytes, count);
		break;
	case 4:
		SwapEach<uint32, swap_uint32>(bytes, count);
		break;
	case 8:
		SwapEach<uint64, swap_uint64>(bytes, count);
		break;
	}
	return Y_OK;
}
