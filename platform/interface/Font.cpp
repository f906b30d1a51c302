// Fonts on the display's font engine, and the truncation of strings.
#include "interface/Font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "display/Display.h"
#include "interface/FontSpec.h"
#include "support/String.h"

namespace {

// Holds a font's names and settings and turns them into requests to the display's font engine,
// which does the measuring. A font starts with preferred names that ResolveDefaults may replace
// once the display is available, so methods that read or change the names call it first. Measuring
// waits a limited time for the display; without it widths are 0 and heights are estimates.
// Truncation builds on the measured widths and cuts between UTF-8 characters.
const float kDefaultSize = 12;
// How long a thread that measures text waits for the display to start.
const bigtime_t kDisplayStartWait = 2000000;
// Three bytes long, which the buffer size in GetTruncatedStrings depends on.
const char kEllipsis[] = "\xE2\x80\xA6";

const YFont sPlainFont = YFont();
const YFont sBoldFont = [] {
	YFont font;
	font.SetFace(Y_BOLD_FACE);
	return font;
}();
const YFont sFixedFont = FontAccess::FixedFont();

// `capacity` does not count the closing null, so the buffer must have one byte more. Longer names
// are cut.
void CopyName(char* into, const std::string& name, int32 capacity)
{
	snprintf(into, capacity + 1, "%s", name.c_str());
}

// Goes by words within the style's name: "Bold Oblique" gives bold and italic, while "Book" has
// neither word and gives the regular face.
uint16 FaceForStyle(const char* style)
{
	uint16 face = 0;
	if (strstr(style, "Bold") != nullptr)
		face |= Y_BOLD_FACE;
	if (strstr(style, "Italic") != nullptr || strstr(style, "Oblique") != nullptr)
		face |= Y_ITALIC_FACE;
	return face != 0 ? face : uint16(Y_REGULAR_FACE);
}

// The family's style whose face matches bold and italic best.
std::string StyleForFace(const char* family, uint16 face)
{
	bool bold = (face & Y_BOLD_FACE) != 0;
	bool italic = (face & Y_ITALIC_FACE) != 0;
	std::vector<std::string> styles;
	if (display::IsAvailable())
		styles = display::FontStyles(family);
	// Only bold and italic count, and both must agree; the first such style in the display's order
	// wins.
	for (const std::string& style : styles) {
		uint16 styleFace = FaceForStyle(style.c_str());
		if (((styleFace & Y_BOLD_FACE) != 0) == bold &&
		    ((styleFace & Y_ITALIC_FACE) != 0) == italic)
			return style;
	}
	// Reached when the display is not available or the family has no such style. The names
	// returned for bold and italic are then conventional ones that the family may not have.
	if (bold && italic)
		return "Bold Oblique";
	if (bold)
		return "Bold";
	if (italic)
		return "Oblique";
	return styles.empty() ? "Book" : styles.front();
}

// Byte offsets of the characters of a UTF-8 string, and its length at the end.
std::vector<int32> CharacterStarts(const char* string, int32 length)
{
	std::vector<int32> starts;
	for (int32 i = 0; i < length; i++) {
		// Bytes of the form 10xxxxxx continue a character, and any other byte starts one. Three
		// bytes holding a one-byte and a two-byte character give 0, 1, 3, so the number of
		// characters is the size less one.
		if ((uint8(string[i]) & 0xC0) != 0x80)
			starts.push_back(i);
	}
	starts.push_back(length);
	return starts;
}

} // namespace

bool FontAccess::Available()
{
	// A program's threads may measure text before the main thread has started
	// the display.
	return display::WaitUntilAvailable(kDisplayStartWait);
}

const YFont* oz_plain_font = &sPlainFont;
const YFont* oz_bold_font = &sBoldFont;
const YFont* oz_fixed_font = &sFixedFont;

YFont::YFont() : YFont(kPlain) {}

