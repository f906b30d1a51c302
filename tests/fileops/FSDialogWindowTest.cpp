// The question and error dialog: what it says and offers for each question a
// real copy asks (the description built from the operation's state, the
// answers its step allows, common and rare), and how its window takes an
// answer: the check box, the new-name field and the list's expansion.
#include "FileOpsTestSupport.h"

#include "fileops/FSDialogWindow.h"
#include "fileops/TFSContext.h"

#include "interface/CheckBox.h"
#include "interface/TextControl.h"
#include "interface/WindowTestSupport.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace fileops_test;
using namespace YPrivate;
using fs::FSContext;

namespace {

// A context that, instead of opening the dialog, keeps what the dialog
// would show for the first question it is asked (and for a failure at the
// same point), then skips the entry.
class DescribingContext : public TFSContext
{
public:
	DescribingContext(const entry_ref& ref, FSDialogContent& question, FSDialogContent& error)
	    : TFSContext(ref), fQuestion(question), fError(error)
	{
		fProgressWanted = false;
	}

	int32 Interaction(int32 interaction) override
	{
		if (!fAsked) {
			fAsked = true;
			fQuestion = FSDialogContent::ForQuestion(*this, interaction);
			fError = FSDialogContent::ForError(*this, Y_PERMISSION_DENIED);
		}
		throw static_cast<int32>(kSkipEntry);
	}

private:
	FSDialogContent& fQuestion;
	FSDialogContent& fError;
	bool fAsked = false;
};

std::vector<int32> Commands(const FSDialogContent& content, bool extended)
{
	std::vector<int32> commands;
	for (const FSDialogContent::Answer& answer : content.answers) {
		if (answer.extended == extended)
			commands.push_back(answer.command);
	}
	return commands;
}

bool Offers(const FSDialogContent& content, int32 command)
{
	return content.FindAnswer(command) != nullptr;
}

} // namespace

