// Attribute traffic on one file, shared by the typed-attribute tests and the
// worker program they start: threads writing, reading, listing and removing
// attributes of all sizes (small, about 3 KiB, about 60 KiB, so that values
// cross between the node and the attribute store), each value telling who
// wrote it so that a reader can tell a whole value from a damaged one. Every
// write and removal goes into a log with its start and end on the system's
// monotonic clock, which all processes share, so that the value left at the
// end can be checked against the operations that could have been last.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace attribute_traffic {

// Attributes written and never removed (each written once before the
// traffic starts), and attributes also removed.
extern const char* const kSteadyNames[];
extern const char* const kChurnNames[];
extern const int kSteadyCount;
extern const int kChurnCount;
// The attribute the worker writes until it is killed, and its writer id.
extern const char* const kKilledName;
extern const uint32 kKilledWriter;

int64 monotonic_now();

// A value that tells its writer and sequence number, and a size class:
// 0 small, 1 about 3 KiB, 2 about 60 KiB.
std::vector<char> make_value(uint32 writer, uint32 sequence, int sizeClass);
type_code value_type(uint32 writer, uint32 sequence);
// Whether a value read back is whole: then its writer and sequence; with
// its type, whether the type is that write's too.
bool check_data(const std::vector<char>& data, uint32* writer, uint32* sequence);
bool check_value(type_code type, const std::vector<char>& data, uint32* writer, uint32* sequence);

struct Operation
{
	std::string name;
	bool write;       // else a removal
	uint32 writer;    // of a write
	uint32 sequence;  // of a write
	int64 start, end; // monotonic nanoseconds
};

// Runs threads (writer ids firstWriter, firstWriter + 1, ...) on the file
// until the deadline; appends their writes and removals to log and what went
// wrong while they ran (a damaged value, a steady attribute missing from a
// read or a listing, a failed call) to problems.
void run_traffic(const std::string& path, uint32 firstWriter, int threads, int64 deadline,
                 std::vector<Operation>* log, std::vector<std::string>* problems);

// One operation a line, and back.
std::string format_log(const std::vector<Operation>& log);
bool parse_log(const std::string& text, std::vector<Operation>* log);

// Checks the attributes of the file after the traffic stopped: each holds
// a whole value (or none) that one of the operations that nothing came after
// left. Each problem is appended.
void check_outcome(const std::string& path, const std::vector<Operation>& log,
                   std::vector<std::string>* problems);

} // namespace attribute_traffic
