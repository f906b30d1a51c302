// Fuzz target: the date parser. Every text must give a date or -1, with the
// relative flag alone in the flags, for clocks at both ends of the range a
// date can hold; and the same text between percent signs in a predicate must
// parse or answer an error.
#include "storage/ParseDate.h"
#include "storage/QueryPredicate.h"

#include <climits>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	static const time_t kNows[] = {0, 1700000000, INT32_MAX, 253402300799, INT64_MAX};
	for (time_t now : kNows) {
		int flags = -1;
		parsedate_etc(text.c_str(), now, &flags);
		if ((flags & ~Y_PARSEDATE_RELATIVE_TIME) != 0)
			__builtin_trap();
	}
	std::string predicate = "last_modified < %" + text + "%";
	std::unique_ptr<YPrivate::QueryPredicate> parsed;
	size_t errorOffset = 0;
	if (YPrivate::QueryPredicate::Parse(predicate.c_str(), predicate.size(), 1700000000, &parsed,
	                                    &errorOffset) != Y_OK &&
	    errorOffset > predicate.size())
		__builtin_trap();
	return 0;
}
