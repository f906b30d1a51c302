// The text view's styles: the runs of font and colour, run arrays and their
// flattened form.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "interface/TextView.h"

namespace {

// The first two words of the flattened form. UnflattenRunArray refuses data in which either
// differs, so a change to the layout of a run needs a new version.
constexpr uint32 kRunArrayMagic = 'OZrn';
constexpr uint32 kRunArrayVersion = 1;
// Also keeps every size within an int32: 65536 runs flatten to 12 + 152 * 65536 = 9961484 bytes.
constexpr int32 kMaxFlattenedRuns = 65536;
constexpr size_t kNameBytes = 64;
constexpr size_t kHeaderSize = 12;
// offset, family, style, size, shear, face, spacing, pad, flags, colour.
constexpr size_t kRunSize = 4 + kNameBytes + kNameBytes + 4 + 4 + 2 + 1 + 1 + 4 + 4;
constexpr float kMaxFontSize = 1000;

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void PutUInt32(uint8* to, uint32 value)
{
	for (int i = 0; i < 4; i++)
		to[i] = uint8(value >> (8 * i));
}

uint32 GetUInt32(const uint8* from)
{
	uint32 value = 0;
	for (int i = 0; i < 4; i++)
		value |= uint32(from[i]) << (8 * i);
	return value;
}

// The bit pattern is copied with memcpy, since reading a float through an integer pointer is
// undefined in C++.
void PutFloat(uint8* to, float value)
{
	uint32 bits;
	memcpy(&bits, &value, sizeof(bits));
	PutUInt32(to, bits);
}

float GetFloat(const uint8* from)
{
	uint32 bits = GetUInt32(from);
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

} // namespace

// ---- Run arrays ----------------------------------------------------------------

text_run_array* YTextView::AllocRunArray(int32 count, int32* outSize)
{
	if (count < 1 || count > kMaxFlattenedRuns)
		return nullptr;
	// Counted from where the runs begin, so that the runs follow the header in one block.
	size_t size = offsetof(text_run_array, runs) + sizeof(text_run) * size_t(count);
	void* memory = ::operator new(size, std::nothrow);
	if (memory == nullptr)
		return nullptr;
	text_run_array* array = static_cast<text_run_array*>(memory);
	array->count = count;
	// The memory is raw, so each run has to be constructed in place before anyone assigns a font
	// to it.
	for (int32 i = 0; i < count; i++)
		new (&array->runs[i]) text_run{0, YFont(), make_color(0, 0, 0)};
	if (outSize != nullptr)
		*outSize = int32(size);
	return array;
}

// Undoes AllocRunArray. The count decides how many runs are destroyed, so it must still be the
// number that was allocated.
void YTextView::FreeRunArray(text_run_array* runs)
{
	if (runs == nullptr)
		return;
	for (int32 i = 0; i < runs->count; i++)
		runs->runs[i].~text_run();
	::operator delete(runs);
}

// The result comes from calloc, so it is released with free, not with FreeRunArray. One run takes
// 12 + 152 = 164 bytes. A null, empty or too long array gives null and leaves size untouched.
void* YTextView::FlattenRunArray(const text_run_array* runs, int32* size)
{
	if (runs == nullptr || runs->count < 1 || runs->count > kMaxFlattenedRuns)
		return nullptr;
	size_t total = kHeaderSize + kRunSize * size_t(runs->count);
	uint8* data = static_cast<uint8*>(calloc(1, total));
	if (data == nullptr)
		return nullptr;
	PutUInt32(data, kRunArrayMagic);
	PutUInt32(data + 4, kRunArrayVersion);
	PutUInt32(data + 8, uint32(runs->count));
	for (int32 i = 0; i < runs->count; i++) {
		const text_run& run = runs->runs[i];
		uint8* at = data + kHeaderSize + kRunSize * size_t(i);
		PutUInt32(at, uint32(run.offset));
		font_family family;
		font_style style;
		run.font.GetFamilyAndStyle(&family, &style);
		// The rest of each name's field stays zero.
		memcpy(at + 4, family, strnlen(family, kNameBytes - 1));
		memcpy(at + 4 + kNameBytes, style, strnlen(style, kNameBytes - 1));
		at += 4 + 2 * kNameBytes;
		PutFloat(at, run.font.Size());
		PutFloat(at + 4, run.font.Shear());
		at[8] = uint8(run.font.Face());
		at[9] = uint8(run.font.Face() >> 8);
		at[10] = run.font.Spacing();
		at[11] = 0;
		PutUInt32(at + 12, run.font.Flags());
		at[16] = run.color.red;
		at[17] = run.color.green;
		at[18] = run.color.blue;
		at[19] = run.color.alpha;
	}
	if (size != nullptr)
		*size = int32(total);
	return data;
}

text_run_array* YTextView::UnflattenRunArray(const void* data, int32* size)
{
	if (data == nullptr)
		return nullptr;
	const uint8* bytes = static_cast<const uint8*>(data);
	// A given size bounds what may be read; the header must fit in it.
	if (size != nullptr && *size < 0)
		return nullptr;
	// Without a size, the caller must guarantee that the whole array is there, as the count in the
	// header alone decides how far reading goes.
	size_t available = size != nullptr ? size_t(*size) : SIZE_MAX;
	if (available < kHeaderSize || GetUInt32(bytes) != kRunArrayMagic ||
	    GetUInt32(bytes + 4) != kRunArrayVersion)
		return nullptr;
	int32 count = int32(GetUInt32(bytes + 8));
	// A stored count above the int32 range turns negative in the conversion and is refused here as
	// well.
	if (count < 1 || count > kMaxFlattenedRuns)
		return nullptr;
	size_t total = kHeaderSize + kRunSize * size_t(count);
	// The size must match exactly: two runs need 316 bytes, and neither 315 nor 317 is accepted.
	if (size != nullptr && size_t(*size) != total)
		return nullptr;
	text_run_array* runs = AllocRunArray(count);
	if (runs == nullptr)
		return nullptr;
	int32 previous = 0;
	for (int32 i = 0; i < count; i++) {
		const uint8* at = bytes + kHeaderSize + kRunSize * size_t(i);
		int32 offset = int32(GetUInt32(at));
		// One byte more than the stored field, so a name that fills all 64 bytes still ends in a
		// zero.
		char family[kNameBytes + 1] = {};
		char style[kNameBytes + 1] = {};
		memcpy(family, at + 4, kNameBytes);
		memcpy(style, at + 4 + kNameBytes, kNameBytes);
		at += 4 + 2 * kNameBytes;
		float fontSize = GetFloat(at);
		float shear = GetFloat(at + 4);
		// Offsets may repeat but not fall, and the first may not be negative: 0, 4, 4 passes, 0,
		// 4, 3 does not. One bad run rejects the whole array, and the part already built is freed.
		if (offset < previous || !std::isfinite(fontSize) || fontSize <= 0 ||
		    fontSize > kMaxFontSize || !std::isfinite(shear) || shear < 45 || shear > 135) {
			FreeRunArray(runs);
			return nullptr;
		}
		previous = offset;
		text_run& run = runs->runs[i];
		run.offset = offset;
		// A family the host lacks leaves the plain font's, in the face asked
		// for.
		status_t found =
		    family[0] != '\0'
		        ? run.font.SetFamilyAndStyle(family, style[0] != '\0' ? style : nullptr)
		        : Y_NAME_NOT_FOUND;
		uint16 face = uint16(at[8] | (at[9] << 8));
		if (found != Y_OK && face != 0)
			run.font.SetFace(face);
		run.font.SetSize(fontSize);
		run.font.SetShear(shear);
		run.font.SetSpacing(at[10]);
		run.font.SetFlags(GetUInt32(at + 12));
		run.color = make_color(at[16], at[17], at[18], at[19]);
	}
	if (size != nullptr)
		*size = int32(total);
	return runs;
}

// ---- The view's runs ----------------------------------------------------------------

const YTextView::Run& YTextView::_RunAt(int32 offset) const
{
	// Finds the last run that begins at or before the offset. With runs at 0, 5 and 9, offset 4
	// gives the first and 5 the second. This needs fRuns sorted and never empty.
	auto after = std::upper_bound(fRuns.begin(), fRuns.end(), offset,
	                              [](int32 value, const Run& run) { return value < run.offset; });
	return after == fRuns.begin() ? fRuns.front() : *(after - 1);
}

// Called once the text has grown, because _ApplyStyle clamps to the new length. The first run is
// not shifted, so it stays at 0. With runs at 0 and 5, three bytes inserted at 5 move the second
// run to 8.
void YTextView::_InsertRuns(int32 offset, int32 length, const text_run_array* runs)
{
	// Text inserted where a run begins takes the style before it.
	for (size_t i = 1; i < fRuns.size(); i++) {
		if (fRuns[i].offset >= offset)
			fRuns[i].offset += length;
	}
	if (runs == nullptr || !fStylable || length <= 0)
		return;
	for (int32 i = 0; i < runs->count; i++) {
		// Offsets in the array count from the start of the inserted text. Each run reaches to the
		// next one's start, the last to the end of the insertion.
		int32 from = offset + std::clamp(runs->runs[i].offset, 0, length);
		int32 to = i + 1 < runs->count ? offset + std::clamp(runs->runs[i + 1].offset, 0, length)
		                               : offset + length;
		if (to > from)
			_ApplyStyle(from, to, &runs->runs[i].font, Y_FONT_ALL, &runs->runs[i].color);
	}
}

// Called after the bytes are erased, so that _MergeRuns sees the new length. With runs at 0, 4 and
// 9, deleting 2 to 6 leaves them at 0, 2 and 5.
void YTextView::_DeleteRuns(int32 from, int32 to)
{
	int32 length = to - from;
	for (size_t i = 1; i < fRuns.size(); i++) {
		if (fRuns[i].offset >= to)
			fRuns[i].offset -= length;
		else if (fRuns[i].offset > from)
			fRuns[i].offset = from;
	}
	_MergeRuns();
}

void YTextView::_ApplyStyle(int32 start, int32 end, const YFont* font, uint32 mode,
                            const rgb_color* color)
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	// An empty range changes nothing, except in an empty text, where the one run holds the style
	// for what comes next.
	if (start == end && TextLength() > 0)
		return;
	// Runs begin exactly at both ends, so that only the range changes.
	for (int32 split : {start, end}) {
		// No run may begin at the end of the text, so nothing is split there.
		if (split >= TextLength() && split > 0)
			continue;
		const Run& at = _RunAt(split);
		if (at.offset != split) {
			// Copied before the insertion, which may move the vector's contents and leave the
			// reference dangling.
			Run copy = at;
			copy.offset = split;
			auto place =
			    std::upper_bound(fRuns.begin(), fRuns.end(), split,
			                     [](int32 value, const Run& run) { return value < run.offset; });
			fRuns.insert(place, copy);
		}
	}
	for (Run& run : fRuns) {
		// The test for end > start lets the first run through when both are 0, the case of an
		// empty text.
		if (run.offset < start || (run.offset >= end && end > start))
			continue;
		if (font != nullptr) {
			// The view's own font masking decides which properties change.
			PushState();
			// The run's own font goes in first, so properties that mode leaves out keep the run's
			// values. The saved state then gives the view its font back.
			SetFont(&run.font, Y_FONT_ALL);
			SetFont(font, mode);
			GetFont(&run.font);
			PopState();
		}
		if (color != nullptr)
			run.color = *color;
	}
	_MergeRuns();
}

