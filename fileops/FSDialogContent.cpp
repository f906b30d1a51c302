// What the question and error dialog says and offers, built on the waiting
// thread from its context, and the reply that carries the answer back.
#include "fileops/FSDialogWindow.h"

#include "fileops/TFSContext.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace YPrivate {

using fs::FSContext;

namespace {

// The path up to and including its last slash: "/a/b/c" gives "/a/b/". Empty when the entry has no
// path to give.
YString parent_path_of(const fs::EntryRef& ref)
{
	YEntry entry(&ref, false);
	YPath path;
	if (entry.GetPath(&path) != Y_OK)
		return YString();
	YString text(path.Path());
	int32 slash = text.FindLast('/');
	if (slash >= 0)
		text.Truncate(slash + 1);
	return text;
}

} // namespace

// #pragma mark - FSDialogContent

FSDialogContent::FSDialogContent() : preselected(FSContext::kNoAnswer) {}

rgb_color FSDialogContent::StyleColor(Style style)
{
	// The rows follow the order of the Style values, so a new style needs its row at the same
	// position.
	static const rgb_color kColors[kStyleCount] = {
	    {20, 20, 20, 255}, {0, 100, 50, 255}, {0, 0, 0, 255},  {0, 50, 100, 255},
	    {0, 0, 100, 255},  {100, 0, 0, 255},  {0, 80, 0, 255}, {0, 0, 0, 255}};
	return kColors[style];
}

bool FSDialogContent::StyleIsBold(Style style)
{
	return style != kStatic && style != kDefault;
}

// Adds text in a new style. A run begins at the present end of the text and holds until the next
// run's offset. If nothing was added since the last run, that run is replaced, so no two runs
// share an offset. Empty text therefore just sets the style for whatever follows.
void FSDialogContent::Append(Style style, float size, const char* text)
{
	int32 offset = this->text.Length();
	if (!runs.empty() && runs.back().offset == offset)
		runs.back() = Run{offset, style, size};
	else
		runs.push_back(Run{offset, style, size});
	this->text << (text != nullptr ? text : "");
}

void FSDialogContent::AppendPlain(const char* text)
{
	// No run is added, so the text takes the style of the last Append.
	this->text << text;
}

const FSDialogContent::Answer* FSDialogContent::FindAnswer(int32 command) const
{
	for (const Answer& answer : answers) {
		if (answer.command == command)
			return &answer;
	}
	return nullptr;
}

// Only the skip answer has a changing label: it names the operation that would be skipped, in
// parentheses, when the context gives a target of zero or more.
YString FSDialogContent::AnswerLabel(const FSContext& context, int32 command)
{
	if (command == FSContext::kSkipOperation) {
		YString label("Skip operation");
		int32 target = context.SkipOperationTarget();
		if (target >= 0)
			label << " (" << fs::OperationStack::AsString(target) << ")";
		return label;
	}
	return YString(FSContext::AsString(command));
}

