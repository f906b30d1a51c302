// FSDialogWindow: the question and error dialog of a file operation. When an
// operation's thread needs a decision it describes the situation (an
// FSDialogContent, built on that thread from its context), opens the dialog
// and waits; the window offers the answers the operation allows now as radio
// buttons (the common ones first, the rarer ones behind "More..."), lets the
// user keep the answer for the session and type a new name, and hands the
// answer back through an FSDialogReply.
//
// The window never touches the context or the waiting thread's frame: it
// holds its own copy of everything it shows, and the answer goes through the
// reply, which the thread detaches from before it goes on without one (when
// the operation is cancelled from elsewhere). Whatever ends the window (an
// answer, Stop, its close box, the program quitting) answers the reply, so a
// waiting thread is never left waiting.
#pragma once

#include "fileops/FSContext.h"

#include "interface/Font.h"
#include "interface/GraphicsDefs.h"
#include "interface/Point.h"
#include "interface/Window.h"
#include "support/String.h"

#include <memory>
#include <mutex>
#include <vector>

namespace YPrivate {

class TFSContext;
class FSDialogMainView;

// Everything the dialog shows: its type, its styled description and the
// answers it offers, with their labels.
struct FSDialogContent
{
	enum Style {
		kStatic,
		kRootOperation,
		kDefault,
		kEntry,
		kCurrentOperation,
		kError,
		kInteraction,
		kDefaultBold,
		kStyleCount
	};
	struct Run
	{
		int32 offset;
		Style style;
		float sizeFactor;
	};
	struct Answer
	{
		int32 command;
		YString label;
		bool extended; // behind "More..." until the list is expanded
	};

	bool isQuestion = true;
	int32 number = 0; // the interaction, or the failure's status
	YString text;
	std::vector<Run> runs;
	std::vector<Answer> answers;
	// Whether the answer list shows (questions without answers have none).
	bool showAnswers = true;
	bool showDontAsk = true;
	bool retryAllowed = false;
	// The answer to choose at first (the one given last time), or none.
	int32 preselected;
	// The names a rename answer starts from: the name being created (24)
	// and the proposed name (25).
	YString nameBeingCreated;
	YString proposedName;

	FSDialogContent();

	// For an interaction, or a failure, of the context's operation now.
	static FSDialogContent ForQuestion(TFSContext& context, int32 interaction);
	static FSDialogContent ForError(TFSContext& context, status_t status);

	const Answer* FindAnswer(int32 command) const;
	// The label of a command in this dialog.
	static YString AnswerLabel(const fs::FSContext& context, int32 command);
	// The text styles: font face and colour.
	static rgb_color StyleColor(Style style);
	static bool StyleIsBold(Style style);

	// A new run of text in a style, or text that goes on in the last one.
	void Append(Style style, float size, const char* text);
	void AppendPlain(const char* text);
};

// The one way an answer goes from the dialog to the waiting thread. The
// thread detaches from it before it gives up waiting; after that nothing the
// dialog does reaches the context.
class FSDialogReply
{
public:
	explicit FSDialogReply(TFSContext* context) : fContext(context) {}

	// Each is delivered at most once; later calls do nothing.
	void Answer(int32 command, bool dontAsk, const char* newName);
	// The user stopped the operation.
	void Cancel();
	void Detach();
	bool IsAttached() const;

private:
	mutable std::mutex fLock;
	TFSContext* fContext;
};

class FSDialogWindow : public YWindow
{
public:
	// Message codes of the window.
	enum {
		kContinue = 0x76E0FFA,
		kStop = 0x76E0FFB,
		kRetry = 0x76E0FFC,
		kDontAskChanged = 0x76E0FFE, // "source": the check box
		kAnswerChosen = 0x76E0FFF,   // "command" int32
		kToggleDontAsk = 0x76E1000,
		kNameChanged = 0x76E1001 // "source": the new-name field
	};

	// The window is made hidden; Go shows it.
	FSDialogWindow(const FSDialogContent& content, std::shared_ptr<FSDialogReply> reply);
	~FSDialogWindow() override;

	void Go();
	void MessageReceived(YMessage* message) override;
	bool QuitRequested() override;

	// The answer chosen so far (kNoAnswer: none), and whether Continue
	// takes it; under the window's lock.
	int32 ChosenAnswer() const { return fAnswer; }
	bool CanContinue() const;
	// Chooses an answer as a click on it would; false when it is not
	// offered.
	bool SelectAnswer(int32 command);
	void SetExpanded(bool expanded);
	bool IsExpanded() const;
	const FSDialogContent& Content() const { return fContent; }

	// Where the next dialog opens, and whether its list opens expanded: as
	// the last dialog was left.
	static YPoint sWindowLeftTop;
	static bool sDefaultExpandedState;

	// The new-name text, when a rename answer is chosen; checked as one
	// entry name.
	static bool IsValidName(const char* name);

private:
	void _Cancel();
	void _Pack(bool full);

	FSDialogContent fContent;
	std::shared_ptr<FSDialogReply> fReply;
	int32 fAnswer;
	bool fDontAsk;
	YString fNewName;
	FSDialogMainView* fMainView;
};

} // namespace YPrivate
