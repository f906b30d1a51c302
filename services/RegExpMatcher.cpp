// RegExpMatcher: the program run over the string in one sweep.
//
// The threads of a list are the ways through the program waiting for the
// same byte, ranked as a backtracking matcher would try them. Reading a byte
// moves each thread that takes it into the next list, followed through the
// nodes that take no byte (branches, group marks, anchors) depth first, the
// first alternative first. A position of the program already reached for the
// next list is not taken again: the thread of higher rank that reached it
// first would win anyway. When a thread reaches the end of the program the
// threads of lower rank are dropped; those of higher rank run on, since the
// match they may still make comes first.
//
// The marks that make a list hold each program position at most once are
// generation numbers, so a list is emptied in constant time.
#include "services/RegExpMatcher.h"

#include "services/RegExp.h"
#include "services/RegExpProgram.h"

#include "support/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace YPrivate {

using namespace RegExpProgram;

bool RegExpMatcher::Run(regexp* program, const char* string, status_t& status)
{
	for (int group = 0; group < regexp::kGroups; group++) {
		program->fStartPositions[group] = nullptr;
		program->fEndPositions[group] = nullptr;
	}
	fStatus = Y_OK;
	bool matched;
	try {
		matched = _Run(program, string);
	} catch (const std::bad_alloc&) {
		_Fail(Y_NO_MEMORY);
		matched = false;
	}
	status = fStatus;
	if (!matched || fStatus != Y_OK)
		return false;

	program->fStartPositions[0] = string + fBest[0];
	program->fEndPositions[0] = string + fBest[1];
	for (int32 group = 1; group <= program->fGroupCount; group++) {
		ptrdiff_t start = fBest[2 * group];
		ptrdiff_t end = fBest[2 * group + 1];
		if (start >= 0 && end >= 0) {
			program->fStartPositions[group] = string + start;
			program->fEndPositions[group] = string + end;
		}
	}
	return true;
}

bool RegExpMatcher::_Run(regexp* program, const char* string)
{
	fRegexp = program;
	fProgram = program->Program();
	fSize = program->fProgramSize;
	if (fSize < 1 + kNodeSize || fProgram[0] != kProgramMagic || program->fGroupCount < 0 ||
	    program->fGroupCount >= regexp::kGroups) {
		_Fail(kRegExpCorruptedProgram);
		return false;
	}
	// One search rules out most strings without the literal every match
	// holds.
	if (program->fMustContain != nullptr && strstr(string, program->fMustContain) == nullptr)
		return false;

	fString = string;
	fLength = static_cast<ptrdiff_t>(strlen(string));
	fSlots = 2 * (program->fGroupCount + 1);
	fPositions.assign(fSlots, -1);
	fBest.assign(fSlots, -1);
	fMarks.assign(fSize, 0);
	fLiteralLengths.assign(fSize, -1);
	fGeneration = 0;
	_Reset(fCurrent);

	ptrdiff_t position = 0;
	if (program->fFirstCharacter != '\0') {
		const char* first = strchr(string, program->fFirstCharacter);
		if (first == nullptr)
			return false;
		position = first - string;
	}

	bool matched = false;
	for (;;) {
		if (!matched && _CanStartAt(position)) {
			std::fill(fPositions.begin(), fPositions.end(), -1);
			fPositions[0] = position;
			_Follow(fCurrent, 1, false, position);
		}
		if (fStatus != Y_OK)
			return false;

		if (fCurrent.threads.empty()) {
			if (matched || program->fAnchored || position >= fLength)
				break;
			// Nothing runs: on to the next place a match may start, with
			// the list's marks cleared.
			_Reset(fCurrent);
			if (program->fFirstCharacter != '\0') {
				const void* next = memchr(string + position + 1, program->fFirstCharacter,
				                          static_cast<size_t>(fLength - position - 1));
				if (next == nullptr)
					break;
				position = static_cast<const char*>(next) - string;
			} else {
				position++;
			}
			continue;
		}

		_Reset(fNext);
		for (size_t index = 0; index < fCurrent.threads.size(); index++) {
			const Thread thread = fCurrent.threads[index];
			const ptrdiff_t* positions = &fCurrent.positions[index * fSlots];
			if (fProgram[thread.node] == kOpEnd) {
				matched = true;
				std::copy(positions, positions + fSlots, fBest.begin());
				fBest[1] = position;
				break;
			}
			if (position < fLength)
				_Advance(thread, positions, position);
			if (fStatus != Y_OK)
				return false;
		}
		std::swap(fCurrent, fNext);
		if (position >= fLength && fCurrent.threads.empty())
			break;
		position++;
	}
	return matched;
}

