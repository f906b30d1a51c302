// RegExp: compiling an expression into its byte program.
//
// A recursive-descent parser runs twice over the expression: first without a
// program, counting the bytes it would emit, then emitting them into a block
// of that size. Each level reports flags: whether what it parsed never
// matches the empty string, whether it is one byte wide (so that a repeat of
// it can be a kOpStar or kOpPlus node), and whether it may start with a
// repeat. Recursion is bounded: only a group nests, and there are at most 9.
#include "services/RegExp.h"

#include "services/RegExpMatcher.h"
#include "services/RegExpProgram.h"

#include "support/String.h"

#include <cstring>
#include <new>

namespace YPrivate {

using namespace RegExpProgram;

namespace {

enum {
	kHasWidth = 0x01,        // never matches the empty string
	kSimple = 0x02,          // one byte wide
	kStartsWithRepeat = 0x04 // may start with a repeated item
};

const char kSpecialCharacters[] = "^$.[()|?+*\\";

bool IsRepeat(char c)
{
	return c == '*' || c == '+' || c == '?';
}

// One pass of the parser. Nodes are offsets into the program; -1 reports a
// syntax error, whose status Status() gives.
class Compiler
{
public:
	// Without a program the pass only counts; with one it emits into
	// `capacity` bytes.
	Compiler(const char* expression, uint8* program, int64 capacity)
	    : fInput(expression), fProgram(program), fCapacity(capacity)
	{
	}

	// Parses the whole expression; its flags, or -1.
	int32 Run()
	{
		_Byte(kProgramMagic);
		int32 flags;
		return _Group(false, flags) < 0 ? -1 : flags;
	}

	status_t Status() const { return fStatus; }
	int64 Size() const { return fSize; }
	int32 GroupCount() const { return fNextGroup - 1; }

private:
	int32 _Fail(status_t status)
	{
		if (fStatus == Y_OK)
			fStatus = status;
		return -1;
	}

	bool _Emitting() const { return fProgram != nullptr && fStatus == Y_OK; }

	// The emitting pass makes the sizes the counting pass found; a byte past
	// them would be a fault of this parser, so it is refused, not written.
	bool _Room(int64 bytes)
	{
		if (fProgram != nullptr && fSize + bytes > fCapacity) {
			_Fail(kRegExpInternalError);
			return false;
		}
		return true;
	}

	void _Byte(uint8 byte)
	{
		if (!_Room(1))
			return;
		if (_Emitting())
			fProgram[fSize] = byte;
		fSize++;
	}

	int32 _Node(uint8 op)
	{
		int32 node = static_cast<int32>(fSize);
		if (!_Room(kNodeSize))
			return node;
		if (_Emitting()) {
			fProgram[node] = op;
			fProgram[node + 1] = 0;
			fProgram[node + 2] = 0;
		}
		fSize += kNodeSize;
		return node;
	}

	// Puts a node in front of the operand that starts at `operand` (which
	// runs to the end of what is emitted so far).
	void _Insert(uint8 op, int32 operand)
	{
		if (!_Room(kNodeSize))
			return;
		if (_Emitting()) {
			memmove(fProgram + operand + kNodeSize, fProgram + operand,
			        static_cast<size_t>(fSize - operand));
			fProgram[operand] = op;
			fProgram[operand + 1] = 0;
			fProgram[operand + 2] = 0;
		}
		fSize += kNodeSize;
	}

	// Links the last node of the chain that starts at `node` to `target`.
	void _Tail(int32 node, int32 target)
	{
		if (!_Emitting())
			return;
		// A chain visits each node once; more steps than nodes is a loop.
		for (int64 steps = 0;; steps++) {
			int32 next = NextOf(fProgram, node);
			if (next == 0)
				break;
			if (steps > fSize) {
				_Fail(kRegExpInternalError);
				return;
			}
			node = next;
		}
		int32 offset = fProgram[node] == kOpBack ? node - target : target - node;
		fProgram[node + 1] = static_cast<uint8>((offset >> 8) & 0xFF);
		fProgram[node + 2] = static_cast<uint8>(offset & 0xFF);
	}

	// _Tail on the operand of a branch; nothing for other nodes.
	void _OperandTail(int32 node, int32 target)
	{
		if (!_Emitting() || fProgram[node] != kOpBranch)
			return;
		_Tail(OperandOf(node), target);
	}

