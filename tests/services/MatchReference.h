// Plain backtracking matchers to hold the real ones against: they try every
// way in the order the real matchers rank them, so on any input they must
// agree with them, match positions included. They take exponential time, so
// each gives up (nullopt) after a budget of steps.
#pragma once

#include "services/OrchardString.h"
#include "services/RegExp.h"
#include "services/RegExpProgram.h"

#include <cstring>
#include <optional>

namespace MatchReference {

using namespace YPrivate;
using namespace YPrivate::RegExpProgram;

// Runs a compiled program over a string by recursive backtracking, node by
// node: the first alternative first, repeats from the longest run down, the
// leftmost start first.
class RegExpBacktracker
{
public:
	struct Result
	{
		// Entry 0 holds the whole match, the others the groups; a group the match did not pass
		// through stays null.
		bool matched = false;
		const char* start[regexp::kGroups] = {};
		const char* end[regexp::kGroups] = {};
	};

	explicit RegExpBacktracker(const regexp* program, long budget = 200000)
	    : fRegexp(program), fProgram(program->Program()), fBudget(budget)
	{
	}

	// An empty optional means no verdict, while a Result with matched false is a proven mismatch.
	// The budget is shared by all start offsets and is not refilled by a second call.
	std::optional<Result> Run(const char* string)
	{
		fBegin = string;
		size_t length = strlen(string);
		// The offset of the terminator is tried too, since a pattern may match the empty string
		// there.
		for (size_t offset = 0; offset <= length; offset++) {
			fResult = Result();
			fDepth = 0;
			// Programs are entered at offset 1, as 0 stands for no node in the loop of _MatchFrom.
			if (!_Match(1, string + offset))
				continue;
			if (fExhausted)
				return std::nullopt;
			fResult.matched = true;
			fResult.start[0] = string + offset;
			fResult.end[0] = fEnd;
			return fResult;
		}
		if (fExhausted)
			return std::nullopt;
		return Result();
	}

private:
	bool _Match(int32 node, const char* s)
	{
		// The depth limit bounds the native stack. Once fExhausted is set, pending attempts fail
		// at their next step and the recursion unwinds quickly.
		if (++fDepth > 3000)
			fExhausted = true;
		bool matched = _MatchFrom(node, s);
		fDepth--;
		return matched;
	}

	// Plain nodes advance in the loop; only choices, repeats and groups recurse, because they must
	// act on how the rest of the program fares. Success comes through kOpEnd alone, so a chain
	// that runs out is a failure.
	bool _MatchFrom(int32 node, const char* s)
	{
		while (node != 0) {
			if (fExhausted || --fBudget < 0) {
				fExhausted = true;
				return false;
			}
			const uint8 op = fProgram[node];
			const int32 next = NextOf(fProgram, node);
			const char* operand = reinterpret_cast<const char*>(fProgram + OperandOf(node));
			switch (op) {
			case kOpEnd:
				fEnd = s;
				return true;
			case kOpLineStart:
				if (s != fBegin)
					return false;
				break;
			case kOpLineEnd:
				if (*s != '\0')
					return false;
				break;
			case kOpAny:
				if (*s == '\0')
					return false;
				s++;
				break;
			case kOpExactly: {
				size_t length = strlen(operand);
				// strncmp stops at the terminator of s, so a string shorter than the literal is a
				// mismatch and is not read past its end.
				if (strncmp(operand, s, length) != 0)
					return false;
				s += length;
				break;
			}
			case kOpAnyOf:
			case kOpAnyBut:
				// The end test must come first: strchr also finds the terminator of the set, which
				// would make the end of the string a member.
				if (*s == '\0' || (strchr(operand, *s) != nullptr) != (op == kOpAnyOf))
					return false;
				s++;
				break;
			case kOpNothing:
			case kOpBack:
				break;
			case kOpBranch:
				// A branch without a sibling offers no choice, so it is entered without spending
				// depth.
				if (fProgram[next] != kOpBranch) {
					node = OperandOf(node);
					continue;
				}
				for (; node != 0 && fProgram[node] == kOpBranch; node = NextOf(fProgram, node)) {
					if (_Match(OperandOf(node), s))
						return true;
				}
				return false;
			case kOpStar:
			case kOpPlus: {
				long count = _Repeat(OperandOf(node), s);
				// Each shorter run is tried against the rest of the program. With two repeats
				// possible, a star tries 2, 1, 0 and a plus 2, 1; a plus with none fails at once.
				for (long minimum = op == kOpPlus ? 1 : 0; count >= minimum; count--) {
					if (_Match(next, s + count))
						return true;
				}
				return false;
			}
			default:
				if (op > kOpOpen && op < kOpOpen + regexp::kGroups) {
					// Positions are recorded only after the rest has matched, so failed attempts
					// leave no trace. If a group is entered at offsets 0 and 1, the inner call
					// returns first and records 1, which the outer one then keeps.
					if (!_Match(next, s))
						return false;
					if (fResult.start[op - kOpOpen] == nullptr)
						fResult.start[op - kOpOpen] = s;
					return true;
				}
				if (op > kOpClose && op < kOpClose + regexp::kGroups) {
					if (!_Match(next, s))
						return false;
					if (fResult.end[op - kOpClose] == nullptr)
						fResult.end[op - kOpClose] = s;
					return true;
				}
				fExhausted = true;
				return false;
			}
			node = next;
		}
		return false;
	}

