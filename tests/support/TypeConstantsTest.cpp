/*
 * Pins the numeric values of the type codes and checks that no two of them clash. The first test
 * compares constants with hand-written hexadecimal values and with the characters those values
 * spell; the second puts a longer list into a set and compares sizes. Both work from lists kept by
 * hand, so a new constant is covered only once it is added to them.
 */
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TypeConstantsTest, CodesAreTheirFourCharactersBigEndian)
{
	const struct
	{
		type_code code;
		uint32 value;
		// Serves as the failure label and as test data: its first four bytes are read below, so it
		// must hold at least four characters. The spelling often differs from the constant's name,
		// as with Y_INT32_TYPE and "LONG".
		const char* name;
	} kCases[] = {
	    {Y_RAW_TYPE, 0x52415754, "RAWT"},         {Y_STRING_TYPE, 0x43535452, "CSTR"},
	    {Y_OFF_T_TYPE, 0x4F464654, "OFFT"},       {Y_TIME_TYPE, 0x54494D45, "TIME"},
	    {Y_MIME_STRING_TYPE, 0x4D494D53, "MIMS"}, {Y_INT32_TYPE, 0x4C4F4E47, "LONG"},
	    {Y_RECT_TYPE, 0x52454354, "RECT"},        {Y_MESSAGE_TYPE, 0x4D534747, "MSGG"},
	    {Y_BOOL_TYPE, 0x424F4F4C, "BOOL"},        {Y_OBJECT_TYPE, 0x4F505452, "OPTR"},
	    {Y_REF_TYPE, 0x52524546, "RREF"},         {Y_RGB_COLOR_TYPE, 0x52474243, "RGBC"},
	    {Y_LARGE_ICON_TYPE, 0x49434F4E, "ICON"},  {Y_MINI_ICON_TYPE, 0x4D49434E, "MICN"},
	    {Y_INT8_TYPE, 0x42595445, "BYTE"},        {Y_UINT8_TYPE, 0x55425954, "UBYT"},
	    {Y_CHAR_TYPE, 0x43484152, "CHAR"},        {Y_INT16_TYPE, 0x53485254, "SHRT"},
	    {Y_UINT16_TYPE, 0x55534854, "USHT"},      {Y_UINT32_TYPE, 0x554C4E47, "ULNG"},
	    {Y_INT64_TYPE, 0x4C4C4E47, "LLNG"},       {Y_UINT64_TYPE, 0x554C4C47, "ULLG"},
	    {Y_SSIZE_T_TYPE, 0x53535A54, "SSZT"},     {Y_FLOAT_TYPE, 0x464C4F54, "FLOT"},
	    {Y_DOUBLE_TYPE, 0x44424C45, "DBLE"},      {Y_COLOR_8_BIT_TYPE, 0x434C5242, "CLRB"},
	    {Y_MIME_TYPE, 0x4D494D45, "MIME"},        {Y_ASCII_TYPE, 0x54455854, "TEXT"},
	    {Y_SIZE_T_TYPE, 0x53495A54, "SIZT"},      {Y_POINT_TYPE, 0x42504E54, "BPNT"},
	    {Y_POINTER_TYPE, 0x504E5452, "PNTR"},     {Y_MESSENGER_TYPE, 0x4D534E47, "MSNG"},
	    {Y_ANY_TYPE, 0x414E5954, "ANYT"},
	};
	for (const auto& c : kCases) {
		EXPECT_EQ(c.code, c.value) << c.name;
		// The same value read from the four characters as stored big-endian.
		const unsigned char* n = reinterpret_cast<const unsigned char*>(c.name);
		// For "RAWT" the bytes 0x52, 0x41, 0x57, 0x54 combine to 0x52415754, whatever the host's
		// byte order. Widening to uint32 before shifting keeps a high first byte from overflowing
		// a signed int.
		EXPECT_EQ(c.code, uint32(n[0]) << 24 | uint32(n[1]) << 16 | uint32(n[2]) << 8 | n[3])
		    << c.name;
	}
}

TEST(TypeConstantsTest, NoTwoTypesShareACode)
{
	// Also holds codes that the table above leaves out, such as Y_SIZE_TYPE and Y_PATTERN_TYPE,
	// whose values are not pinned there.
	const type_code kAll[] = {
	    Y_BOOL_TYPE,
	    Y_CHAR_TYPE,
	    Y_INT8_TYPE,
	    Y_UINT8_TYPE,
	    Y_INT16_TYPE,
	    Y_UINT16_TYPE,
	    Y_INT32_TYPE,
	    Y_UINT32_TYPE,
	    Y_INT64_TYPE,
	    Y_UINT64_TYPE,
	    Y_FLOAT_TYPE,
	    Y_DOUBLE_TYPE,
	    Y_OFF_T_TYPE,
	    Y_SIZE_T_TYPE,
	    Y_SSIZE_T_TYPE,
	    Y_TIME_TYPE,
	    Y_STRING_TYPE,
	    Y_ASCII_TYPE,
	    Y_MIME_STRING_TYPE,
	    Y_MIME_TYPE,
	    Y_POINT_TYPE,
	    Y_SIZE_TYPE,
	    Y_RECT_TYPE,
	    Y_RGB_COLOR_TYPE,
	    Y_PATTERN_TYPE,
	    Y_COLOR_8_BIT_TYPE,
	    Y_GRAYSCALE_8_BIT_TYPE,
	    Y_MONOCHROME_1_BIT_TYPE,
	    Y_RGB_32_BIT_TYPE,
	    Y_LARGE_ICON_TYPE,
	    Y_MINI_ICON_TYPE,
	    Y_PICTURE_TYPE,
	    Y_MESSAGE_TYPE,
	    Y_MESSENGER_TYPE,
	    Y_REF_TYPE,
	    Y_POINTER_TYPE,
	    Y_OBJECT_TYPE,
	    Y_PROPERTY_INFO_TYPE,
	    Y_RAW_TYPE,
	    Y_ANY_TYPE,
	};
	// The set drops repeats, so one shared code among the 40 entries would leave 39. A failure
	// shows only the two counts, not which constants collide.
	std::set<type_code> seen(std::begin(kAll), std::end(kAll));
	EXPECT_EQ(seen.size(), std::size(kAll));
}

} // namespace