	// The whole expression, or a group in parentheses: branches separated
	// by "|", each linked to one closing node.
	int32 _Group(bool parenthesised, int32& flags)
	{
		flags = kHasWidth;
		int32 group = 0;
		int32 first = -1;
		if (parenthesised) {
			if (fNextGroup >= regexp::kGroups)
				return _Fail(kRegExpTooManyParenthesis);
			group = fNextGroup++;
			first = _Node(static_cast<uint8>(kOpOpen + group));
		}

		int32 branchFlags;
		int32 branch = _Branch(branchFlags);
		if (branch < 0)
			return -1;
		if (first >= 0)
			_Tail(first, branch);
		else
			first = branch;
		int32 lastBranch = branch;
		if (!(branchFlags & kHasWidth))
			flags &= ~kHasWidth;
		flags |= branchFlags & kStartsWithRepeat;
		while (*fInput == '|') {
			fInput++;
			branch = _Branch(branchFlags);
			if (branch < 0)
				return -1;
			_Tail(lastBranch, branch);
			lastBranch = branch;
			if (!(branchFlags & kHasWidth))
				flags &= ~kHasWidth;
			flags |= branchFlags & kStartsWithRepeat;
		}

		int32 ender = _Node(static_cast<uint8>(parenthesised ? kOpClose + group : kOpEnd));
		_Tail(lastBranch, ender);
		if (_Emitting()) {
			for (int32 node = first; node != 0; node = NextOf(fProgram, node)) {
				if (node == ender)
					break;
				_OperandTail(node, ender);
			}
		}

		if (parenthesised) {
			if (*fInput != ')')
				return _Fail(kRegExpUnmatchedParenthesis);
			fInput++;
		} else if (*fInput != '\0') {
			return _Fail(*fInput == ')' ? kRegExpUnmatchedParenthesis : kRegExpJunkOnEnd);
		}
		return first;
	}

	// A kOpBranch node and the pieces up to "|", ")" or the end.
	int32 _Branch(int32& flags)
	{
		flags = 0;
		int32 branch = _Node(kOpBranch);
		int32 chain = -1;
		while (*fInput != '\0' && *fInput != '|' && *fInput != ')') {
			int32 pieceFlags;
			int32 latest = _Piece(pieceFlags);
			if (latest < 0)
				return -1;
			flags |= pieceFlags & kHasWidth;
			if (chain < 0)
				flags |= pieceFlags & kStartsWithRepeat;
			else
				_Tail(chain, latest);
			chain = latest;
		}
		if (chain < 0)
			_Node(kOpNothing);
		return branch;
	}

	// An atom, maybe followed by "*", "+" or "?".
	int32 _Piece(int32& flags)
	{
		int32 atomFlags;
		int32 atom = _Atom(atomFlags);
		if (atom < 0)
			return -1;
		char op = *fInput;
		if (!IsRepeat(op)) {
			flags = atomFlags;
			return atom;
		}
		if (!(atomFlags & kHasWidth) && op != '?')
			return _Fail(kRegExpOperandMayBeEmpty);
		flags = op == '+' ? kHasWidth : kStartsWithRepeat;

		if (op == '*' && (atomFlags & kSimple)) {
			_Insert(kOpStar, atom);
		} else if (op == '*') {
			// x* as a branch of x looping back, or nothing.
			_Insert(kOpBranch, atom);
			_OperandTail(atom, _Node(kOpBack));
			_OperandTail(atom, atom);
			_Tail(atom, _Node(kOpBranch));
			_Tail(atom, _Node(kOpNothing));
		} else if (op == '+' && (atomFlags & kSimple)) {
			_Insert(kOpPlus, atom);
		} else if (op == '+') {
			// x+ as x, then a branch looping back to it, or nothing.
			int32 loop = _Node(kOpBranch);
			_Tail(atom, loop);
			_Tail(_Node(kOpBack), atom);
			_Tail(loop, _Node(kOpBranch));
			_Tail(atom, _Node(kOpNothing));
		} else {
			// x? as x, or nothing.
			_Insert(kOpBranch, atom);
			_Tail(atom, _Node(kOpBranch));
			int32 nothing = _Node(kOpNothing);
			_Tail(atom, nothing);
			_OperandTail(atom, nothing);
		}
		fInput++;
		if (IsRepeat(*fInput))
			return _Fail(kRegExpNestedRepeat);
		return atom;
	}

