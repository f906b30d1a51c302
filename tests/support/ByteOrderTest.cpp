/*
 * Checks the byte-swapping functions, the host conversion macros built for a named order, and the
 * swapping of whole buffers by type code. The scalar swaps are first held against literal values,
 * then serve as the expected results for the buffers. Buffers are swapped in place, so later steps
 * depend on what earlier ones left in them.
 */
#include "support/ByteOrder.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(ByteOrderTest, SwapsReverseTheBytes)
{
	EXPECT_EQ(swap_uint16(0x1234), 0x3412);
	// As an int16, 0xFF00 is -256; its reversed bytes give 255, so the sign must not spread into
	// the result.
	EXPECT_EQ(swap_int16(int16(0xFF00)), 0x00FF);
	EXPECT_EQ(swap_uint32(0x12345678u), 0x78563412u);
	// -2 is 0xFFFFFFFE, whose low byte FE moves to the top.
	EXPECT_EQ(swap_int32(-2), int32(0xFEFFFFFF));
	EXPECT_EQ(swap_uint64(0x0102030405060708ull), 0x0807060504030201ull);
	EXPECT_EQ(swap_int64(1), int64(0x0100000000000000));
}

TEST(ByteOrderTest, FloatsRoundTripBitForBit)
{
	const float kFloats[] = {0.0f,
	                         -0.0f,
	                         1.5f,
	                         -20000.0f,
	                         std::numeric_limits<float>::max(),
	                         std::numeric_limits<float>::denorm_min(),
	                         std::numeric_limits<float>::infinity()};
	for (float value : kFloats) {
		float swapped = swap_float(value);
		// Bits are compared instead of values, because 0.0f equals -0.0f and a NaN is unequal even
		// to itself.
		EXPECT_EQ(std::bit_cast<uint32>(swapped), swap_uint32(std::bit_cast<uint32>(value)));
		EXPECT_EQ(std::bit_cast<uint32>(swap_float(swapped)), std::bit_cast<uint32>(value));
	}
	const double kDoubles[] = {0.0, -1.25, 1e300, std::numeric_limits<double>::quiet_NaN()};
	for (double value : kDoubles) {
		EXPECT_EQ(std::bit_cast<uint64>(swap_double(swap_double(value))),
		          std::bit_cast<uint64>(value));
	}
	// 1.0f is 0x3F800000, so its bytes 3F 80 00 00 become 00 00 80 3F.
	EXPECT_EQ(std::bit_cast<uint32>(swap_float(1.0f)), 0x0000803Fu);
}

TEST(ByteOrderTest, HostConversionsGiveTheNamedOrderInMemory)
{
	// The literals below hold only on a little-endian host, so the test stops here on any other.
	ASSERT_TRUE(Y_HOST_IS_LENDIAN); // this layer runs on little-endian hosts

	uint32 big = Y_HOST_TO_BENDIAN_INT32(0x11223344);
	unsigned char bytes[4];
	// Copying to bytes shows the order in memory, which the integer's value alone would not: 0x11
	// must come first, though the host reads the whole as 0x44332211.
	memcpy(bytes, &big, 4);
	EXPECT_EQ(bytes[0], 0x11);
	EXPECT_EQ(bytes[3], 0x44);
	EXPECT_EQ(Y_BENDIAN_TO_HOST_INT32(big), 0x11223344u);

	uint32 little = Y_HOST_TO_LENDIAN_INT32(0x11223344);
	memcpy(bytes, &little, 4);
	EXPECT_EQ(bytes[0], 0x44);
	EXPECT_EQ(Y_LENDIAN_TO_HOST_INT32(little), 0x11223344u);

	// The converted number is compared as the host sees it, hence the reversed literal.
	EXPECT_EQ(Y_HOST_TO_BENDIAN_INT16(0x1122), 0x2211);
	EXPECT_EQ(Y_BENDIAN_TO_HOST_INT64(Y_HOST_TO_BENDIAN_INT64(0x0102030405060708ull)),
	          0x0102030405060708ull);
	EXPECT_EQ(Y_HOST_TO_LENDIAN_INT64(5), 5u);
	EXPECT_EQ(Y_BENDIAN_TO_HOST_FLOAT(Y_HOST_TO_BENDIAN_FLOAT(2.5f)), 2.5f);
	EXPECT_EQ(Y_LENDIAN_TO_HOST_DOUBLE(Y_HOST_TO_LENDIAN_DOUBLE(2.5)), 2.5);
	EXPECT_EQ(Y_SWAP_INT32(0x01020304), 0x04030201u);
}