namespace {

// The first part of every description: what is being done, to what, and
// where in the operation.
void describe_operation(FSDialogContent& content, TFSContext& context, bool concernsEntry)
{
	auto append = [&content](FSDialogContent::Style style, float size, const char* text) {
		content.Append(style, size, text);
	};
	using S = FSDialogContent;
	const fs::OperationStack& stack = context.Operations();
	// The bottom of the stack is the operation that was started first; -1 stands for an empty
	// stack.
	int32 root = stack.CountItems() > 0 ? stack.ItemAt(0) : -1;
	append(S::kStatic, 1, "While\n");
	append(S::kRootOperation, 1, fs::OperationStack::AsString(root));
	const char* prefix = root >= 0 ? FSContext::sTargetDirPrefixTable[root] : nullptr;
	if (prefix != nullptr) {
		// The parentheses are closed whether or not the folder's path can be read, so the line
		// keeps its form.
		YString where(" (");
		YDirectory target;
		YPath path;
		const node_ref& ref = context.TargetDirectory();
		if (target.SetTo(&ref) == Y_OK) {
			YEntry entry;
			if (target.GetEntry(&entry) == Y_OK && entry.GetPath(&path) == Y_OK)
				where << prefix << " " << path.Path();
		}
		where << ")\n";
		append(S::kDefault, 1, where.String());
	} else {
		// Goes straight into the text, without a run, as a line end needs no style of its own.
		content.text << "\n";
	}
	// A line end at half size makes a gap smaller than an empty line.
	append(S::kDefault, 0.5f, "\n");
	if (!concernsEntry)
		return;

	fs::EntryRef* current = context.CurrentEntry();
	YString kind("The ");
	if (current != nullptr) {
		// The entry itself is looked at, not what a link leads to. An entry of no known kind
		// leaves just "The ".
		YEntry entry(current, false);
		if (entry.IsFile())
			kind << "file ";
		else if (entry.IsSymLink())
			kind << "link ";
		else if (entry.IsDirectory())
			kind << "folder ";
	}
	append(S::kStatic, 1, kind.String());
	append(S::kDefault, 0.9f, "\n");
	append(S::kEntry, 1, current != nullptr && current->name != nullptr ? current->name : "");
	YString from("  (from ");
	if (current != nullptr)
		from << parent_path_of(*current);
	from << ")\n";
	append(S::kDefault, 0.9f, from.String());
	append(S::kDefault, 0.5f, "\n");
	// With a single operation the first lines have already named it. From two on, the top of the
	// stack differs in place from the root, and the whole stack is written after it.
	if (stack.CountItems() >= 2) {
		append(S::kStatic, 1, "Current operation\n");
		append(S::kCurrentOperation, 1, fs::OperationStack::AsString(stack.Top()));
		YString whole(" (");
		whole << stack.AsString() << ")\n";
		append(S::kDefault, 0.9f, whole.String());
		append(S::kDefault, 0.5f, "\n");
	}
	append(S::kDefault, 1, "Information:\n");
}

// " (source is newer and bigger)" for a name clash.
YString compare_with_target(TFSContext& context)
{
	YString text;
	YEntry* existing = context.NameClashTarget();
	fs::EntryRef* current = context.CurrentEntry();
	if (existing == nullptr || current == nullptr)
		return text;
	YEntry source(current, false);
	time_t sourceTime = 0;
	time_t targetTime = 0;
	// Both times must be known before anything is written, so a failure gives an empty text rather
	// than half a clause.
	if (source.InitCheck() != Y_OK || existing->InitCheck() != Y_OK ||
	    source.GetModificationTime(&sourceTime) != Y_OK ||
	    existing->GetModificationTime(&targetTime) != Y_OK)
		return text;
	text << " (source ";
	text << (sourceTime > targetTime   ? "is newer"
	         : sourceTime < targetTime ? "is older"
	                                   : "was modified at the same time as target");
	YFile sourceFile(&source, Y_READ_ONLY);
	YFile targetFile(existing, Y_READ_ONLY);
	off_t sourceSize = 0;
	off_t targetSize = 0;
	// Sizes are compared only between two files that can both be opened. In other cases, such as a
	// folder against a file, the clause ends after the times.
	if (source.IsFile() && existing->IsFile() && sourceFile.InitCheck() == Y_OK &&
	    targetFile.InitCheck() == Y_OK && sourceFile.GetSize(&sourceSize) == Y_OK &&
	    targetFile.GetSize(&targetSize) == Y_OK) {
		text << " and "
		     << (sourceSize > targetSize   ? "bigger"
		         : sourceSize < targetSize ? "smaller"
		                                   : "has the same size");
	}
	text << ")";
	return text;
}

// " (1.5 MB in Trash)" for a question about free space.
YString trash_clause(TFSContext& context)
{
	YString text;
	YDirectory trash;
	// The Trash is looked for on the target's own volume. If it can't be had, the question goes
	// without this clause.
	device_t device = context.TargetVolume().Device();
	if (FSContext::GetSpecialDir(trash, device, Y_TRASH_DIRECTORY, FSContext::sTrashDirList) !=
	    Y_OK)
		return text;
	// A context of its own, that asks nothing and deletes itself.
	TFSContext* counter = new TFSContext();
	// Set before the count starts, since a question from it would come while this one is still
	// being built.
	counter->fQuestionsAllowed = false;
	counter->fProgressWanted = false;
	fs::ProgressInfo info;
	fs::DirEntryIterator entries(trash);
	// The totals are left in info, which is why the counter isn't touched after this call.
	static_cast<FSContext*>(counter)->CalculateItemsAndSize(entries, info);
	if (info.mTotalsDisabled)
		return text;
	text << " (";
	if (info.mTotalSize == 0) {
		text << "Trash is empty)";
	} else {
		char size[64];
		FSContext::GetSizeString(size, float(info.mTotalSize), 0);
		text << size << " in Trash)";
	}
	return text;
}

} // namespace

