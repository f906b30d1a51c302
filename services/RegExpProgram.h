// The byte program of a compiled RegExp, shared by its compiler and its
// matcher.
//
// The program starts with the magic byte kProgramMagic; then come the nodes.
// A node is its opcode byte, a 16-bit offset to the next node, high byte
// first (0: none; kOpBack counts it backwards), and its operand: a
// null-terminated string for kOpExactly, kOpAnyOf and kOpAnyBut, a node for
// kOpBranch (the alternative), kOpStar and kOpPlus (the one-byte item they
// repeat).
#pragma once

#include "support/SupportDefs.h"

namespace YPrivate {
namespace RegExpProgram {

constexpr uint8 kProgramMagic = 0234;

enum : uint8 {
	kOpEnd = 0,       // the end of the program: a match
	kOpLineStart = 1, // matches at the start of the string
	kOpLineEnd = 2,   // matches at the end of the string
	kOpAny = 3,       // any one byte
	kOpAnyOf = 4,     // any byte of the operand
	kOpAnyBut = 5,    // any byte not in the operand
	kOpBranch = 6,    // one alternative: the operand, else the next branch
	kOpBack = 7,      // a link back (loops)
	kOpExactly = 8,   // the operand literally
	kOpNothing = 9,   // matches the empty string
	kOpStar = 10,     // the one-byte operand zero or more times, greedy
	kOpPlus = 11,     // the one-byte operand one or more times, greedy
	kOpOpen = 20,     // + n: group n starts here (1 to 9)
	kOpClose = 30     // + n: group n ends here
};

constexpr int32 kNodeSize = 3;

inline int32 OperandOf(int32 node)
{
	return node + kNodeSize;
}

// The next node of the node at `node`, or 0 when it has none.
inline int32 NextOf(const uint8* program, int32 node)
{
	int32 offset = (program[node + 1] << 8) | program[node + 2];
	if (offset == 0)
		return 0;
	return program[node] == kOpBack ? node - offset : node + offset;
}

} // namespace RegExpProgram
} // namespace YPrivate