	int32 _Atom(int32& flags)
	{
		flags = 0;
		char c = *fInput;
		if (c != '\0')
			fInput++;
		switch (c) {
		case '^':
			return _Node(kOpLineStart);
		case '$':
			return _Node(kOpLineEnd);
		case '.':
			flags |= kHasWidth | kSimple;
			return _Node(kOpAny);
		case '[':
			return _Set(flags);
		case '(': {
			int32 groupFlags;
			int32 group = _Group(true, groupFlags);
			if (group < 0)
				return -1;
			flags |= groupFlags & (kHasWidth | kStartsWithRepeat);
			return group;
		}
		case '\0':
		case '|':
		case ')':
			// The branch stops before these.
			return _Fail(kRegExpInternalError);
		case '?':
		case '+':
		case '*':
			return _Fail(kRegExpRepeatFollowsNothing);
		case '\\': {
			if (*fInput == '\0')
				return _Fail(kRegExpTrailingBackslash);
			int32 node = _Node(kOpExactly);
			_Byte(static_cast<uint8>(*fInput++));
			_Byte(0);
			flags |= kHasWidth | kSimple;
			return node;
		}
		default:
			return _Run(flags);
		}
	}

	// "[" read: the bytes of the set, then "]".
	int32 _Set(int32& flags)
	{
		int32 node;
		if (*fInput == '^') {
			node = _Node(kOpAnyBut);
			fInput++;
		} else {
			node = _Node(kOpAnyOf);
		}
		if (*fInput == ']' || *fInput == '-')
			_Byte(static_cast<uint8>(*fInput++));
		while (*fInput != '\0' && *fInput != ']') {
			if (*fInput != '-') {
				_Byte(static_cast<uint8>(*fInput++));
				continue;
			}
			fInput++;
			if (*fInput == ']' || *fInput == '\0') {
				_Byte('-');
				continue;
			}
			// A range from the byte before the "-" (always inside the set: a
			// "-" at its start is a literal), which is in the set already.
			int low = static_cast<uint8>(fInput[-2]) + 1;
			int high = static_cast<uint8>(*fInput);
			if (low > high + 1)
				return _Fail(kRegExpInvalidBracketRange);
			for (; low <= high; low++)
				_Byte(static_cast<uint8>(low));
			fInput++;
		}
		_Byte(0);
		if (*fInput != ']')
			return _Fail(kRegExpUnmatchedBrackets);
		fInput++;
		flags |= kHasWidth | kSimple;
		return node;
	}

	// The longest run of ordinary characters, as one kOpExactly; when a
	// repeat follows, its last character is left to be the repeated atom.
	int32 _Run(int32& flags)
	{
		fInput--;
		size_t length = strcspn(fInput, kSpecialCharacters);
		if (length == 0)
			return _Fail(kRegExpInternalError);
		if (length > 1 && IsRepeat(fInput[length]))
			length--;
		flags |= kHasWidth;
		if (length == 1)
			flags |= kSimple;
		int32 node = _Node(kOpExactly);
		for (; length > 0; length--)
			_Byte(static_cast<uint8>(*fInput++));
		_Byte(0);
		return node;
	}