// Gathers all that the window shows for a question: the description, the answers allowed now, the
// one to preselect and the names for a rename.
FSDialogContent FSDialogContent::ForQuestion(TFSContext& context, int32 interaction)
{
	FSDialogContent content;
	content.isQuestion = true;
	// The number is kept as it was given; only the text and answers fall back to another row when
	// it is out of range.
	content.number = interaction;
	if (interaction < 0 || interaction >= FSContext::kInteractionCount)
		interaction = FSContext::kIrregularFile;
	const FSContext::InteractionRow& row = FSContext::sInteractionsTable[interaction];
	bool concernsEntry = row.concernsEntry != 0;
	describe_operation(content, context, concernsEntry);

	switch (interaction) {
	case FSContext::kFileExists:
	case FSContext::kDirectoryExists:
	case FSContext::kEntryExists:
		content.Append(kInteraction, 1, row.question);
		content.AppendPlain(compare_with_target(context).String());
		break;
	case FSContext::kNoSpaceForFile:
	case FSContext::kNoSpace:
		content.Append(kInteraction, 1, row.question);
		content.AppendPlain(trash_clause(context).String());
		break;
	case FSContext::kConfirmDelete: {
		content.Append(kInteraction, 1, "Are you sure you want to delete ");
		const fs::EntryList& entries = context.Entries();
		// A single entry is asked about by name; several, or one without a name, are called "the
		// selected entries".
		const fs::EntryRef* only = entries.CountItems() == 1 ? &entries.Entries()[0] : nullptr;
		if (only != nullptr && only->name != nullptr) {
			content.Append(kDefaultBold, 1.1f, only->name);
			// Adds no text, but ends the bold name's run so that the rest of the sentence is in
			// the question's style again.
			content.Append(kInteraction, 1.1f, "");
		} else {
			content.AppendPlain("the selected entries");
		}
		content.AppendPlain("? This operation cannot be reverted!");
		break;
	}
	default:
		content.Append(kInteraction, 1, row.question);
		break;
	}

	// The answers the operation allows now, in the row's order; retry is a
	// button of its own and cancel is Stop.
	for (int32 command : context.AllowedAnswers(interaction)) {
		if (command == FSContext::kRetryOperation) {
			content.retryAllowed = true;
			continue;
		}
		if (command == FSContext::kCancel)
			continue;
		// Extended answers are the ones the list hides until it is expanded.
		content.answers.push_back(Answer{command, AnswerLabel(context, command),
		                                 FSContext::IsExtendedCommand(interaction, command)});
	}
	// When retry and cancel were the only answers allowed, the list is empty and its box isn't
	// shown.
	content.showAnswers = !content.answers.empty();
	content.showDontAsk = concernsEntry;
	// The last answer given to this kind of question is preselected only if it is among those
	// offered this time.
	int32 last = FSContext::LastSelectedInteractionAnswer(interaction);
	if (content.FindAnswer(last) != nullptr)
		content.preselected = last;
	if (context.NameClashName() != nullptr)
		content.nameBeingCreated = context.NameClashName();
	if (context.NameClashProposedName() != nullptr) {
		// The proposed name starts as the name being created.
		if (context.NameClashName() != nullptr) {
			// strncpy writes no terminator when the name fills the space, so the last byte is set
			// by hand below. The copy goes into the context's own buffer.
			strncpy(context.NameClashProposedName(), context.NameClashName(),
			        Y_FILE_NAME_LENGTH - 1);
			context.NameClashProposedName()[Y_FILE_NAME_LENGTH - 1] = '\0';
		}
		content.proposedName = context.NameClashProposedName();
	}
	return content;
}

// Errors are described with their entry and the status text. None of their answers is marked
// extended, so the list has nothing to expand.
FSDialogContent FSDialogContent::ForError(TFSContext& context, status_t status)
{
	FSDialogContent content;
	content.isQuestion = false;
	content.number = status;
	describe_operation(content, context, true);
	content.Append(kError, 1.2f, status_string(status));
	for (int32 command : context.AllowedErrorAnswers()) {
		if (command == FSContext::kRetryOperation) {
			content.retryAllowed = true;
			continue;
		}
		if (command == FSContext::kCancel)
			continue;
		content.answers.push_back(Answer{command, AnswerLabel(context, command), false});
	}
	// An error always shows its box, empty or not.
	content.showAnswers = true;
	return content;
}

// #pragma mark - FSDialogReply

void FSDialogReply::Answer(int32 command, bool dontAsk, const char* newName)
{
	// The first answer or cancel wins: the context is cleared under the lock, and later calls find
	// nothing to do. The context is called with the lock held, so it must not call back into this
	// reply, as the mutex isn't recursive.
	std::lock_guard<std::mutex> hold(fLock);
	if (fContext == nullptr)
		return;
	fContext->_DialogAnswered(command, dontAsk, newName);
	fContext = nullptr;
}

// Does nothing after an answer, so the window can call it on every way out.
void FSDialogReply::Cancel()
{
	std::lock_guard<std::mutex> hold(fLock);
	if (fContext == nullptr)
		return;
	fContext->_DialogCancelled();
	fContext = nullptr;
}

// Waits for a call that is under way. Once it returns, the reply doesn't reach the context any
// more, so the context can go while the window is still open.
void FSDialogReply::Detach()
{
	std::lock_guard<std::mutex> hold(fLock);
	fContext = nullptr;
}

bool FSDialogReply::IsAttached() const
{
	// True only for the moment of asking; another thread may answer right after.
	std::lock_guard<std::mutex> hold(fLock);
	return fContext != nullptr;
}

} // namespace YPrivate
