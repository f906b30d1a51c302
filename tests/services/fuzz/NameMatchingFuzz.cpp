// Fuzz target: patterns and names as the user and the disk give them. The
// input is a pattern, a NUL and a name (all of it the pattern when there is
// no NUL). Each is copied into a block of exactly its size, so that a read
// past either is caught. The regular expression must compile or give one of
// its errors, and match where a plain backtracking run of its program
// matches, at the same positions, inside the name; the wildcard match must
// agree with a full backtracking search; every expression type must answer
// for both cases without fault.
#include "../MatchReference.h"
#include "services/OrchardString.h"
#include "services/RegExp.h"

#include <cstdint>
#include <cstring>
#include <memory>

using namespace YPrivate;

namespace {

std::unique_ptr<char[]> Copy(const uint8_t* data, size_t size)
{
	std::unique_ptr<char[]> copy(new char[size + 1]);
	memcpy(copy.get(), data, size);
	copy[size] = '\0';
	return copy;
}

void CheckRegExp(const char* pattern, const char* name)
{
	RegExp expression(pattern);
	status_t status = expression.InitCheck();
	if (status != Y_OK) {
		if (expression.Expression() != nullptr || expression.Matches(name) ||
		    expression.ErrorString() == nullptr)
			__builtin_trap();
		if (status != Y_BAD_VALUE && status != Y_NO_MEMORY &&
		    (status < kRegExpUnmatchedParenthesis || status > kRegExpTrailingBackslash))
			__builtin_trap();
		return;
	}
	const regexp* program = expression.Expression();
	if (program == nullptr || program->fProgramSize > RegExp::kMaxProgramSize)
		__builtin_trap();

	bool matched = expression.Matches(name);
	if (expression.InitCheck() != Y_OK)
		__builtin_trap();
	const size_t length = strlen(name);
	for (int group = 0; group < regexp::kGroups; group++) {
		const char* start = program->fStartPositions[group];
		const char* end = program->fEndPositions[group];
		if ((start == nullptr) != (end == nullptr) || (group == 0 && matched != (start != nullptr)))
			__builtin_trap();
		if (start != nullptr && (start < name || end < start || end > name + length))
			__builtin_trap();
	}

	auto expected = MatchReference::RegExpBacktracker(program, 20000).Run(name);
	if (!expected)
		return;
	if (expected->matched != matched)
		__builtin_trap();
	for (int group = 0; group < regexp::kGroups; group++) {
		if (expected->start[group] != program->fStartPositions[group] ||
		    expected->end[group] != program->fEndPositions[group])
			__builtin_trap();
	}
}

void CheckGlob(const char* pattern, const char* name)
{
	for (bool caseSensitive : {true, false}) {
		bool matched = StringMatchesPattern(name, pattern, caseSensitive);
		auto expected = MatchReference::GlobBacktracker(20000).Run(name, pattern, caseSensitive);
		if (expected && *expected != matched)
			__builtin_trap();
	}
}

void CheckTypes(const char* pattern, const char* name)
{
	OrchardString string(name);
	const size_t length = strlen(name);
	const size_t patternLength = strlen(pattern);
	for (bool caseSensitive : {true, false}) {
		for (OrchardStringExpressionType type = -1; type <= 5; type++)
			string.Matches(pattern, caseSensitive, type);
	}
	// The case-sensitive tests are plain byte comparisons.
	bool startsWith = length > 0 && strncmp(name, pattern, patternLength) == 0;
	bool contains = length > 0 && strstr(name, pattern) != nullptr;
	bool endsWith = length > 0 && patternLength > 0 && patternLength <= length &&
	                strcmp(name + length - patternLength, pattern) == 0;
	if (string.StartsWith(pattern, true) != startsWith ||
	    string.Contains(pattern, true) != contains || string.EndsWith(pattern, true) != endsWith)
		__builtin_trap();
	int32 first = string.FindFirst(pattern);
	int32 last = string.FindLast(pattern);
	if ((first >= 0) != contains || (contains && patternLength > 0 && last < first))
		__builtin_trap();
	if (string.IFindFirst(pattern) > first && first >= 0)
		__builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const uint8_t* separator = static_cast<const uint8_t*>(memchr(data, 0, size));
	size_t patternSize = separator != nullptr ? static_cast<size_t>(separator - data) : size;
	std::unique_ptr<char[]> pattern = Copy(data, patternSize);
	// A second NUL ends the name: the matchers read C strings.
	const uint8_t* nameStart = separator != nullptr ? separator + 1 : data + size;
	const uint8_t* nameEnd =
	    static_cast<const uint8_t*>(memchr(nameStart, 0, data + size - nameStart));
	std::unique_ptr<char[]> name =
	    Copy(nameStart, (nameEnd != nullptr ? nameEnd : data + size) - nameStart);
	CheckRegExp(pattern.get(), name.get());
	CheckGlob(pattern.get(), name.get());
	CheckTypes(pattern.get(), name.get());
	return 0;
}