	const char* fInput;
	uint8* fProgram;
	int64 fCapacity;
	int64 fSize = 0;
	int32 fNextGroup = 1;
	status_t fStatus = Y_OK;
};

// The fields that spare most tries, set when the program has a single
// top-level alternative: the first byte of a leading literal, the anchor of
// a leading "^", and, when the expression may start with a repeat, the
// longest literal on the top-level path (the last of equally long ones).
void SetOptimisations(regexp* program, bool mayStartWithRepeat)
{
	const uint8* bytes = program->Program();
	const int32 firstBranch = 1;
	if (bytes[NextOf(bytes, firstBranch)] != kOpEnd)
		return;
	int32 node = OperandOf(firstBranch);
	if (bytes[node] == kOpExactly)
		program->fFirstCharacter = static_cast<char>(bytes[OperandOf(node)]);
	else if (bytes[node] == kOpLineStart)
		program->fAnchored = 1;
	if (!mayStartWithRepeat)
		return;
	const char* longest = nullptr;
	size_t longestLength = 0;
	for (; node != 0; node = NextOf(bytes, node)) {
		if (bytes[node] != kOpExactly)
			continue;
		const char* literal = reinterpret_cast<const char*>(bytes + OperandOf(node));
		size_t length = strlen(literal);
		if (length >= longestLength) {
			longest = literal;
			longestLength = length;
		}
	}
	program->fMustContain = longest;
	program->fMustContainLength = static_cast<int32>(longestLength);
}

} // namespace

RegExp::RegExp() : fStatus(Y_OK), fProgram(nullptr) {}

RegExp::RegExp(const char* expression) : RegExp()
{
	SetTo(expression);
}

RegExp::RegExp(const YString& expression) : RegExp()
{
	SetTo(expression);
}

RegExp::~RegExp()
{
	_FreeProgram();
}

void RegExp::_FreeProgram()
{
	if (fProgram == nullptr)
		return;
	fProgram->~regexp();
	::operator delete(fProgram);
	fProgram = nullptr;
}

status_t RegExp::SetTo(const YString& expression)
{
	return SetTo(expression.String());
}

status_t RegExp::SetTo(const char* expression)
{
	fStatus = Y_OK;
	_FreeProgram();
	if (expression == nullptr)
		return fStatus = Y_BAD_VALUE;

	Compiler sizing(expression, nullptr, 0);
	int32 flags = sizing.Run();
	if (flags < 0)
		return fStatus = sizing.Status();
	if (sizing.Size() > kMaxProgramSize)
		return fStatus = kRegExpTooLong;

	const int32 size = static_cast<int32>(sizing.Size());
	void* block = ::operator new(sizeof(regexp) + size, std::nothrow);
	if (block == nullptr)
		return fStatus = Y_NO_MEMORY;
	regexp* program = new (block) regexp{};
	program->fProgramSize = size;
	program->fGroupCount = sizing.GroupCount();
	Compiler emitting(expression, program->Program(), size);
	if (emitting.Run() < 0 || emitting.Size() != size) {
		program->~regexp();
		::operator delete(block);
		return fStatus = kRegExpInternalError;
	}
	SetOptimisations(program, (flags & kStartsWithRepeat) != 0);
	fProgram = program;
	return fStatus;
}

bool RegExp::Matches(const YString& string)
{
	return Matches(string.String());
}

bool RegExp::Matches(const char* string)
{
	if (fProgram == nullptr) {
		// A compilation's error stays for ErrorString.
		if (fStatus == Y_OK)
			fStatus = Y_BAD_VALUE;
		return false;
	}
	if (string == nullptr) {
		fStatus = Y_BAD_VALUE;
		return false;
	}
	if (fMatcher == nullptr) {
		fMatcher.reset(new (std::nothrow) RegExpMatcher);
		if (fMatcher == nullptr) {
			fStatus = Y_NO_MEMORY;
			return false;
		}
	}
	status_t status = Y_OK;
	bool matched = fMatcher->Run(fProgram, string, status);
	if (status != Y_OK)
		fStatus = status;
	return matched;
}

const char* RegExp::ErrorString() const
{
	static const char* const kTexts[] = {"Unmatched parenthesis.",
	                                     "Expression too long.",
	                                     "Too many parenthesis.",
	                                     "Junk on end.",
	                                     "*+? operand may be empty.",
	                                     "Nested *?+.",
	                                     "Invalid bracket range.",
	                                     "Unmatched brackets.",
	                                     "Internal error.",
	                                     "?+* follows nothing.",
	                                     "Trailing \\.",
	                                     "Corrupted expression.",
	                                     "Memory corruption.",
	                                     "Corrupted pointers.",
	                                     "Corrupted opcode."};
	constexpr int32 kCount = sizeof(kTexts) / sizeof(kTexts[0]);
	if (fStatus >= kRegExpUnmatchedParenthesis && fStatus < kRegExpUnmatchedParenthesis + kCount)
		return kTexts[fStatus - kRegExpUnmatchedParenthesis];
	return status_string(fStatus);
}

} // namespace YPrivate
