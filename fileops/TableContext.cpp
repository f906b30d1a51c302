/*
 * Settles the questions and failures of a file operation from scripted lists. The context turns a
 * hook call into a lookup, handing over what the step allows; the table picks the answer, records
 * the question and tells the observer. The command then reaches the engine in one of two ways:
 * cancel and the skips are thrown as an int32, the others come back as the hook's return value. A
 * pending cancel is taken at the start of each hook, so it wins over a kept or scripted answer.
 */
#include "fileops/TableContext.h"

#include <algorithm>
#include <cstring>

namespace fs {

// #pragma mark - AnswerTable

AnswerTable::AnswerTable() : fDefaultAnswer(FSContext::kSkipEntry) {}

// Replaces whatever was still queued for this interaction. An empty vector leaves an empty queue,
// which Next treats like no entry at all, so the default answer applies.
void AnswerTable::AnswerInteraction(int32 interaction, std::vector<Answer> answers)
{
	std::lock_guard<std::mutex> lock(fLock);
	fInteractionAnswers[interaction].assign(answers.begin(), answers.end());
}

void AnswerTable::AnswerError(status_t status, std::vector<Answer> answers)
{
	std::lock_guard<std::mutex> lock(fLock);
	fErrorAnswers[status].assign(answers.begin(), answers.end());
}

void AnswerTable::SetDefaultAnswer(int32 command)
{
	std::lock_guard<std::mutex> lock(fLock);
	fDefaultAnswer = command;
}

void AnswerTable::SetObserver(std::function<void(const Question&)> observer)
{
	std::lock_guard<std::mutex> lock(fLock);
	fObserver = std::move(observer);
}

std::vector<AnswerTable::Question> AnswerTable::Questions() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fQuestions;
}

int32 AnswerTable::CountAsked(int32 interaction) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return static_cast<int32>(
	    std::count_if(fQuestions.begin(), fQuestions.end(), [interaction](const Question& q) {
		    return !q.isError && q.number == interaction;
	    }));
}

int32 AnswerTable::CountErrors(status_t status) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return static_cast<int32>(
	    std::count_if(fQuestions.begin(), fQuestions.end(),
	                  [status](const Question& q) { return q.isError && q.number == status; }));
}

// Forgets the script and the record, but leaves the observer installed.
void AnswerTable::Clear()
{
	std::lock_guard<std::mutex> lock(fLock);
	fInteractionAnswers.clear();
	fErrorAnswers.clear();
	fQuestions.clear();
	fDefaultAnswer = FSContext::kSkipEntry;
}

AnswerTable::Answer AnswerTable::Next(bool isError, int32 number, int32 operation,
                                      const YString& stack, const YString& entry,
                                      const std::vector<int32>& allowed)
{
	std::function<void(const Question&)> observer;
	Question question{isError, number, operation, stack, entry, allowed, 0, false};
	Answer answer{fDefaultAnswer};
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto isAllowed = [&allowed](int32 command) {
			return std::find(allowed.begin(), allowed.end(), command) != allowed.end();
		};
		// Statuses and interactions are both plain int32 numbers, so separate maps keep a failure
		// from using up an interaction's answers.
		auto& answers = isError ? fErrorAnswers : fInteractionAnswers;
		auto found = answers.find(number);
		if (found != answers.end() && !found->second.empty()) {
			answer = found->second.front();
			// The last answer stays in the queue. With {retry, skip} the first question gets
			// retry, and the second and all later ones get skip.
			if (found->second.size() > 1)
				found->second.pop_front();
			// A refused answer has already left the queue if others follow it, so the next
			// question moves on to the next one.
			if (!isAllowed(answer.command)) {
				question.refused = true;
				answer = Answer{FSContext::kCancel};
			}
		} else {
			answer = Answer{isAllowed(fDefaultAnswer) ? fDefaultAnswer : FSContext::kCancel};
		}
		question.answer = answer.command;
		fQuestions.push_back(question);
		// The observer is copied under the lock but called after it is released: the mutex is not
		// recursive, so an observer that calls back into the table would otherwise deadlock. The
		// question is already in the record by then.
		observer = fObserver;
	}
	if (observer)
		observer(question);
	return answer;
}