YFont::YFont(Role role)
    : fResolved(false), fRole(role), fSize(kDefaultSize), fShear(90), fRotation(0),
      fSpacing(Y_CHAR_SPACING), fEncoding(0), fFace(Y_REGULAR_FACE), fFlags(0)
{
	snprintf(fFamily, sizeof(fFamily), "%s", role == kFixed ? "DejaVu Sans Mono" : "DejaVu Sans");
	snprintf(fStyle, sizeof(fStyle), "%s", "Book");
}

YFont::YFont(const YFont& font) = default;

// A null pointer gives the default plain font.
YFont::YFont(const YFont* font) : YFont(font != nullptr ? *font : YFont()) {}

YFont& YFont::operator=(const YFont& font) = default;

bool YFont::operator==(const YFont& font) const
{
	// Both are resolved first; otherwise two default fonts could differ just because only one had
	// its names replaced. The role is not compared.
	ResolveDefaults();
	font.ResolveDefaults();
	return strcmp(fFamily, font.fFamily) == 0 && strcmp(fStyle, font.fStyle) == 0 &&
	       fSize == font.fSize && fShear == font.fShear && fRotation == font.fRotation &&
	       fSpacing == font.fSpacing && fEncoding == font.fEncoding && fFace == font.fFace &&
	       fFlags == font.fFlags;
}

void YFont::ResolveDefaults() const
{
	// The default family is the host's choice once the display can tell;
	// until then the preferred names stand in. The platform's fonts are
	// shared by every thread, hence the lock.
	static std::mutex lock;
	std::lock_guard<std::mutex> hold(lock);
	// Without a display fResolved stays false, so a later call tries again.
	if (fResolved || !display::IsAvailable())
		return;
	fResolved = true;
	// A family other than the preferred one was chosen on purpose and is kept.
	if (strcmp(fFamily, fRole == kFixed ? "DejaVu Sans Mono" : "DejaVu Sans") != 0)
		return;
	std::string family, style;
	display::DefaultFont(fRole == kFixed ? display::FontRole::kFixed : display::FontRole::kPlain,
	                     &family, &style);
	if (family == fFamily)
		return;
	// The family goes first, because the style is then looked up among that family's styles.
	CopyName(fFamily, family, Y_FONT_FAMILY_LENGTH);
	CopyName(fStyle, StyleForFace(fFamily, fFace), Y_FONT_STYLE_LENGTH);
}

status_t YFont::SetFamilyAndStyle(const char* family, const char* style)
{
	ResolveDefaults();
	// A null family keeps the current one and only changes the style.
	std::string newFamily = family != nullptr ? family : fFamily;
	std::string newStyle;
	// Names can be checked only with a display; without one they are taken as given. The checks
	// come before any change, so a name that is not found leaves the font's current choice alone.
	if (display::IsAvailable()) {
		bool known = false;
		for (const std::string& f : display::FontFamilies())
			known = known || f == newFamily;
		if (!known)
			return Y_NAME_NOT_FOUND;
		if (style != nullptr) {
			bool knownStyle = false;
			for (const std::string& s : display::FontStyles(newFamily))
				knownStyle = knownStyle || s == style;
			if (!knownStyle)
				return Y_NAME_NOT_FOUND;
		}
	}
	newStyle = style != nullptr ? style : StyleForFace(newFamily.c_str(), Y_REGULAR_FACE);
	CopyName(fFamily, newFamily, Y_FONT_FAMILY_LENGTH);
	CopyName(fStyle, newStyle, Y_FONT_STYLE_LENGTH);
	// Underscore and strikeout are not part of a style and survive the change, while bold and
	// italic now follow the style's name. An underscored bold font set to "Book" becomes
	// underscored and regular.
	fFace = uint16((fFace & (Y_UNDERSCORE_FACE | Y_STRIKEOUT_FACE)) | FaceForStyle(fStyle));
	// Keeps ResolveDefaults from later replacing a family that was asked for by name, even if it
	// is the preferred default.
	fResolved = true;
	return Y_OK;
}

status_t YFont::SetFamilyAndFace(const char* family, uint16 face)
{
	// The null style picks a regular one for now; SetFace then looks for the style that suits the
	// face.
	status_t status = SetFamilyAndStyle(family, nullptr);
	if (status != Y_OK)
		return status;
	SetFace(face);
	return Y_OK;
}

void YFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	ResolveDefaults();
	if (family != nullptr)
		memcpy(*family, fFamily, sizeof(font_family));
	if (style != nullptr)
		memcpy(*style, fStyle, sizeof(font_style));
}

void YFont::SetSize(float size)
{
	// Zero and negative sizes become 1, which also keeps GetEdges from dividing by 0.
	fSize = size > 0 ? size : 1;
}

void YFont::SetShear(float shear)
{
	// Kept within 45 degrees on either side of the upright 90.
	fShear = std::min(std::max(shear, 45.0f), 135.0f);
}

void YFont::SetRotation(float rotation)
{
	fRotation = rotation;
}

void YFont::SetSpacing(uint8 spacing)
{
	fSpacing = spacing <= Y_FIXED_SPACING ? spacing : uint8(Y_CHAR_SPACING);
}

void YFont::SetEncoding(uint8 encoding)
{
	fEncoding = encoding;
}

void YFont::SetFace(uint16 face)
{
	// The style is looked up by family, so the family must be final before that.
	ResolveDefaults();
	if (face == 0)
		face = Y_REGULAR_FACE;
	// The face is stored as asked for, even when the family has no style that matches it.
	fFace = face;
	CopyName(fStyle, StyleForFace(fFamily, face), Y_FONT_STYLE_LENGTH);
}

void YFont::SetFlags(uint32 flags)
{
	fFlags = flags;
}

bool YFont::IsFixed() const
{
	ResolveDefaults();
	// Without a display the role is all there is to go by.
	if (!display::IsAvailable())
		return fRole == kFixed;
	return display::IsFixedPitch(fFamily);
}

YFont FontAccess::FixedFont()
{
	return YFont(YFont::kFixed);
}

display::FontSpec FontAccess::SpecFor(const YFont& font)
{
	// The request copies the names, so they have to be resolved before it is filled in.
	font.ResolveDefaults();
	display::FontSpec request;
	request.family = font.fFamily;
	request.style = font.fStyle;
	request.size = font.fSize;
	request.shear = font.fShear;
	request.rotation = font.fRotation;
	request.underline = (font.fFace & Y_UNDERSCORE_FACE) != 0;
	request.strikeout = (font.fFace & Y_STRIKEOUT_FACE) != 0;
	request.antialias = (font.fFlags & Y_DISABLE_ANTIALIASING) == 0;
	request.wholeAdvances = font.fSpacing == Y_BITMAP_SPACING || font.fSpacing == Y_FIXED_SPACING;
	return request;
}

float YFont::StringWidth(const char* string) const
{
	return string != nullptr ? StringWidth(string, int32(strlen(string))) : 0;
}

float YFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0 || !FontAccess::Available())
		return 0;
	// `length` may be more than the string holds; measuring stops at the closing null.
	int32 real = int32(strnlen(string, size_t(length)));
	return display::TextWidth(FontAccess::SpecFor(*this), string, real);
}

void YFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
                            float widths[]) const
{
	for (int32 i = 0; i < count; i++)
		widths[i] = StringWidth(strings[i], lengths[i]);
}

void YFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	if (!FontAccess::Available()) {
		*height = font_height{fSize * 0.93f, fSize * 0.24f, 0};
		return;
	}
	display::FontMetrics metrics = display::MeasureFont(FontAccess::SpecFor(*this));
	*height = font_height{metrics.ascent, metrics.descent, metrics.leading};
}

void YFont::GetEdges(const char* charArray, int32 numChars, edge_info edgeArray[]) const
{
	if (edgeArray == nullptr || numChars <= 0)
		return;
	// Every entry is cleared first, so those beyond the end of the string, or all of them when
	// nothing can be measured, hold 0.
	for (int32 i = 0; i < numChars; i++)
		edgeArray[i] = edge_info{0, 0};
	if (charArray == nullptr || fSize <= 0 || !FontAccess::Available())
		return;
	std::vector<int32> starts = CharacterStarts(charArray, int32(strlen(charArray)));
	// Counts characters, not bytes. Asked for 5 characters of a string that has 2 in 3 bytes, it
	// measures 2 and passes on 3 bytes.
	int32 count = std::min(numChars, int32(starts.size()) - 1);
	std::vector<display::GlyphEdges> edges =
	    display::CharacterEdges(FontAccess::SpecFor(*this), charArray, starts[size_t(count)]);
	// Edges are given as a share of the font size: 1.2 pixels at size 12 become 0.1.
	for (int32 i = 0; i < count && i < int32(edges.size()); i++)
		edgeArray[i] = edge_info{edges[size_t(i)].left / fSize, edges[size_t(i)].right / fSize};
}

