// Internal: the sniffer rules of installed types, which identify a file by
// its first bytes. A rule is a priority (0 to 1) and one or more conditions,
// all of which must hold:
//
//   0.8 [0:16] ("GIF87a" | "GIF89a") -i (0x3c3f786d6c)
//
// A condition is an optional "-i" (ignore case), an optional range of
// offsets [start] or [start:end] where a pattern may begin (default [0]), and
// patterns in parentheses separated by "|", any one of which may match.
// A pattern is a string in double or single quotes (escapes \" \' \\ \n \r
// \t \xHH and octal \ooo) or hexadecimal 0x..., optionally followed by "&"
// and a mask of the same length.
#pragma once

#include "support/Errors.h"

#include <memory>
#include <string>
#include <vector>

namespace YPrivate {

class SnifferRule
{
public:
	// Y_BAD_MIME_SNIFFER_RULE with a description of the fault.
	static status_t Parse(const std::string& text, std::unique_ptr<SnifferRule>* rule,
	                      std::string* error = nullptr);

	double Priority() const { return fPriority; }
	// How many of a file's first bytes the rule may look at.
	size_t BytesNeeded() const { return fBytesNeeded; }
	bool Matches(const void* data, size_t length) const;

	// Bounds of what a rule may ask.
	static constexpr size_t kMaxRuleLength = 4096;
	static constexpr size_t kMaxOffset = 64 * 1024;

private:
	struct Pattern
	{
		size_t start = 0;
		size_t end = 0;
		std::string bytes;
		std::string mask; // empty: all bits
	};
	struct Condition
	{
		bool ignoreCase = false;
		std::vector<Pattern> patterns;
	};

	SnifferRule() = default;
	friend class SnifferParser;

	double fPriority = 0;
	std::vector<Condition> fConditions;
	size_t fBytesNeeded = 0;
};

} // namespace YPrivate