// #pragma mark - TableContext

TableContext::TableContext(AnswerTable& table) : fTable(table) {}

void TableContext::Request(int32 command)
{
	fRequests.Request(command);
}

void TableContext::CheckCancel()
{
	// Cancel is tested ahead of the skips, so with both pending the operation ends instead of
	// going on past an entry.
	if (fRequests.TakeCancel())
		throw static_cast<int32>(kCancel);
	fRequests.ThrowSkip(*this);
}

AnswerTable::Answer TableContext::Ask(bool isError, int32 number, const std::vector<int32>& allowed)
{
	YString entry;
	// Between entries there may be no current one; the question then records an empty name.
	if (CurrentEntry() != nullptr && CurrentEntry()->name != nullptr)
		entry = CurrentEntry()->name;
	return fTable.Next(isError, number, Operations().Top(), Operations().AsString(), entry,
	                   allowed);
}

int32 TableContext::Interaction(int32 interaction)
{
	if (fRequests.TakeCancel())
		throw static_cast<int32>(kCancel);
	// A kept answer returns here without reaching the table, so it adds nothing to the record or
	// to CountAsked.
	int32 kept = DefaultInteractionAnswer(interaction);
	if (kept != kNoAnswer)
		return kept;

	AnswerTable::Answer answer = Ask(false, interaction, AllowedAnswers(interaction));
	if (answer.newName != nullptr) {
		// A typed name goes back through the engine's own name buffers, which differ by the side
		// being renamed. With any other command the name is dropped.
		char* buffer = answer.command == kRenameSource   ? NameClashName()
		               : answer.command == kRenameTarget ? NameClashProposedName()
		                                                 : nullptr;
		if (buffer != nullptr) {
			// strncpy writes no terminator when the name fills the space, hence the explicit one;
			// longer names are cut to Y_FILE_NAME_LENGTH - 1 bytes.
			strncpy(buffer, answer.newName, Y_FILE_NAME_LENGTH - 1);
			buffer[Y_FILE_NAME_LENGTH - 1] = '\0';
		}
	}
	// Retries and renames are never kept, since they settle just this one case: a kept retry would
	// be repeated without a question for as long as the step fails.
	if (answer.keep && answer.command != kRetryEntry && answer.command != kRetryOperation &&
	    answer.command != kRenameSource && answer.command != kRenameTarget)
		SetInteractionAnswer(interaction, answer.command);
	SetLastSelectedInteractionAnswer(interaction, answer.command);
	// The commands up to kSkipDirectory (4) unwind the engine, such as skip entry (0), cancel (2)
	// and skip operation (3). Higher ones are returned for the step to act on.
	if (answer.command <= kSkipDirectory)
		throw answer.command;
	return answer.command;
}

bool TableContext::ErrorHandler(status_t status)
{
	if (fRequests.TakeCancel())
		throw static_cast<int32>(kCancel);
	int32 kept = DefaultErrorAnswer(status);
	if (kept == kRetryOperation)
		return true;
	if (kept == kIgnore)
		return false;
	// A vanished attribute is passed over without a question.
	if (Operations().Top() == kReadingAttribute && status == Y_ENTRY_NOT_FOUND)
		throw static_cast<int32>(kSkipOperation);

	AnswerTable::Answer answer = Ask(true, status, AllowedErrorAnswers());
	if (answer.keep && answer.command != kRetryEntry && answer.command != kRetryOperation &&
	    answer.command != kRenameSource && answer.command != kRenameTarget)
		SetDefaultErrorAnswer(answer.command, status);
	if (answer.command <= kSkipDirectory)
		throw answer.command;
	// True asks the engine to try again, false to go on despite the failure; the skips and cancel
	// were thrown above.
	return answer.command != kIgnore;
}

} // namespace fs