void RegExpMatcher::_Reset(ThreadList& list)
{
	list.threads.clear();
	list.positions.clear();
	list.generation = ++fGeneration;
}

bool RegExpMatcher::_CanStartAt(ptrdiff_t position) const
{
	if (position > fLength)
		return false;
	if (fRegexp->fAnchored)
		return position == 0;
	if (fRegexp->fFirstCharacter != '\0')
		return position < fLength && fString[position] == fRegexp->fFirstCharacter;
	return true;
}

// Moves a thread over the byte at `position` into the next list, when it
// takes that byte.
void RegExpMatcher::_Advance(const Thread& thread, const ptrdiff_t* positions, ptrdiff_t position)
{
	const int32 node = thread.node;
	const uint8 byte = static_cast<uint8>(fString[position]);
	int32 target = 0;
	bool plusRepeat = false;
	switch (fProgram[node]) {
	case kOpAny:
		target = _Next(node);
		break;
	case kOpAnyOf:
	case kOpAnyBut:
		if (_InSet(node, byte) == (fProgram[node] == kOpAnyOf))
			target = _Next(node);
		break;
	case kOpStar:
		if (_RepeatedByteMatches(node, byte))
			target = node;
		break;
	case kOpPlus:
		if (_RepeatedByteMatches(node, byte)) {
			target = node;
			plusRepeat = true;
		}
		break;
	case kOpExactly: {
		const int32 at = OperandOf(node) + thread.index;
		if (fProgram[at] != byte)
			break;
		if (at + 1 < fSize && fProgram[at + 1] != 0) {
			// The literal goes on: no node to follow in between.
			if (_Mark(fNext, at + 1)) {
				fNext.threads.push_back({node, thread.index + 1});
				fNext.positions.insert(fNext.positions.end(), positions, positions + fSlots);
			}
			return;
		}
		target = _Next(node);
		break;
	}
	default:
		_Fail(kRegExpMemoryCorruption);
		return;
	}
	if (target == 0)
		return;
	std::copy(positions, positions + fSlots, fPositions.begin());
	_Follow(fNext, target, plusRepeat, position + 1);
}

// Adds to the list every thread that the way in fPositions reaches from
// `node` without taking a byte, in the order of their rank.
void RegExpMatcher::_Follow(ThreadList& list, int32 node, bool plusRepeat, ptrdiff_t position)
{
	fJobs.clear();
	fJobs.push_back({node, plusRepeat, -1, 0});
	while (!fJobs.empty() && fStatus == Y_OK) {
		const Job job = fJobs.back();
		fJobs.pop_back();
		if (job.slot >= 0) {
			fPositions[job.slot] = job.position;
			continue;
		}
		node = job.node;
		plusRepeat = job.plusRepeat;
		while (node != 0 && fStatus == Y_OK) {
			node = _Step(list, node, plusRepeat, position);
			plusRepeat = false;
		}
	}
}

