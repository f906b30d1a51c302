// The program's own regular expressions, for selecting entries by a pattern
// the user types and for OrchardString's regular-expression test. An
// expression compiles into a compact byte program (see RegExpProgram.h); a
// failed compilation leaves a status whose ErrorString is shown to the user.
//
// Syntax: "^" and "$" match at the start and the end of the string; "." any
// byte; "[...]" a set and "[^...]" its complement, with ranges such as "a-z",
// a literal "]" or "-" first and "-" literal last; "(...)" a group (at most
// 9); "|" alternatives; "*", "+" and "?" after an atom, greedy; "\" makes the
// next character literal. Matching is by bytes: a UTF-8 character is a run of
// bytes like any other.
//
// Bounds, for any expression and string, valid UTF-8 or not: a program holds
// at most kMaxProgramSize bytes, and a longer one is refused as "Expression
// too long."; compiling reads the expression twice, in time linear in its
// length; matching never recurses and never backtracks. It runs the program
// over the string once, keeping at most one thread per program position, so
// a match takes time in O((string length + 1) x program size) and memory in
// O(program size x groups), whatever the nesting of repeats ("(a*)*" is
// refused outright, "(a|a)*b" and the like run in that bound). Neither the
// expression nor the string is read past its terminating NUL.
//
// The parser's and the matcher's working state lives in the object: use one
// RegExp per thread.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <memory>

class YString;

namespace YPrivate {

// The status codes of compiling and matching, the platform's last general
// code plus 0 to 14. Besides them a RegExp's status may hold Y_BAD_VALUE (a
// null expression or string) and Y_NO_MEMORY.
constexpr status_t kRegExpUnmatchedParenthesis = Y_ERRORS_END + 0;
constexpr status_t kRegExpTooLong = Y_ERRORS_END + 1;
constexpr status_t kRegExpTooManyParenthesis = Y_ERRORS_END + 2;
constexpr status_t kRegExpJunkOnEnd = Y_ERRORS_END + 3;
constexpr status_t kRegExpOperandMayBeEmpty = Y_ERRORS_END + 4;
constexpr status_t kRegExpNestedRepeat = Y_ERRORS_END + 5;
constexpr status_t kRegExpInvalidBracketRange = Y_ERRORS_END + 6;
constexpr status_t kRegExpUnmatchedBrackets = Y_ERRORS_END + 7;
constexpr status_t kRegExpInternalError = Y_ERRORS_END + 8;
constexpr status_t kRegExpRepeatFollowsNothing = Y_ERRORS_END + 9;
constexpr status_t kRegExpTrailingBackslash = Y_ERRORS_END + 10;
constexpr status_t kRegExpCorruptedProgram = Y_ERRORS_END + 11;
constexpr status_t kRegExpMemoryCorruption = Y_ERRORS_END + 12;
constexpr status_t kRegExpCorruptedPointers = Y_ERRORS_END + 13;
constexpr status_t kRegExpCorruptedOpcode = Y_ERRORS_END + 14;

// A compiled expression: this header and, in the same block right after it,
// the program bytes.
struct regexp
{
	static constexpr int kGroups = 10;

	// Set by a successful match: where the whole match (0) and each group
	// (1 to 9) starts and ends in the string; null where a group took no
	// part. A group inside a repeat holds its last round.
	const char* fStartPositions[kGroups];
	const char* fEndPositions[kGroups];
	// The byte every match starts with, or 0.
	char fFirstCharacter;
	// 1 when every match starts at the start of the string.
	char fAnchored;
	// A literal, inside the program, that every match contains, or null.
	const char* fMustContain;
	int32 fMustContainLength;
	// The program's bytes, its first (magic) byte included.
	int32 fProgramSize;
	// The highest group number used.
	int32 fGroupCount;

	const uint8* Program() const { return reinterpret_cast<const uint8*>(this + 1); }
	uint8* Program() { return reinterpret_cast<uint8*>(this + 1); }
};

class RegExpMatcher;

class RegExp
{
public:
	// The largest program: its links are 16-bit offsets.
	static constexpr int32 kMaxProgramSize = 32766;

	// No program, status Y_OK.
	RegExp();
	// Compile at once; a null pointer is Y_BAD_VALUE, an empty YString the
	// empty expression (which matches every string).
	RegExp(const char* expression);
	RegExp(const YString& expression);
	~RegExp();

	RegExp(const RegExp&) = delete;
	RegExp& operator=(const RegExp&) = delete;

	// Drops the old program and compiles the new expression; the status.
	status_t SetTo(const char* expression);
	status_t SetTo(const YString& expression);

	// Y_OK, or the error of the last compilation or match.
	status_t InitCheck() const { return fStatus; }
	// The text of the status for the user: the expression's errors in plain
	// words, the platform's text for any other code.
	const char* ErrorString() const;
	// The compiled program, null when there is none.
	const regexp* Expression() const { return fProgram; }

	// Whether the expression matches anywhere in the string. False without a
	// program (the compilation's error stays) or for a null string (the status
	// becomes Y_BAD_VALUE); a failure while matching sets the status.
	bool Matches(const char* string);
	bool Matches(const YString& string);

private:
	void _FreeProgram();

	status_t fStatus;
	regexp* fProgram;
	// The matcher's working memory, kept from one match to the next.
	std::unique_ptr<RegExpMatcher> fMatcher;
};

} // namespace YPrivate
