// Desktop applications: the Exec line as an argument list, the choice of the
// user's desktop for a type, and real launches (directly and through the
// roster) whose arguments are checked.
#include "StorageTestSupport.h"
#include "Wait.h"

#include "app/Refs.h"
#include "app/Roster.h"
#include "storage/DesktopApps.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using storage_test::home;
using storage_test::make_folder;
using storage_test::read_file;
using storage_test::write_file;

namespace {

// What the argument recorder wrote (it makes the file whole), or "" when it
// has not written it in a generous time.
std::string wait_for_record(const std::string& path)
{
	test_wait::WaitUntil([&] {
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	});
	return read_file(path);
}

// The user's applications folder, made when missing.
std::string applications_folder()
{
	std::string applications = home() + "/data/applications";
	EXPECT_EQ(storage_test::run({"/bin/mkdir", "-p", applications}), 0);
	return applications;
}

// Writes the user's mimeapps.list.
void write_associations(const std::string& contents)
{
	std::string config = home() + "/config";
	ASSERT_EQ(storage_test::run({"/bin/mkdir", "-p", config}), 0);
	write_file(config + "/mimeapps.list", contents);
}

// A document of a type, and its ref.
entry_ref make_document(const std::string& path, const char* type)
{
	write_file(path, "x");
	YNode node(path.c_str());
	YNodeInfo info(&node);
	EXPECT_EQ(info.SetType(type), Y_OK);
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
	return ref;
}

TEST(DesktopAppsTest, ExecLinesBecomeArgumentLists)
{
	const std::vector<std::string> documents = {"/home/a b/x.txt", "/tmp/-rf"};
	struct
	{
		const char* exec;
		std::vector<std::string> arguments;
	} cases[] = {
	    {"editor %F", {"editor", "/home/a b/x.txt", "/tmp/-rf"}},
	    {"editor %u", {"editor", "/home/a b/x.txt", "/tmp/-rf"}},
	    {"editor --new %U --end", {"editor", "--new", "/home/a b/x.txt", "/tmp/-rf", "--end"}},
	    {"editor --file=%f", {"editor", "--file=/home/a b/x.txt"}},
	    {"editor %i %c %k 100%%", {"editor", "100%"}},
	    {"\"/opt/My App/run\" \"quoted arg\" %F",
	     {"/opt/My App/run", "quoted arg", "/home/a b/x.txt", "/tmp/-rf"}},
	    {"sh -c \"rm \\$HOME\"", {"sh", "-c", "rm $HOME"}},
	    {"viewer \"\"", {"viewer", ""}},
	};
	for (const auto& test : cases) {
		std::vector<std::string> arguments;
		ASSERT_EQ(YPrivate::desktop_exec_arguments(test.exec, documents, &arguments), Y_OK)
		    << test.exec;
		EXPECT_EQ(arguments, test.arguments) << test.exec;
	}
	std::vector<std::string> arguments;
	ASSERT_EQ(YPrivate::desktop_exec_arguments("editor %f", {}, &arguments), Y_OK);
	EXPECT_EQ(arguments, std::vector<std::string>{"editor"});
	for (const char* bad : {"", "   ", "editor \"open", "%F", "editor %"})
		EXPECT_EQ(YPrivate::desktop_exec_arguments(bad, documents, &arguments), Y_BAD_DATA) << bad;
}

TEST(DesktopAppsTest, DocumentsOpenInTheDesktopsChoiceWithExactArguments)
{
	std::string applications = applications_folder();
	std::string record = make_folder() + "/arguments";
	write_file(applications + "/orchard-recorder.desktop",
	           "[Desktop Entry]\nType=Application\nName=Recorder\nName[fr]=Enregistreur\n"
	           "Exec=" ARGV_RECORDER_PATH " " +
	               record + " --from-desktop %F\nMimeType=text/x-orchard-recorded;\n");
	write_file(applications + "/orchard-other.desktop",
	           "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/false %F\n"
	           "MimeType=text/x-orchard-recorded;text/x-orchard-chosen;\n");
	write_file(applications + "/orchard-hidden.desktop",
	           "[Desktop Entry]\nType=Application\nName=Hidden\nExec=/bin/false\nHidden=true\n"
	           "MimeType=text/x-orchard-chosen;\n");
	write_associations("[Default Applications]\ntext/x-orchard-chosen=missing.desktop;"
	                   "orchard-recorder.desktop;\n");

	YPrivate::DesktopApp app;
	ASSERT_EQ(YPrivate::default_desktop_app("text/x-orchard-chosen", &app), Y_OK);
	EXPECT_EQ(app.id, "orchard-recorder.desktop");
	EXPECT_EQ(app.name, "Recorder");
	EXPECT_EQ(YPrivate::default_desktop_app("text/x-orchard-nobody", &app),
	          Y_LAUNCH_FAILED_NO_PREFERRED_APP);

	// Names that a shell would take apart, or a program for options.
	std::string folder = make_folder();
	std::vector<std::string> paths = {folder + "/-rf evil; $(touch pwned) `x`.txt",
	                                  folder + "/second 'quoted' \"doc\""};
	std::vector<entry_ref> refs;
	for (const std::string& path : paths)
		refs.push_back(make_document(path, "text/x-orchard-chosen"));
	team_id team = -1;
	ASSERT_EQ(YPrivate::open_with_desktop_app(refs.data(), static_cast<int32>(refs.size()), &team),
	          Y_OK);
	EXPECT_GT(team, 0);
	EXPECT_EQ(wait_for_record(record), "--from-desktop\n" + paths[0] + "\n" + paths[1] + "\n");
	struct stat st;
	EXPECT_NE(stat((folder + "/pwned").c_str(), &st), 0);
	EXPECT_NE(stat("pwned", &st), 0);

	// Relative paths are refused: they could begin with '-'.
	EXPECT_EQ(YPrivate::launch_desktop_app(app, {"-rf"}, &team), Y_BAD_VALUE);
}

TEST(DesktopAppsTest, RosterOpensADocumentWithoutAnApplicationInTheDesktopsChoice)
{
	std::string record = make_folder() + "/arguments";
	write_file(applications_folder() + "/orchard-roster-recorder.desktop",
	           "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" ARGV_RECORDER_PATH " " +
	               record + " %f\n");
	write_associations("[Default Applications]\ntext/x-orchard-unowned=orchard-roster-"
	                   "recorder.desktop;\n");

	// No application of the layer takes the type: the desktop's choice gets the
	// path as one argument, spaces and all.
	std::string folder = make_folder();
	std::string path = folder + "/a letter -- to $HOME.txt";
	entry_ref document = make_document(path, "text/x-orchard-unowned");
	team_id team = -1;
	ASSERT_EQ(YRoster().Launch(&document, static_cast<const YMessage*>(nullptr), &team), Y_OK);
	EXPECT_GT(team, 0);
	EXPECT_EQ(wait_for_record(record), path + "\n");

	// Neither the layer nor the desktop has a program for it.
	entry_ref orphan = make_document(folder + "/orphan", "text/x-orchard-nobody");
	EXPECT_EQ(YRoster().Launch(&orphan), Y_LAUNCH_FAILED_NO_PREFERRED_APP);
}

} // namespace