TEST(ByteOrderTest, SwapDataSwapsABufferOfInt32s)
{
	const int32 kValues[] = {1, -1, 0x12345678, Y_INT32_MIN, 0};
	int32 values[5];
	memcpy(values, kValues, sizeof(values));

	EXPECT_EQ(swap_data(Y_INT32_TYPE, values, sizeof(values), Y_SWAP_HOST_TO_LENDIAN), Y_OK);
	EXPECT_EQ(memcmp(values, kValues, sizeof(values)), 0); // already little-endian

	EXPECT_EQ(swap_data(Y_INT32_TYPE, values, sizeof(values), Y_SWAP_HOST_TO_BENDIAN), Y_OK);
	// The values now hold big-endian data: 1 reads as 0x01000000, and Y_INT32_MIN as 128. The next
	// call needs them in this state to restore the originals.
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(values[i], swap_int32(kValues[i])) << i;
	EXPECT_EQ(swap_data(Y_INT32_TYPE, values, sizeof(values), Y_SWAP_BENDIAN_TO_HOST), Y_OK);
	EXPECT_EQ(memcmp(values, kValues, sizeof(values)), 0);

	// Data read from disk need not be aligned.
	alignas(8) unsigned char raw[1 + sizeof(kValues)];
	// The array is aligned to 8, so starting one byte in guarantees a misaligned address for the
	// int32s.
	memcpy(raw + 1, kValues, sizeof(kValues));
	EXPECT_EQ(swap_data(Y_UINT32_TYPE, raw + 1, sizeof(kValues), Y_SWAP_ALWAYS), Y_OK);
	int32 second;
	// The second value starts at byte 5, so it is copied out instead of being read through an
	// int32 pointer.
	memcpy(&second, raw + 1 + 4, 4);
	EXPECT_EQ(second, swap_int32(-1));
}

TEST(ByteOrderTest, SwapDataOnOtherTypes)
{
	float rect[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	// A rectangle is swapped as four separate floats; its 16 bytes are not reversed as one block,
	// so the third float stays third.
	EXPECT_EQ(swap_data(Y_RECT_TYPE, rect, sizeof(rect), Y_SWAP_ALWAYS), Y_OK);
	EXPECT_EQ(rect[2], swap_float(3.0f));
	int64 offsets[2] = {1, 2};
	EXPECT_EQ(swap_data(Y_OFF_T_TYPE, offsets, sizeof(offsets), Y_SWAP_ALWAYS), Y_OK);
	EXPECT_EQ(offsets[1], swap_int64(2));
	int16 shorts[3] = {1, 2, 3};
	EXPECT_EQ(swap_data(Y_INT16_TYPE, shorts, sizeof(shorts), Y_SWAP_ALWAYS), Y_OK);
	EXPECT_EQ(shorts[2], 0x0300);

	char text[] = "abcd";
	// Single-byte values have no order to change, so this succeeds and leaves the text alone,
	// whereas strings and raw data are refused.
	EXPECT_EQ(swap_data(Y_BOOL_TYPE, text, 4, Y_SWAP_ALWAYS), Y_OK);
	EXPECT_EQ(swap_data(Y_STRING_TYPE, text, 4, Y_SWAP_ALWAYS), Y_BAD_VALUE);
	EXPECT_EQ(swap_data(Y_RAW_TYPE, text, 4, Y_SWAP_ALWAYS), Y_BAD_VALUE);
	// Three bytes cannot hold a whole int32, so the length must be refused before anything is
	// swapped.
	EXPECT_EQ(swap_data(Y_INT32_TYPE, text, 3, Y_SWAP_ALWAYS), Y_BAD_VALUE); // not whole
	EXPECT_EQ(swap_data(Y_INT32_TYPE, nullptr, 4, Y_SWAP_ALWAYS), Y_BAD_VALUE);
	// Covers all the calls on this buffer at once: neither the accepted one nor the refused ones
	// may alter it.
	EXPECT_STREQ(text, "abcd");
}

TEST(ByteOrderTest, TellsWhichTypesAreSwapped)
{
	// False does not foretell what swap_data answers: Y_BOOL_TYPE and Y_STRING_TYPE are both false
	// here, yet the first is accepted there and the second gives Y_BAD_VALUE.
	const struct
	{
		type_code type;
		bool swapped;
	} kCases[] = {
	    {Y_INT16_TYPE, true},    {Y_UINT16_TYPE, true},  {Y_INT32_TYPE, true},
	    {Y_UINT32_TYPE, true},   {Y_INT64_TYPE, true},   {Y_UINT64_TYPE, true},
	    {Y_FLOAT_TYPE, true},    {Y_DOUBLE_TYPE, true},  {Y_OFF_T_TYPE, true},
	    {Y_TIME_TYPE, true},     {Y_POINT_TYPE, true},   {Y_RECT_TYPE, true},
	    {Y_SIZE_TYPE, true},     {Y_SIZE_T_TYPE, true},  {Y_SSIZE_T_TYPE, true},
	    {Y_BOOL_TYPE, false},    {Y_INT8_TYPE, false},   {Y_UINT8_TYPE, false},
	    {Y_CHAR_TYPE, false},    {Y_STRING_TYPE, false}, {Y_RAW_TYPE, false},
	    {Y_MESSAGE_TYPE, false}, {Y_REF_TYPE, false},    {Y_RGB_COLOR_TYPE, false},
	};
	for (const auto& c : kCases)
		EXPECT_EQ(is_type_swapped(c.type), c.swapped) << std::hex << c.type;
}

} // namespace