// Restores the rules the other methods count on: the first run at 0, rising offsets, neighbours
// that differ, none beginning at the text's end. Runs at 0, 2 and 2 become 0 and the later 2.
void YTextView::_MergeRuns()
{
	int32 length = TextLength();
	std::vector<Run> merged;
	for (size_t i = 0; i < fRuns.size(); i++) {
		Run run = fRuns[i];
		if (i == 0)
			run.offset = 0;
		// Of runs that begin at one place, the last one holds; a run past the
		// text's end holds nothing.
		if (i + 1 < fRuns.size() && fRuns[i + 1].offset <= run.offset)
			continue;
		// A run is kept when nothing has been merged yet, so the list never ends up empty. After
		// all text is deleted, the last run's style remains.
		if (i > 0 && run.offset >= length && !merged.empty())
			continue;
		if (!merged.empty() && merged.back().font == run.font && merged.back().color == run.color)
			continue;
		if (merged.empty())
			run.offset = 0;
		merged.push_back(run);
	}
	fRuns = std::move(merged);
}

// In a stylable view the selection changes, otherwise the whole text does, as it then has a single
// style.
void YTextView::SetFontAndColor(const YFont* font, uint32 mode, const rgb_color* color)
{
	if (fStylable)
		SetFontAndColor(fSelStart, fSelEnd, font, mode, color);
	else
		SetFontAndColor(0, TextLength(), font, mode, color);
}