std::string YFont::Truncated(const char* string, uint32 mode, float width) const
{
	// The string must not be null; the callers that take arrays test each entry before coming
	// here.
	int32 length = int32(strlen(string));
	if (StringWidth(string, length) <= width)
		return std::string(string, length);

	std::vector<int32> starts = CharacterStarts(string, length);
	int32 characters = int32(starts.size()) - 1;
	// The text keeping `kept` characters; kept is below the whole count.
	auto shortened = [&](int32 kept) {
		std::string result;
		// Head and tail together make up `kept`, with the odd character going to the head: 5 in
		// the middle mode are 3 and 2. Any mode not named below cuts the end.
		int32 head = kept, tail = 0;
		if (mode == Y_TRUNCATE_BEGINNING) {
			head = 0;
			tail = kept;
		} else if (mode == Y_TRUNCATE_MIDDLE || mode == Y_TRUNCATE_SMART) {
			head = (kept + 1) / 2;
			tail = kept / 2;
		}
		result.append(string, starts[head]);
		result.append(kEllipsis);
		// With no tail the start is the entry for the string's end, so nothing is added.
		result.append(string + starts[characters - tail], length - starts[characters - tail]);
		return result;
	};
	auto fits = [&](const std::string& text) {
		return StringWidth(text.c_str(), int32(text.size())) <= width;
	};

	// When even the ellipsis is too wide the result is empty. Past this test, keeping 0 characters
	// is known to fit, which the search below starts from.
	if (!fits(kEllipsis))
		return std::string();
	// The most characters that still fit, by bisection.
	int32 low = 0, high = characters - 1;
	while (low < high) {
		// Rounded up, so that the range shrinks each time: with low 3 and high 4 rounding down
		// would try 3 forever. For 9 characters of which 5 fit, it tries 4, 6 and 5.
		int32 middle = (low + high + 1) / 2;
		if (fits(shortened(middle)))
			low = middle;
		else
			high = middle - 1;
	}
	return shortened(low);
}

void YFont::TruncateString(YString* inOut, uint32 mode, float width) const
{
	if (inOut == nullptr)
		return;
	inOut->SetTo(Truncated(inOut->String(), mode, width).c_str());
}

void YFont::GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
                                char* out[]) const
{
	for (int32 i = 0; i < count; i++) {
		if (in[i] == nullptr || out[i] == nullptr)
			continue;
		std::string result = Truncated(in[i], mode, width);
		// The buffer holds the string's length + 3 bytes.
		size_t capacity = strlen(in[i]) + 3;
		// A shortened string loses at least one byte and gains three, so it just fits: a single
		// letter becomes the 3 bytes of the ellipsis and a null, 4 in all.
		size_t bytes = std::min(result.size(), capacity - 1);
		memcpy(out[i], result.data(), bytes);
		out[i][bytes] = '\0';
	}
}

void YFont::GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
                                YString out[]) const
{
	// Unlike the version with plain buffers, which skips a null string and leaves its output as it
	// was, this one empties the output.
	for (int32 i = 0; i < count; i++)
		out[i].SetTo(in[i] != nullptr ? Truncated(in[i], mode, width).c_str() : "");
}

void YFont::PrintToStream() const
{
	ResolveDefaults();
	printf("YFont: %s (%s) %.1f, shear %.0f, rotation %.0f, spacing %u, face 0x%x, flags 0x%x\n",
	       fFamily, fStyle, fSize, fShear, fRotation, unsigned(fSpacing), unsigned(fFace),
	       unsigned(fFlags));
}