TEST(FSDialogContent, EachQuestionOfACopySaysWhatHappensAndOffersWhatTheStepAllows)
{
	const std::string root = fresh_folder(test_home::Root() + "/dialog");
	const std::string source = fresh_folder(root + "/source");
	const std::string target = fresh_folder(root + "/target");
	const time_t now = time(nullptr);

	struct Case
	{
		const char* name;
		// Makes the source and what is in the way; the entry to copy and the
		// folder to copy into.
		std::function<std::pair<std::string, std::string>()> setUp;
		int32 interaction;
		const char* question; // in the text
		bool atEnd;           // and its end
		std::vector<int32> plain;
		std::vector<int32> mustOffer;
		std::vector<int32> mustNotOffer;
		std::vector<int32> errorAnswers;
	};
	auto file = [&](const std::string& path, const std::string& contents, time_t when) {
		write_file(path, contents);
		set_times(path, timespec{when, 0}, timespec{when, 0});
	};
	const Case cases[] = {
	    {"newer and bigger onto a file",
	     [&] {
		     file(source + "/a", "0123456789", now);
		     file(target + "/a", "01234", now - 100);
		     return std::make_pair(source + "/a", target);
	     },
	     FSContext::kFileExists,
	     "A file with that name already exists in the destination folder! (source is newer and "
	     "bigger)",
	     true,
	     {13, 14, 0},
	     {20, 24, 25, 21, 18, 19, 1},
	     {3, 4, 15, 17},
	     {0, 1}},
	    {"older and smaller onto a file",
	     [&] {
		     file(source + "/a", "01", now - 100);
		     file(target + "/a", "01234", now);
		     return std::make_pair(source + "/a", target);
	     },
	     FSContext::kFileExists,
	     "(source is older and smaller)",
	     true,
	     {13, 14, 0},
	     {18},
	     {19},
	     {0, 1}},
	    {"the same onto a file",
	     [&] {
		     file(source + "/a", "01234", now);
		     file(target + "/a", "56789", now);
		     return std::make_pair(source + "/a", target);
	     },
	     FSContext::kFileExists,
	     "(source was modified at the same time as target and has the same size)",
	     true,
	     {13, 14, 0},
	     {},
	     {19},
	     {0, 1}},
	    {"a folder onto a folder",
	     [&] {
		     fresh_folder(source + "/d");
		     fresh_folder(target + "/d");
		     return std::make_pair(source + "/d", target);
	     },
	     FSContext::kDirectoryExists,
	     "A directory with that name already exists in the destination folder! (source",
	     false,
	     {13, 14, 17, 0},
	     {20, 24, 25, 21, 4},
	     {18, 19},
	     {0, 1, 4}},
	    {"a folder onto a file",
	     [&] {
		     fresh_folder(source + "/e");
		     file(target + "/e", "x", now);
		     return std::make_pair(source + "/e", target);
	     },
	     FSContext::kEntryExists,
	     "An entry with that name already exists in the destination folder!",
	     false,
	     {13, 14, 0},
	     {20, 21},
	     {17, 18, 19},
	     {0, 1, 4}},
	    {"into its own folder",
	     [&] {
		     file(source + "/s", "s", now);
		     return std::make_pair(source + "/s", source);
	     },
	     FSContext::kSameFolder,
	     "Source and destination folders are the same!",
	     true,
	     {0},
	     {1},
	     {13, 20},
	     {0, 1}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fresh_folder(source);
		fresh_folder(target);
		auto [entry, into] = c.setUp();
		FSDialogContent question, error;
		auto* context = new DescribingContext(ref_of(entry), question, error);
		YDirectory folder = directory(into);
		context->CopyTo(folder, false);

		EXPECT_TRUE(question.isQuestion);
		ASSERT_EQ(question.number, c.interaction);
		std::string text = question.text.String();
		std::string name = std::filesystem::path(entry).filename();
		// What is done, where to, to which entry from where.
		EXPECT_EQ(text.rfind("While\nCopying (to " + into + ")\n", 0), 0u) << text;
		EXPECT_NE(text.find("\n" + name + "  (from " +
		                    std::filesystem::path(entry).parent_path().string() + "/)\n"),
		          std::string::npos)
		    << text;
		EXPECT_NE(text.find(c.question), std::string::npos) << text;
		if (c.atEnd) {
			EXPECT_EQ(text.substr(text.size() - strlen(c.question)), c.question);
		}
		EXPECT_EQ(Commands(question, false), c.plain);
		for (int32 command : c.mustOffer)
			EXPECT_TRUE(Offers(question, command)) << command;
		for (int32 command : c.mustNotOffer)
			EXPECT_FALSE(Offers(question, command)) << command;
		// Retry and cancel are buttons, never answers of the list.
		EXPECT_FALSE(Offers(question, FSContext::kCancel));
		EXPECT_FALSE(Offers(question, FSContext::kRetryOperation));
		EXPECT_TRUE(question.showAnswers);
		EXPECT_TRUE(question.showDontAsk);
		if (Offers(question, FSContext::kRenameSource)) {
			EXPECT_STREQ(question.nameBeingCreated.String(), name.c_str());
			EXPECT_STREQ(question.proposedName.String(), name.c_str());
		}

		// A failure at the same point: the status's own text, the commands
		// the step allows in their fixed order, and the Retry button.
		EXPECT_FALSE(error.isQuestion);
		std::string errorText = error.text.String();
		std::string status = status_string(Y_PERMISSION_DENIED);
		EXPECT_EQ(errorText.substr(errorText.size() - status.size()), status);
		EXPECT_NE(errorText.find("Information:\n"), std::string::npos);
		EXPECT_EQ(Commands(error, false), c.errorAnswers);
		EXPECT_TRUE(error.retryAllowed);
	}
}

namespace {

// A dialog for a file clash as the copy asks it, its reply attached to no
// operation.
FSDialogWindow* OpenDialog()
{
	FSDialogContent content;
	content.number = FSContext::kFileExists;
	content.text = "While\nCopying";
	content.runs.push_back({0, FSDialogContent::kStatic, 1});
	for (int32 command : {13, 14, 0, 20, 24, 25, 1}) {
		content.answers.push_back(
		    {command, FSContext::AsString(command), FSContext::IsExtendedCommand(3, command)});
	}
	content.nameBeingCreated = "name";
	content.proposedName = "name";
	auto* dialog = new FSDialogWindow(content, std::make_shared<FSDialogReply>(nullptr));
	dialog->Go();
	EXPECT_TRUE(layer_test::Settle(dialog));
	return dialog;
}

} // namespace

TEST(FSDialogWindow, TheChosenAnswerSetsTheCheckBoxTheNameFieldAndContinue)
{
	FSDialogWindow* dialog = OpenDialog();
	auto* dontAsk = static_cast<YCheckBox*>(dialog->FindView("DefaultAnswerCB"));
	auto* field = static_cast<YTextControl*>(dialog->FindView("TextControl"));
	ASSERT_NE(dontAsk, nullptr);
	ASSERT_NE(field, nullptr);
	auto look = [&](bool* checkBox, bool* naming, bool* go) {
		ASSERT_TRUE(dialog->Lock());
		*checkBox = dontAsk->IsEnabled();
		*naming = !field->IsHidden(field->Parent());
		*go = dialog->CanContinue();
		dialog->Unlock();
	};
	bool checkBox, naming, go;
	// Nothing chosen: Continue does nothing yet.
	look(&checkBox, &naming, &go);
	EXPECT_FALSE(checkBox);
	EXPECT_FALSE(go);

	struct Case
	{
		int32 command;
		bool checkBox, naming;
	};
	for (const Case& c : {Case{13, true, false}, Case{24, false, true}, Case{1, false, false},
	                      Case{25, false, true}, Case{0, true, false}}) {
		SCOPED_TRACE(c.command);
		ASSERT_TRUE(dialog->Lock());
		EXPECT_TRUE(dialog->SelectAnswer(c.command));
		dialog->Unlock();
		ASSERT_TRUE(layer_test::Settle(dialog));
		look(&checkBox, &naming, &go);
		EXPECT_EQ(checkBox, c.checkBox);
		EXPECT_EQ(naming, c.naming);
		EXPECT_TRUE(go);
		if (c.naming) {
			ASSERT_TRUE(dialog->Lock());
			EXPECT_STREQ(field->Text(), "name");
			dialog->Unlock();
		}
	}

	// A typed name that is not one entry name keeps Continue disabled.
	ASSERT_TRUE(dialog->Lock());
	dialog->SelectAnswer(24);
	dialog->Unlock();
	ASSERT_TRUE(layer_test::Settle(dialog));
	for (auto [name, valid] : {std::pair<const char*, bool>{"", false},
	                           {"..", false},
	                           {"a/b", false},
	                           {".", false},
	                           {"fine name", true}}) {
		SCOPED_TRACE(name);
		ASSERT_TRUE(dialog->Lock());
		field->SetText(name);
		dialog->Unlock();
		YMessage changed(FSDialogWindow::kNameChanged);
		dialog->PostMessage(&changed);
		ASSERT_TRUE(layer_test::Settle(dialog));
		look(&checkBox, &naming, &go);
		EXPECT_EQ(go, valid);
	}
	EXPECT_TRUE(layer_test::Close(dialog));
}

TEST(FSDialogWindow, CollapsingTheListMovesAnExtendedChoiceUpAndTheNextDialogOpensAsLeft)
{
	FSDialogWindow* dialog = OpenDialog();
	ASSERT_TRUE(dialog->Lock());
	dialog->SetExpanded(true);
	// "Find a unique name" is the first of the rarer answers: collapsing
	// chooses the last common one above it.
	EXPECT_TRUE(dialog->SelectAnswer(FSContext::kMakeUniqueName));
	dialog->SetExpanded(false);
	dialog->Unlock();
	ASSERT_TRUE(layer_test::Settle(dialog));
	ASSERT_TRUE(dialog->Lock());
	EXPECT_EQ(dialog->ChosenAnswer(), FSContext::kSkipEntry);
	EXPECT_FALSE(dialog->IsExpanded());
	dialog->SetExpanded(true);
	YPoint where(dialog->Frame().LeftTop() + YPoint(17, 9));
	dialog->MoveTo(where);
	dialog->Unlock();
	EXPECT_TRUE(layer_test::Close(dialog));

	// The next one opens where this one was left, expanded as it was.
	dialog = OpenDialog();
	ASSERT_TRUE(dialog->Lock());
	EXPECT_EQ(dialog->Frame().LeftTop(), where);
	EXPECT_TRUE(dialog->IsExpanded());
	dialog->SetExpanded(false);
	dialog->Unlock();
	EXPECT_TRUE(layer_test::Close(dialog));
}

TEST(FSDialogContent, TheDeleteConfirmationNamesASingleEntryInBold)
{
	const std::string root = fresh_folder(test_home::Root() + "/confirm");
	write_file(root + "/one", "1");
	write_file(root + "/two", "2");
	struct Case
	{
		std::vector<std::string> names;
		const char* question;
		bool bold;
	};
	const Case cases[] = {
	    {{"one"}, "Are you sure you want to delete one? This operation cannot be reverted!", true},
	    {{"one", "two"},
	     "Are you sure you want to delete the selected entries? This operation cannot be "
	     "reverted!",
	     false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.names.size());
		std::vector<entry_ref> refs;
		for (const std::string& name : c.names)
			refs.push_back(ref_of(root + "/" + name));
		// A context is never deleted by its creator unless no operation ran.
		auto* context = new TFSContext(refs);
		FSDialogContent content = FSDialogContent::ForQuestion(*context, FSContext::kConfirmDelete);
		delete context;
		std::string text = content.text.String();
		ASSERT_GE(text.size(), strlen(c.question));
		EXPECT_EQ(text.substr(text.size() - strlen(c.question)), c.question);
		// The question does not concern one entry: no "don't ask again".
		EXPECT_FALSE(content.showDontAsk);
		bool bold = std::any_of(content.runs.begin(), content.runs.end(), [](const auto& run) {
			return run.style == FSDialogContent::kDefaultBold;
		});
		EXPECT_EQ(bold, c.bold);
	}
}