// One node of _Follow: adds a thread where the node waits for a byte, and
// answers the node to go on with, or 0.
int32 RegExpMatcher::_Step(ThreadList& list, int32 node, bool plusRepeat, ptrdiff_t position)
{
	if (!_IsNode(node)) {
		_Fail(kRegExpCorruptedPointers);
		return 0;
	}
	if (plusRepeat) {
		// After a first round of kOpPlus: another round, or on.
		if (!_Mark(list, node + 1))
			return 0;
		_Add(list, node, 1);
		return _Next(node);
	}
	if (!_Mark(list, node))
		return 0;

	const uint8 op = fProgram[node];
	switch (op) {
	case kOpEnd:
	case kOpAny:
	case kOpAnyOf:
	case kOpAnyBut:
	case kOpPlus:
		_Add(list, node, 0);
		return 0;
	case kOpStar:
		// Another round ranks above going on.
		_Add(list, node, 0);
		return _Next(node);
	case kOpExactly:
		if (OperandOf(node) >= fSize) {
			_Fail(kRegExpCorruptedPointers);
			return 0;
		}
		if (fProgram[OperandOf(node)] == 0)
			return _Next(node);
		// A literal that is not there would only walk to its first wrong
		// byte; it is ruled out here in one comparison.
		if (!_LiteralIsAt(OperandOf(node), position))
			return 0;
		_Add(list, node, 0);
		return 0;
	case kOpNothing:
	case kOpBack:
		return _Next(node);
	case kOpLineStart:
		return position == 0 ? _Next(node) : 0;
	case kOpLineEnd:
		return position == fLength ? _Next(node) : 0;
	case kOpBranch: {
		const int32 next = _Next(node);
		if (next == 0)
			return 0;
		// The later alternatives wait until this one has been followed.
		if (_IsNode(next) && fProgram[next] == kOpBranch)
			fJobs.push_back({next, false, -1, 0});
		return OperandOf(node);
	}
	default:
		break;
	}
	int32 slot = -1;
	if (op > kOpOpen && op < kOpOpen + regexp::kGroups)
		slot = 2 * (op - kOpOpen);
	else if (op > kOpClose && op < kOpClose + regexp::kGroups)
		slot = 2 * (op - kOpClose) + 1;
	if (slot < 0 || slot >= fSlots) {
		_Fail(kRegExpMemoryCorruption);
		return 0;
	}
	fJobs.push_back({0, false, slot, fPositions[slot]});
	fPositions[slot] = position;
	return _Next(node);
}

// Whether the one-byte operand of a kOpStar or kOpPlus node takes the byte.
bool RegExpMatcher::_RepeatedByteMatches(int32 node, uint8 byte)
{
	const int32 operand = OperandOf(node);
	if (!_IsNode(operand)) {
		_Fail(kRegExpCorruptedPointers);
		return false;
	}
	switch (fProgram[operand]) {
	case kOpAny:
		return true;
	case kOpExactly:
		return OperandOf(operand) < fSize && fProgram[OperandOf(operand)] == byte;
	case kOpAnyOf:
		return _InSet(operand, byte);
	case kOpAnyBut:
		return !_InSet(operand, byte);
	default:
		_Fail(kRegExpInternalError);
		return false;
	}
}

bool RegExpMatcher::_LiteralIsAt(int32 at, ptrdiff_t position)
{
	int32& length = fLiteralLengths[at];
	if (length < 0) {
		length = 0;
		while (at + length < fSize && fProgram[at + length] != 0)
			length++;
	}
	return length <= fLength - position && memcmp(fProgram + at, fString + position, length) == 0;
}

bool RegExpMatcher::_InSet(int32 node, uint8 byte) const
{
	for (int32 at = OperandOf(node); at < fSize && fProgram[at] != 0; at++) {
		if (fProgram[at] == byte)
			return true;
	}
	return false;
}

int32 RegExpMatcher::_Next(int32 node)
{
	const int32 next = NextOf(fProgram, node);
	if (!_IsNode(next)) {
		_Fail(kRegExpCorruptedPointers);
		return 0;
	}
	return next;
}

bool RegExpMatcher::_IsNode(int32 node) const
{
	return node >= 1 && node + kNodeSize <= fSize;
}

bool RegExpMatcher::_Mark(const ThreadList& list, int32 id)
{
	if (fMarks[id] == list.generation)
		return false;
	fMarks[id] = list.generation;
	return true;
}

void RegExpMatcher::_Add(ThreadList& list, int32 node, int32 index)
{
	list.threads.push_back({node, index});
	list.positions.insert(list.positions.end(), fPositions.begin(), fPositions.end());
}

void RegExpMatcher::_Fail(status_t status)
{
	if (fStatus == Y_OK)
		fStatus = status;
}

} // namespace YPrivate