	long _Repeat(int32 node, const char* s)
	{
		const char* operand = reinterpret_cast<const char*>(fProgram + OperandOf(node));
		long count = 0;
		for (; s[count] != '\0'; count++) {
			bool takes = false;
			switch (fProgram[node]) {
			case kOpAny:
				takes = true;
				break;
			case kOpExactly:
				// Only the first byte is compared, so a repeated literal must be one byte long.
				takes = s[count] == operand[0];
				break;
			case kOpAnyOf:
				takes = strchr(operand, s[count]) != nullptr;
				break;
			case kOpAnyBut:
				takes = strchr(operand, s[count]) == nullptr;
				break;
			}
			if (!takes)
				break;
		}
		return count;
	}

	const regexp* fRegexp;
	const uint8* fProgram;
	long fBudget;
	long fDepth = 0;
	bool fExhausted = false;
	const char* fBegin = nullptr;
	const char* fEnd = nullptr;
	Result fResult;
};

// The wildcard match by full backtracking: every star tries every number of
// bytes, after the question marks of its run have taken their characters.
class GlobBacktracker
{
public:
	explicit GlobBacktracker(long budget = 200000) : fBudget(budget) {}

	std::optional<bool> Run(const char* string, const char* pattern, bool caseSensitive)
	{
		fCaseSensitive = caseSensitive;
		bool matched = _Match(string, pattern, 0);
		if (fExhausted)
			return std::nullopt;
		return matched;
	}

private:
	bool _Match(const char* s, const char* p, int depth)
	{
		// Depth travels as an argument here, so it needs no undoing on return.
		if (depth > 3000)
			fExhausted = true;
		for (;;) {
			if (fExhausted || --fBudget < 0) {
				fExhausted = true;
				return false;
			}
			if (*p == '\0')
				return *s == '\0';
			if (*p == '*') {
				// Stars and question marks may mix in one run. For "*?*" on "xy" the run takes x,
				// then the star tries "y" and the empty rest.
				for (; *p == '*' || *p == '?'; p++) {
					if (*p == '?') {
						if (*s == '\0')
							return false;
						s = MoveToEndOfGlyph(s);
					}
				}
				for (;; s++) {
					if (_Match(s, p, depth + 1))
						return true;
					// The end is tested after the attempt, so a star can also take the whole
					// remaining string.
					if (*s == '\0' || fExhausted)
						return false;
				}
			}
			if (*p == '?') {
				if (*s == '\0')
					return false;
				s = MoveToEndOfGlyph(s);
				p++;
				continue;
			}
			if (*p == '[') {
				const char* set = p + 1;
				// The search for the closing bracket begins after a negation sign; a set that is
				// never closed matches nothing.
				const char* close = strchr(*set == '^' || *set == '!' ? set + 1 : set, ']');
				if (close == nullptr || !MatchesBracketExpression(s, set, fCaseSensitive))
					return false;
				s = MoveToEndOfGlyph(s);
				p = close + 1;
				continue;
			}
			if (*s == '\0' || !UTF8CharsAreEqual(p, s, fCaseSensitive))
				return false;
			p = MoveToEndOfGlyph(p);
			s = MoveToEndOfGlyph(s);
		}
	}

	long fBudget;
	bool fCaseSensitive = true;
	bool fExhausted = false;
};

} // namespace MatchReference
