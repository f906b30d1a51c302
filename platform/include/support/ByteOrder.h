// Byte order: swapping numbers, converting between this host's order and big-
// or little-endian data, and swapping typed data in place (records read from
// the twin of an attribute written in the other order).
#pragma once

#include "support/SupportDefs.h"

#include <bit>

constexpr bool Y_HOST_IS_LENDIAN = std::endian::native == std::endian::little;
constexpr bool Y_HOST_IS_BENDIAN = std::endian::native == std::endian::big;

constexpr uint16 swap_uint16(uint16 value)
{
	return __builtin_bswap16(value);
}
constexpr uint32 swap_uint32(uint32 value)
{
	return __builtin_bswap32(value);
}
constexpr uint64 swap_uint64(uint64 value)
{
	return __builtin_bswap64(value);
}
constexpr int16 swap_int16(int16 value)
{
	return static_cast<int16>(swap_uint16(static_cast<uint16>(value)));
}
constexpr int32 swap_int32(int32 value)
{
	return static_cast<int32>(swap_uint32(static_cast<uint32>(value)));
}
constexpr int64 swap_int64(int64 value)
{
	return static_cast<int64>(swap_uint64(static_cast<uint64>(value)));
}
// Floats swap as their bit patterns.
constexpr float swap_float(float value)
{
	return std::bit_cast<float>(swap_uint32(std::bit_cast<uint32>(value)));
}
constexpr double swap_double(double value)
{
	return std::bit_cast<double>(swap_uint64(std::bit_cast<uint64>(value)));
}

namespace YPrivate {

// Swaps when the data's order is not the host's.
template <typename T, T (*Swap)(T)> constexpr T ToOrFromOrder(T value, bool dataIsLittle)
{
	return dataIsLittle == Y_HOST_IS_LENDIAN ? value : Swap(value);
}

} // namespace YPrivate

#define Y_DEFINE_BYTE_ORDER(NAME, TYPE, SWAP)                                                      \
	constexpr TYPE Y_SWAP_##NAME(TYPE value)                                                       \
	{                                                                                              \
		return SWAP(value);                                                                        \
	}                                                                                              \
	constexpr TYPE Y_HOST_TO_BENDIAN_##NAME(TYPE value)                                            \
	{                                                                                              \
		return YPrivate::ToOrFromOrder<TYPE, SWAP>(value, false);                                  \
	}                                                                                              \
	constexpr TYPE Y_HOST_TO_LENDIAN_##NAME(TYPE value)                                            \
	{                                                                                              \
		return YPrivate::ToOrFromOrder<TYPE, SWAP>(value, true);                                   \
	}                                                                                              \
	constexpr TYPE Y_BENDIAN_TO_HOST_##NAME(TYPE value)                                            \
	{                                                                                              \
		return YPrivate::ToOrFromOrder<TYPE, SWAP>(value, false);                                  \
	}                                                                                              \
	constexpr TYPE Y_LENDIAN_TO_HOST_##NAME(TYPE value)                                            \
	{                                                                                              \
		return YPrivate::ToOrFromOrder<TYPE, SWAP>(value, true);                                   \
	}

Y_DEFINE_BYTE_ORDER(INT16, uint16, swap_uint16)
Y_DEFINE_BYTE_ORDER(INT32, uint32, swap_uint32)
Y_DEFINE_BYTE_ORDER(INT64, uint64, swap_uint64)
Y_DEFINE_BYTE_ORDER(FLOAT, float, swap_float)
Y_DEFINE_BYTE_ORDER(DOUBLE, double, swap_double)

#undef Y_DEFINE_BYTE_ORDER

// What swap_data does: convert between the host's order and a given one (a
// no-op when they are the same), or swap whatever the host.
enum swap_action {
	Y_SWAP_HOST_TO_LENDIAN,
	Y_SWAP_HOST_TO_BENDIAN,
	Y_SWAP_LENDIAN_TO_HOST,
	Y_SWAP_BENDIAN_TO_HOST,
	Y_SWAP_ALWAYS
};

// Swaps `length` bytes of values of a type in place: numbers by their width,
// points, sizes and rects float by float; one-byte types ('BOOL', 'CHAR',
// 'BYTE', 'UBYT') need nothing. Y_BAD_VALUE for a type the layer cannot swap
// (texts, raw data, flattened objects), a length that is not a whole number of
// values, or null data.
status_t swap_data(type_code type, void* data, size_t length, swap_action action);
// Whether values of the type change with the byte order (wider than a byte).
bool is_type_swapped(type_code type);
