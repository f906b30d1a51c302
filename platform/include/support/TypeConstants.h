// The four-character codes that name the type of a value in messages,
// attributes and resources. Each is the big-endian value of its four characters
// ('LONG' is 0x4C4F4E47); they are stored on disk and sent between processes,
// so the values never change.
#pragma once

#include "support/SupportDefs.h"

// Numbers. 'TIME' is a 32-bit count of seconds; 'SIZT' and 'SSZT' have the
// width of the host's size_t.
constexpr type_code Y_BOOL_TYPE = 'BOOL';
constexpr type_code Y_CHAR_TYPE = 'CHAR';
constexpr type_code Y_INT8_TYPE = 'BYTE';
constexpr type_code Y_UINT8_TYPE = 'UBYT';
constexpr type_code Y_INT16_TYPE = 'SHRT';
constexpr type_code Y_UINT16_TYPE = 'USHT';
constexpr type_code Y_INT32_TYPE = 'LONG';
constexpr type_code Y_UINT32_TYPE = 'ULNG';
constexpr type_code Y_INT64_TYPE = 'LLNG';
constexpr type_code Y_UINT64_TYPE = 'ULLG';
constexpr type_code Y_FLOAT_TYPE = 'FLOT';
constexpr type_code Y_DOUBLE_TYPE = 'DBLE';
constexpr type_code Y_OFF_T_TYPE = 'OFFT';
constexpr type_code Y_SIZE_T_TYPE = 'SIZT';
constexpr type_code Y_SSIZE_T_TYPE = 'SSZT';
constexpr type_code Y_TIME_TYPE = 'TIME';

// Texts.
constexpr type_code Y_STRING_TYPE = 'CSTR';
constexpr type_code Y_ASCII_TYPE = 'TEXT';
constexpr type_code Y_MIME_STRING_TYPE = 'MIMS';
// Data of a MIME type (the data in drag messages and clippings).
constexpr type_code Y_MIME_TYPE = 'MIME';

// Geometry and colour: a point is two floats, a size two floats, a rect four
// floats (left, top, right, bottom); an rgb_color is four bytes.
constexpr type_code Y_POINT_TYPE = 'BPNT';
constexpr type_code Y_SIZE_TYPE = 'SIZE';
constexpr type_code Y_RECT_TYPE = 'RECT';
constexpr type_code Y_RGB_COLOR_TYPE = 'RGBC';
constexpr type_code Y_PATTERN_TYPE = 'PATN';

// Bitmaps and icons: raw pixels of a colour space, and the two icon resources
// (32 x 32 and 16 x 16 colour-mapped pixels).
constexpr type_code Y_COLOR_8_BIT_TYPE = 'CLRB';
constexpr type_code Y_GRAYSCALE_8_BIT_TYPE = 'GRYB';
constexpr type_code Y_MONOCHROME_1_BIT_TYPE = 'MNOB';
constexpr type_code Y_RGB_32_BIT_TYPE = 'RGBB';
constexpr type_code Y_LARGE_ICON_TYPE = 'ICON';
constexpr type_code Y_MINI_ICON_TYPE = 'MICN';
constexpr type_code Y_PICTURE_TYPE = 'PICT';

// Objects of the layer: a flattened message, a messenger, an entry_ref, a
// pointer valid only inside its process, an object's key, scripting's
// property table.
constexpr type_code Y_MESSAGE_TYPE = 'MSGG';
constexpr type_code Y_MESSENGER_TYPE = 'MSNG';
constexpr type_code Y_REF_TYPE = 'RREF';
constexpr type_code Y_POINTER_TYPE = 'PNTR';
constexpr type_code Y_OBJECT_TYPE = 'OPTR';
constexpr type_code Y_PROPERTY_INFO_TYPE = 'SCTD';

// Bytes with no meaning to the layer (a node_ref's 12 packed bytes travel so).
constexpr type_code Y_RAW_TYPE = 'RAWT';
// Matches every type in searches of messages and attributes.
constexpr type_code Y_ANY_TYPE = 'ANYT';
