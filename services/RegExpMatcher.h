// The matcher of RegExp. It runs a compiled program over a string the way a
// backtracking matcher would choose (alternatives in order, repeats greedy,
// the leftmost start first) without backtracking: all the ways through the
// program advance together one byte at a time, in the order a backtracking
// matcher would try them, and a position of the program that a way of higher
// rank has already reached at this byte is not taken again. So each byte of
// the string costs at most one visit of each program position, and no input
// can make the matcher recurse or run long.
#pragma once

#include "support/SupportDefs.h"

#include <cstddef>
#include <vector>

namespace YPrivate {

struct regexp;

class RegExpMatcher
{
public:
	// Whether the program matches anywhere in the string; on a match the
	// program's start and end positions are set, otherwise they are null. A
	// fault of the program or of memory is reported in `status`.
	bool Run(regexp* program, const char* string, status_t& status);

private:
	// One way through the program, waiting for the next byte at `node`:
	// `index` is the byte of a literal it has reached, or 1 in the repeat of
	// a kOpPlus node whose first round is done.
	struct Thread
	{
		int32 node;
		int32 index;
	};
	// The ways in the order of their rank, with their group positions.
	struct ThreadList
	{
		std::vector<Thread> threads;
		std::vector<ptrdiff_t> positions;
		uint64 generation = 0;
	};
	// Work of _Follow: a node to go on from, or a group position to put back.
	struct Job
	{
		int32 node;
		bool plusRepeat;
		int32 slot;
		ptrdiff_t position;
	};

	bool _Run(regexp* program, const char* string);
	void _Reset(ThreadList& list);
	bool _CanStartAt(ptrdiff_t position) const;
	void _Follow(ThreadList& list, int32 node, bool plusRepeat, ptrdiff_t position);
	int32 _Step(ThreadList& list, int32 node, bool plusRepeat, ptrdiff_t position);
	void _Advance(const Thread& thread, const ptrdiff_t* positions, ptrdiff_t position);
	bool _RepeatedByteMatches(int32 node, uint8 byte);
	bool _LiteralIsAt(int32 at, ptrdiff_t position);
	bool _InSet(int32 node, uint8 byte) const;
	int32 _Next(int32 node);
	bool _IsNode(int32 node) const;
	bool _Mark(const ThreadList& list, int32 id);
	void _Add(ThreadList& list, int32 node, int32 index);
	void _Fail(status_t status);

	const regexp* fRegexp = nullptr;
	const uint8* fProgram = nullptr;
	int32 fSize = 0;
	int32 fSlots = 0;
	const char* fString = nullptr;
	ptrdiff_t fLength = 0;
	status_t fStatus = 0;

	uint64 fGeneration = 0;
	// Per program position, the generation of the list that reached it last.
	std::vector<uint64> fMarks;
	// Per literal of the program, its length once measured, else -1.
	std::vector<int32> fLiteralLengths;
	std::vector<Job> fJobs;
	// The group positions of the way being followed: slot 0 where the match
	// started, 2n and 2n + 1 where group n started and ended; -1 for none.
	std::vector<ptrdiff_t> fPositions;
	std::vector<ptrdiff_t> fBest;
	ThreadList fCurrent;
	ThreadList fNext;
};

} // namespace YPrivate
