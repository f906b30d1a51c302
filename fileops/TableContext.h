// fs::TableContext: a file-operation context that answers from a table
// instead of asking a user, for work that runs with nobody to ask (and for
// the engine's tests, which script the answers and read back what was
// asked). The application's own context, which asks the user in the
// question dialog and shows the progress window, is YPrivate::TFSContext.
//
// The table (AnswerTable) outlives the contexts that use it, since a context
// deletes itself when its operation ends: it holds the answers given to each
// interaction and to each failure status, in turn, and the record of every
// question. The answers follow the protocol a dialog follows: an answer is
// given only when the step allows it now (a scripted answer it does not
// allow is recorded as refused, and the operation is cancelled). For what
// the table holds nothing for, the default answer is given where allowed,
// else cancel: by default, skip this entry, which leaves what is there alone
// and goes on with the rest.
#pragma once

#include "fileops/FSContext.h"
#include "fileops/OperationRequests.h"

#include "support/String.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace fs {

class AnswerTable
{
public:
	struct Answer
	{
		int32 command;
		bool keep = false; // "don't ask again" for the rest of the operation
		// For rename answers: the name the user typed.
		const char* newName = nullptr;
	};

	// What was asked, and what the table answered.
	struct Question
	{
		bool isError;
		int32 number;    // the interaction, or the failure's status
		int32 operation; // on top of the stack when asked
		YString stack;   // the whole stack
		YString entry;   // the current entry's name
		std::vector<int32> allowed;
		int32 answer;
		bool refused; // the scripted answer was not allowed at that moment
	};

	AnswerTable();

	// Answers in turn; the last one is given again once the others are used.
	void AnswerInteraction(int32 interaction, std::vector<Answer> answers);
	void AnswerError(status_t status, std::vector<Answer> answers);
	// For questions the table holds nothing for (skip this entry at first).
	void SetDefaultAnswer(int32 command);
	// Called with each question as it is asked, on the asking thread, before
	// the answer is given (a test lifts a fault there, say).
	void SetObserver(std::function<void(const Question&)> observer);

	std::vector<Question> Questions() const;
	// How many times an interaction (or, for errors, a status) was asked.
	int32 CountAsked(int32 interaction) const;
	int32 CountErrors(status_t status) const;
	void Clear();

	// Used by TableContext.
	Answer Next(bool isError, int32 number, int32 operation, const YString& stack,
	            const YString& entry, const std::vector<int32>& allowed);

private:
	mutable std::mutex fLock;
	std::map<int32, std::deque<Answer>> fInteractionAnswers;
	std::map<int32, std::deque<Answer>> fErrorAnswers;
	int32 fDefaultAnswer;
	std::function<void(const Question&)> fObserver;
	std::vector<Question> fQuestions;
};

class TableContext : public FSContext
{
public:
	explicit TableContext(AnswerTable& table);

	// A request the next check point carries out, as the progress window's
	// buttons do: cancel (2), skip operation (3), skip current directory (4)
	// or skip this entry (0). Safe from any thread.
	void Request(int32 command);

	void CheckCancel() override;
	int32 Interaction(int32 interaction) override;
	bool ErrorHandler(status_t status) override;

private:
	AnswerTable::Answer Ask(bool isError, int32 number, const std::vector<int32>& allowed);

	AnswerTable& fTable;
	OperationRequests fRequests;
};

} // namespace fs