void YTextView::SetFontAndColor(int32 start, int32 end, const YFont* font, uint32 mode,
                                const rgb_color* color)
{
	if (!fStylable) {
		start = 0;
		end = TextLength();
	}
	// An empty text keeps the style for what is typed next.
	if (TextLength() == 0) {
		start = end = 0;
	}
	_ApplyStyle(start, end, font, mode, color);
	_Layout();
	Invalidate();
}

void YTextView::GetFontAndColor(int32 offset, YFont* font, rgb_color* color) const
{
	// An offset at the end of the text reports the style of the last byte, and an empty text
	// reports its first run.
	const Run& run = _RunAt(std::clamp(offset, 0, std::max(TextLength() - 1, 0)));
	if (font != nullptr)
		*font = run.font;
	if (color != nullptr)
		*color = run.color;
}

void YTextView::SetRunArray(int32 start, int32 end, const text_run_array* runs)
{
	if (runs == nullptr)
		return;
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	int32 length = end - start;
	for (int32 i = 0; i < runs->count; i++) {
		int32 from = start + std::clamp(runs->runs[i].offset, 0, length);
		int32 to =
		    i + 1 < runs->count ? start + std::clamp(runs->runs[i + 1].offset, 0, length) : end;
		// Without styles the first run of the array covers the whole text and the rest are
		// ignored.
		if (!fStylable) {
			from = 0;
			to = TextLength();
		}
		_ApplyStyle(from, to, &runs->runs[i].font, Y_FONT_ALL, &runs->runs[i].color);
		if (!fStylable)
			break;
	}
	_Layout();
	Invalidate();
}

// The first entry is the run in force at start, even if it began earlier. With runs at 0, 5 and 9,
// asking for 3 to 8 gives offsets 0 and 2. The caller releases the result with FreeRunArray.
text_run_array* YTextView::RunArray(int32 start, int32 end, int32* length) const
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	std::vector<const Run*> inRange{&_RunAt(start)};
	for (const Run& run : fRuns) {
		if (run.offset > start && run.offset < end)
			inRange.push_back(&run);
	}
	text_run_array* runs = AllocRunArray(int32(inRange.size()));
	if (runs == nullptr)
		return nullptr;
	for (size_t i = 0; i < inRange.size(); i++) {
		runs->runs[i].offset = i == 0 ? 0 : inRange[i]->offset - start;
		runs->runs[i].font = inRange[i]->font;
		runs->runs[i].color = inRange[i]->color;
	}
	// This is the size of the flattened form, not of the array in memory.
	if (length != nullptr)
		*length = int32(kHeaderSize + kRunSize * inRange.size());
	return runs;
}
