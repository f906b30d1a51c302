// A query: the entries of one volume that satisfy a predicate over their
// names, stat data and typed attributes. The predicate is given as text
// (SetPredicate) or built term by term (the Push calls, in postfix order:
// attribute, value, operator), and its text is what GetPredicate shows. Fetch
// starts the search, which walks the volume on several threads; the results
// are read like a folder's entries as they are found. A live query (one with
// a target, set before Fetch) goes on watching the folders it walked and
// sends its target Y_QUERY_UPDATE ('QUPD') messages while entries start or
// stop satisfying the predicate:
//
//   int32 "opcode"  Y_ENTRY_CREATED (1) or Y_ENTRY_REMOVED (2)
//   int32 "device", int64 "directory" (the entry's folder), int64 "node",
//   string "name"
//
// The walk stays on the volume (mounts below it are skipped) and passes over
// folders it cannot read. When the environment variable ORCHARD_QUERY_ROOT
// names a folder of the query's volume, the walk starts there instead of at
// the volume's root: tests and benchmarks point queries at their own trees
// with it.
#pragma once

#include "app/Messenger.h"
#include "storage/EntryList.h"
#include "support/String.h"

#include <memory>
#include <string>
#include <vector>

class YVolume;

namespace YPrivate {
class QueryRun;
}

// The operators of the push interface.
enum query_op {
	Y_EQ = 1,
	Y_GT = 2,
	Y_GE = 3,
	Y_LT = 4,
	Y_LE = 5,
	Y_NE = 6,
	Y_CONTAINS = 7,
	Y_BEGINS_WITH = 8,
	Y_ENDS_WITH = 9,
	Y_AND = 0x101,
	Y_OR = 0x102,
};

class YQuery : public YEntryList
{
public:
	YQuery();
	~YQuery() override;

	// Stops a running search and forgets the predicate, volume and target.
	status_t Clear();

	// The push interface. A push after Fetch gives Y_NOT_ALLOWED; terms that
	// do not fit together (an operator without its operands) make
	// GetPredicate and Fetch answer Y_BAD_VALUE.
	status_t PushAttr(const char* name);
	status_t PushOp(query_op op);
	status_t PushUInt32(uint32 value);
	status_t PushInt32(int32 value);
	status_t PushUInt64(uint64 value);
	status_t PushInt64(int64 value);
	status_t PushFloat(float value);
	status_t PushDouble(double value);
	status_t PushString(const char* value, bool caseInsensitive = false);
	// A date as people write it ("yesterday", "2024-03-01"), read each time
	// the query runs.
	status_t PushDate(const char* date);

	status_t SetVolume(const YVolume* volume);
	// Replaces whatever was pushed. Y_BAD_VALUE for a predicate that does not
	// parse (nothing is kept then).
	status_t SetPredicate(const char* predicate);
	// Makes the query live; an invalid messenger makes it a one-time query.
	status_t SetTarget(YMessenger target);
	bool IsLive() const;

	// The predicate's text; Y_NO_INIT when there is none. The buffer form
	// gives Y_BAD_VALUE when the text with its NUL does not fit.
	status_t GetPredicate(char* buffer, size_t length);
	status_t GetPredicate(YString* predicate);
	// The text's length with its NUL, 0 when there is none.
	size_t PredicateLength();
	// The volume's device, or Y_ERROR when none is set.
	device_t TargetDevice() const;

	// Starts the search. Y_NO_INIT without a predicate or volume, Y_BAD_VALUE
	// for a predicate that does not parse (a date it cannot read), and
	// Y_NOT_ALLOWED when it was fetched already.
	status_t Fetch();

	// The results, each once, as they are found: Y_ENTRY_NOT_FOUND (or 0
	// records) at the end; Y_FILE_ERROR before Fetch. Rewind and CountEntries
	// are not supported by a query.
	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	int32 CountEntries() override;

private:
	YQuery(const YQuery&) = delete;
	YQuery& operator=(const YQuery&) = delete;

	// One pushed item on the way to a term.
	struct Pushed
	{
		enum Kind { kAttribute, kString, kNumber, kDate, kExpression } kind;
		std::string text;
		bool caseInsensitive = false;
	};

	status_t _Push(Pushed item);
	status_t _Render(std::string* text);

	std::vector<Pushed> fStack;
	status_t fPushStatus;
	std::string fPredicate; // set by SetPredicate; else the pushed terms are rendered
	bool fHasPredicate;
	device_t fDevice;
	YMessenger fTarget;
	std::unique_ptr<YPrivate::QueryRun> fRun;
};
