// Model on real entries in a temporary home: kinds, types and icon sources as
// derived from the file system, nodes opened only on demand, copies, changes
// of stat and attributes, attribute writes under the byte-order twin rule,
// ordering, drop tests and watching.
#include "services/Model.h"

#include "TemporaryHome.h"
#include "fileops/WellKnowEntryList.h"
#include "services/Attributes.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "storage/AppFileInfo.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace YPrivate;

namespace {

// The well-known folders, as the program installs them at start.
class HomeWithWellKnownFolders : public testing::Environment
{
public:
	// gtest runs this once before the first test, so the home folder is already known when a test
	// asks for its icon source.
	void SetUp() override { WellKnowEntryList::Install(); }
};

// Registration happens during static initialization, before the tests are run; gtest takes
// ownership of the environment and deletes it.
testing::Environment* const sHome = testing::AddGlobalTestEnvironment(new HomeWithWellKnownFolders);

void WriteFile(const std::string& path, const std::string& contents, mode_t mode = 0644)
{
	// The temporary stream is closed at the end of this statement, so the contents are written
	// before the mode changes. The chmod sets the mode exactly, whatever the umask took away at
	// creation.
	std::ofstream(path, std::ios::binary) << contents;
	chmod(path.c_str(), mode);
}

void WriteStringAttr(const std::string& path, const char* name, const char* value)
{
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK) << path;
	// The terminating zero is stored with the string, hence the extra byte in both the size and
	// the expected result. A failed ASSERT leaves only this helper, and the calling test goes on.
	ASSERT_EQ(node.WriteAttr(name, Y_MIME_STRING_TYPE, 0, value, strlen(value) + 1),
	          static_cast<ssize_t>(strlen(value) + 1));
}

bool HasAttr(const std::string& path, const char* name)
{
	YNode node(path.c_str());
	attr_info info;
	return node.GetAttrInfo(name, &info) == Y_OK;
}

// The iterator's own descriptor is counted as well. It adds the same amount to each call, so
// comparing two results still holds, but a single number is not the exact count.
int OpenDescriptors()
{
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		(void)entry;
		count++;
	}
	return count;
}

entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded
	// here and the test continues with the ref as it is.
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
	return ref;
}

// A folder holding one entry of every kind a folder can hold.
class ModelTest : public testing::Test
{
protected:
	// gtest calls this before each test of the fixture, so tests may change modes, names and
	// attributes without preparing the entries themselves.
	void SetUp() override
	{
		fFolder = test_home::FreshFolder("entries");
		WriteFile(Path("notes.txt"), "some notes");
		// No type attribute is written for the tool: its execute bit has to make it an
		// application, and the signature has to serve as its preferred application.
		WriteFile(Path("tool"), "#!/bin/sh\n", 0755);
		WriteStringAttr(Path("tool"), kAttrAppSignature, "application/x-vnd.Test-Tool");
		WriteFile(Path("doc.txt"), "text");
		WriteStringAttr(Path("doc.txt"), kAttrMIMEType, "text/plain");
		WriteStringAttr(Path("doc.txt"), kAttrPreferredApp, "application/x-vnd.Test-Editor");
		WriteFile(Path("query"), "");
		WriteStringAttr(Path("query"), kAttrMIMEType, kQueryMimeType);
		WriteFile(Path("template"), "");
		WriteStringAttr(Path("template"), kAttrMIMEType, kQueryTemplateMimeType);
		std::filesystem::create_directory(Path("Folder"));
		std::filesystem::create_directory(Path("Typed"));
		WriteStringAttr(Path("Typed"), kAttrMIMEType, "application/x-vnd.Test-Folder");
		// Both link texts are relative and resolve inside the folder itself. Nothing creates
		// "missing", which leaves the second link dangling.
		symlink("notes.txt", Path("link").c_str());
		symlink("missing", Path("broken").c_str());
	}

	std::string Path(const char* leaf) const { return fFolder + "/" + leaf; }

	std::string fFolder;
};

TEST_F(ModelTest, EmptyModelIsUnset)
{
	Model model;
	EXPECT_EQ(model.InitCheck(), Y_NO_INIT);
	EXPECT_EQ(model.Kind(), kKindUnset);
	EXPECT_FALSE(model.IsNodeOpen());
	// EXPECT_STREQ tells a null pointer from an empty string, so an unset Model has to return a
	// real string here.
	EXPECT_STREQ(model.MimeType(), "");
}

TEST_F(ModelTest, KindAndTypeOfEveryEntry)
{
	// Files without a type attribute fall back to a type derived from their kind, as notes.txt and
	// tool show. "Typed" shows the reverse: a type attribute replaces the folder's type but not
	// its kind. Links are judged as links here, so a dangling one is as valid as the other.
	struct Case
	{
		const char* leaf;
		EntryKind kind;
		const char* type;
		const char* preferredApp;
	} cases[] = {
	    {"notes.txt", kKindPlainFile, kOctetStreamMimeType, ""},
	    {"doc.txt", kKindPlainFile, "text/plain", "application/x-vnd.Test-Editor"},
	    {"tool", kKindExecutable, Y_APP_MIME_TYPE, "application/x-vnd.Test-Tool"},
	    {"query", kKindQuery, kQueryMimeType, ""},
	    {"template", kKindQueryTemplate, kQueryTemplateMimeType, ""},
	    {"Folder", kKindDirectory, kDirectoryMimeType, ""},
	    {"Typed", kKindDirectory, "application/x-vnd.Test-Folder", ""},
	    {"link", kKindSymLink, kLinkMimeType, ""},
	    {"broken", kKindSymLink, kLinkMimeType, ""},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.leaf);
		entry_ref ref = RefOf(Path(test.leaf));
		Model model(&ref);
		ASSERT_EQ(model.InitCheck(), Y_OK);
		EXPECT_EQ(model.Kind(), test.kind);
		EXPECT_STREQ(model.MimeType(), test.type);
		EXPECT_STREQ(model.PreferredAppSignature(), test.preferredApp);
		EXPECT_STREQ(model.Name(), test.leaf);
		EXPECT_EQ(*model.EntryRef(), ref);
		// Type and preferred application come from attributes, so the node must have been closed
		// again after they were read.
		EXPECT_FALSE(model.IsNodeOpen());
	}
}

TEST_F(ModelTest, TraversingALinkGivesItsTarget)
{
	entry_ref ref = RefOf(Path("link"));
	// The second argument asks for traversal, so the Model describes notes.txt throughout, its
	// name included, and keeps nothing of the link.
	Model model(&ref, true);
	ASSERT_EQ(model.InitCheck(), Y_OK);
	EXPECT_EQ(model.Kind(), kKindPlainFile);
	EXPECT_STREQ(model.Name(), "notes.txt");

	entry_ref broken = RefOf(Path("broken"));
	Model dangling(&broken, true);
	// With traversal there is no target to describe. The Model must report an error and end up
	// unset and closed, instead of falling back to the link itself.
	EXPECT_NE(dangling.InitCheck(), Y_OK);
	EXPECT_EQ(dangling.Kind(), kKindUnset);
	EXPECT_FALSE(dangling.IsNodeOpen());
}

TEST_F(ModelTest, VolumeRootAndRootOfAllVolumes)
{
	entry_ref ref = RefOf(fFolder);
	Model folder(&ref);
	// Any entry on a volume carries its device number, so the test folder is enough to find the
	// root folder of the volume it lies on.
	YVolume volume(folder.StatBuf()->st_dev);
	YDirectory rootFolder;
	YEntry rootEntry;
	ASSERT_EQ(volume.GetRootDirectory(&rootFolder), Y_OK);
	ASSERT_EQ(rootFolder.GetEntry(&rootEntry), Y_OK);
	char volumeName[Y_FILE_NAME_LENGTH];
	ASSERT_EQ(volume.GetName(volumeName), Y_OK);

	Model root(&rootEntry);
	ASSERT_EQ(root.InitCheck(), Y_OK);
	EXPECT_EQ(root.Kind(), kKindVolume);
	EXPECT_TRUE(root.IsContainer());
	EXPECT_STREQ(root.MimeType(), kVolumeMimeType);
	// The expected name is that of the volume, not the leaf name of its root folder.
	EXPECT_STREQ(root.Name(), volumeName);
	EXPECT_STREQ(root.PreferredAppSignature(), "");

	// This root is named by reserved constants for device, node and name, so no path lookup takes
	// part.
	entry_ref disksRef(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
	Model disks(&disksRef);
	ASSERT_EQ(disks.InitCheck(), Y_OK);
	EXPECT_EQ(disks.Kind(), kKindDisksRoot);
	EXPECT_TRUE(disks.IsRoot());
	EXPECT_TRUE(disks.IsContainer());
	EXPECT_STREQ(disks.MimeType(), kRootMimeType);
	EXPECT_STREQ(disks.Name(), "Disks");
}

TEST_F(ModelTest, IconSourceOfFolders)
{
	std::filesystem::create_directory(Path("Iconic"));
	YNode iconic(Path("Iconic").c_str());
	char icon[256] = {};
	// The attribute is added before the Model is built, because the icon source is derived from
	// what the node holds at that time.
	ASSERT_EQ(iconic.WriteAttr(kAttrMiniIcon, 'MICN', 0, icon, sizeof(icon)), 256);

	entry_ref plainRef = RefOf(Path("Folder"));
	entry_ref iconicRef = RefOf(Path("Iconic"));
	entry_ref homeRef = RefOf(test_home::Root());
	Model plain(&plainRef);
	Model withIcon(&iconicRef);
	Model home(&homeRef);
	// A folder without an icon attribute is settled at once as having no icon of its own. One with
	// the attribute stays unknown, since the choice is still open.
	EXPECT_EQ(plain.IconFrom(), kIconFromNotNode);
	EXPECT_EQ(withIcon.IconFrom(), kIconFromUnknown);
	// The home folder is well known: its icon is the program's own.
	EXPECT_EQ(home.IconFrom(), kIconFromProgram);

	// A wrong source is set first, so that ResetIconFrom has to derive the answer again and cannot
	// pass by leaving the old value alone.
	home.SetIconFrom(kIconFromType);
	home.ResetIconFrom();
	EXPECT_EQ(home.IconFrom(), kIconFromProgram);
	EXPECT_FALSE(home.IsNodeOpen());
	withIcon.SetIconFrom(kIconFromNode);
	withIcon.ResetIconFrom();
	EXPECT_EQ(withIcon.IconFrom(), kIconFromUnknown);
}

TEST_F(ModelTest, NodeRefFormMatchesTheEntry)
{
	struct stat folderStat, fileStat;
	ASSERT_EQ(stat(fFolder.c_str(), &folderStat), 0);
	ASSERT_EQ(stat(Path("doc.txt").c_str(), &fileStat), 0);
	entry_ref ref = RefOf(Path("doc.txt"));
	// An entry_ref holds the device, the folder's node and the name, but not the node of the file
	// itself; that one has to come from stat.
	node_ref folderNode(ref.device, ref.directory);
	node_ref fileNode(ref.device, fileStat.st_ino);

	Model model(&folderNode, &fileNode, "doc.txt");
	ASSERT_EQ(model.InitCheck(), Y_OK);
	EXPECT_EQ(*model.EntryRef(), ref);
	EXPECT_EQ(*model.NodeRef(), fileNode);
	EXPECT_STREQ(model.MimeType(), "text/plain");
}

TEST_F(ModelTest, NodesOpenOnlyOnDemand)
{
	const char* leaves[] = {"notes.txt", "doc.txt", "tool", "query", "Folder", "link", "broken"};
	// The platform opens what it keeps for the whole process (the attribute
	// store, the mount table) on first use.
	for (const char* leaf : leaves) {
		entry_ref ref = RefOf(Path(leaf));
		// Each warm-up Model opens its node and goes out of scope at once. What remains open
		// afterwards belongs to the process and is part of the baseline.
		Model warmUp(&ref, false, true);
	}
	const int baseline = OpenDescriptors();

	// Many Models of a folder's entries hold no open files.
	std::vector<std::unique_ptr<Model>> models;
	// Twenty rounds over seven leaves keep 140 Models alive together, so even one descriptor kept
	// for one kind of entry would show in the count.
	for (int round = 0; round < 20; round++) {
		for (const char* leaf : leaves) {
			entry_ref ref = RefOf(Path(leaf));
			models.push_back(std::make_unique<Model>(&ref));
			EXPECT_EQ(models.back()->InitCheck(), Y_OK);
		}
	}
	EXPECT_EQ(OpenDescriptors(), baseline);

	entry_ref fileRef = RefOf(Path("notes.txt"));

	Model model(&fileRef);
	EXPECT_EQ(OpenDescriptors(), baseline);
	ASSERT_EQ(model.OpenNode(), Y_OK);
	EXPECT_TRUE(model.IsNodeOpen());
	EXPECT_FALSE(model.IsNodeOpenForWriting());
	EXPECT_EQ(OpenDescriptors(), baseline + 1);
	// Opening for writing opens the file anew, not beside the old one.
	ASSERT_EQ(model.OpenNode(true), Y_OK);
	EXPECT_TRUE(model.IsNodeOpenForWriting());
	EXPECT_TRUE(dynamic_cast<YFile*>(model.Node())->IsWritable());
	// Still one above the baseline: the read-only file has to be closed when the writable one
	// replaces it.
	EXPECT_EQ(OpenDescriptors(), baseline + 1);
	// Going back to reading also replaces the file, so write access is not kept longer than asked
	// for.
	ASSERT_EQ(model.OpenNode(false), Y_OK);
	EXPECT_FALSE(dynamic_cast<YFile*>(model.Node())->IsWritable());
	model.CloseNode();
	EXPECT_EQ(OpenDescriptors(), baseline);

	// The third constructor argument leaves the node open after setup, where the default closes
	// it.
	Model kept(&fileRef, false, true);
	EXPECT_TRUE(kept.IsNodeOpen());
	EXPECT_EQ(OpenDescriptors(), baseline + 1);
}

TEST_F(ModelTest, LazyOpenerPutsThePreviousStateBack)
{
	entry_ref fileRef = RefOf(Path("notes.txt"));
	Model model(&fileRef);
	// The Model exists already but holds no file, so each count below measures what an opener
	// adds.
	const int baseline = OpenDescriptors();
	{
		ModelNodeLazyOpener opener(&model);
		EXPECT_TRUE(opener.IsOpen());
		EXPECT_EQ(OpenDescriptors(), baseline + 1);
	}
	EXPECT_FALSE(model.IsNodeOpen());
	EXPECT_EQ(OpenDescriptors(), baseline);

	{
		// The last argument puts off the opening. The later OpenNode may then ask for more than
		// the constructor did, here for writing, and the scope's end must still close the node.
		ModelNodeLazyOpener deferred(&model, false, true);
		EXPECT_FALSE(deferred.IsOpen());
		EXPECT_EQ(deferred.OpenNode(true), Y_OK);
		EXPECT_TRUE(deferred.IsOpenForWriting());
	}
	EXPECT_FALSE(model.IsNodeOpen());

	// From here on the Model is open before the opener comes, so the opener has to restore a mode
	// and not simply close the node.
	ASSERT_EQ(model.OpenNode(false), Y_OK);
	{
		ModelNodeLazyOpener opener(&model, true);
		EXPECT_TRUE(model.IsNodeOpenForWriting());
	}
	// Read-only again, on a file opened anew.
	EXPECT_TRUE(model.IsNodeOpen());
	EXPECT_FALSE(model.IsNodeOpenForWriting());
	EXPECT_FALSE(dynamic_cast<YFile*>(model.Node())->IsWritable());
	// One descriptor again: the writable file used inside the scope is gone, and a read-only one
	// stands in its place.
	EXPECT_EQ(OpenDescriptors(), baseline + 1);

	ASSERT_EQ(model.OpenNode(true), Y_OK);
	{
		ModelNodeLazyOpener opener(&model);
		// Asking for less than the Model already has succeeds, and the write access held before
		// the opener must be there after it.
		EXPECT_EQ(opener.OpenNode(false), Y_OK);
	}
	EXPECT_TRUE(model.IsNodeOpenForWriting());
}

TEST_F(ModelTest, DirectoryKeepsItsNodeWhenOpenedForWriting)
{
	entry_ref ref = RefOf(Path("Folder"));
	Model folder(&ref, false, true);
	YNode* node = folder.Node();
	ASSERT_NE(node, nullptr);
	ASSERT_EQ(folder.OpenNode(true), Y_OK);
	// A folder's node is not replaced when writing is asked for, unlike a file's. Pointers to it
	// taken earlier therefore stay valid, while the Model still reports itself open for writing.
	EXPECT_EQ(folder.Node(), node);
	EXPECT_TRUE(folder.IsNodeOpenForWriting());
}

TEST_F(ModelTest, CopiesKeepTheirKindData)
{
	entry_ref docRef = RefOf(Path("doc.txt"));
	Model document(&docRef);
	// The preferred application is data kept for the Model's kind, so a copy must carry it along
	// with the type.
	Model documentCopy(document);
	EXPECT_EQ(documentCopy.InitCheck(), Y_OK);
	EXPECT_STREQ(documentCopy.MimeType(), "text/plain");
	EXPECT_STREQ(documentCopy.PreferredAppSignature(), "application/x-vnd.Test-Editor");
	EXPECT_FALSE(documentCopy.IsNodeOpen());

	entry_ref folderRef = RefOf(fFolder);
	Model folder(&folderRef);
	YVolume volume(folder.StatBuf()->st_dev);
	YDirectory rootFolder;
	YEntry rootEntry;
	ASSERT_EQ(volume.GetRootDirectory(&rootFolder), Y_OK);
	ASSERT_EQ(rootFolder.GetEntry(&rootEntry), Y_OK);
	Model root(&rootEntry, true);
	Model rootCopy(root);
	EXPECT_EQ(rootCopy.Kind(), kKindVolume);
	EXPECT_STREQ(rootCopy.Name(), root.Name());
	// The copy of an open Model is open as well, while the copy of the closed document above
	// stayed closed.
	EXPECT_TRUE(rootCopy.IsNodeOpen());

	entry_ref linkRef = RefOf(Path("link"));
	entry_ref targetRef = RefOf(Path("notes.txt"));
	Model link(&linkRef);
	// The link takes over the target Model, so the test does not delete it.
	link.SetLinkTo(new Model(&targetRef));
	Model linkCopy(link);
	ASSERT_NE(linkCopy.LinkTo(), nullptr);
	// The target is copied and not shared. With one target in two owners, both links would delete
	// the same Model.
	EXPECT_NE(linkCopy.LinkTo(), link.LinkTo());
	EXPECT_STREQ(linkCopy.ResolveIfLink()->Name(), "notes.txt");
}

TEST_F(ModelTest, LinkTargetIsOwnedAndReplaced)
{
	entry_ref linkRef = RefOf(Path("link"));
	entry_ref targetRef = RefOf(Path("notes.txt"));
	entry_ref folderRef = RefOf(Path("Folder"));
	Model link(&linkRef);
	// A link whose target has not been set resolves to itself, so callers get a Model and not
	// null.
	EXPECT_EQ(link.ResolveIfLink(), &link);

	Model* target = new Model(&targetRef, false, true);
	// A node icon tells the process's icon cache when it goes; with no cache
	// in this process that must be safe.
	target->SetIconFrom(kIconFromNode);
	link.SetLinkTo(target);
	EXPECT_EQ(link.ResolveIfLink(), target);
	// Setting a new target ends the life of the old one; the pointer in target must not be used
	// after this.
	link.SetLinkTo(new Model(&folderRef));
	EXPECT_STREQ(link.ResolveIfLink()->Name(), "Folder");

	// Only a link resolves to another Model.
	Model file(&targetRef);
	file.SetLinkTo(new Model(&folderRef));
	EXPECT_EQ(file.ResolveIfLink(), &file);
}

TEST_F(ModelTest, PreferredAppOfABrokenLink)
{
	entry_ref brokenRef = RefOf(Path("broken"));
	Model broken(&brokenRef);
	YString app;
	broken.GetPreferredAppForBrokenSymLink(app);
	// Without a choice of its own the link gets this fixed signature.
	EXPECT_STREQ(app.String(), "application/x-vnd.Oz-ORCH");
	EXPECT_FALSE(broken.IsNodeOpen());

	// The link's own choice, kept with the link itself.
	WriteStringAttr(Path("broken"), kAttrPreferredApp, "application/x-vnd.Test-Fixer");
	// The same Model sees an attribute written after it was built, with no call to AttrChanged
	// between, so the choice is read from the link on each call.
	broken.GetPreferredAppForBrokenSymLink(app);
	EXPECT_STREQ(app.String(), "application/x-vnd.Test-Fixer");

	entry_ref fileRef = RefOf(Path("doc.txt"));
	Model file(&fileRef);
	file.GetPreferredAppForBrokenSymLink(app);
	// The string still held the signature from the link, and doc.txt has a preferred application
	// of its own. The empty result shows that a Model which is not a broken link clears the
	// argument and offers nothing.
	EXPECT_STREQ(app.String(), "");
}

TEST_F(ModelTest, ExecuteBitChangesTheKind)
{
	entry_ref ref = RefOf(Path("notes.txt"));
	Model model(&ref, false, true);
	ASSERT_EQ(model.Kind(), kKindPlainFile);
	// Nothing has changed since the Model was built, so this call sets the base case: the later
	// true results come from the chmod calls.
	EXPECT_FALSE(model.StatChanged());

	chmod(Path("notes.txt").c_str(), 0755);
	EXPECT_TRUE(model.StatChanged());
	EXPECT_EQ(model.Kind(), kKindExecutable);
	// The file has no type attribute, so its type has to move with its kind. With one of the two
	// left behind, the Model would be an executable of a plain file's type.
	EXPECT_STREQ(model.MimeType(), Y_APP_MIME_TYPE);
	// Unlike the tool, this file has no signature attribute to offer.
	EXPECT_STREQ(model.PreferredAppSignature(), "");
	// The node was open before the kind changed, and a caller that opened it may rely on it
	// staying so.
	EXPECT_TRUE(model.IsNodeOpen());

	chmod(Path("notes.txt").c_str(), 0600);
	EXPECT_TRUE(model.StatChanged());
	EXPECT_EQ(model.Kind(), kKindPlainFile);
	EXPECT_STREQ(model.MimeType(), kOctetStreamMimeType);

	// Other mode changes keep kind and type.
	chmod(Path("notes.txt").c_str(), 0644);
	// The result tells that the stat data differ, not that the kind does; the mode went from 0600
	// to 0644 with no execute bit in either.
	EXPECT_TRUE(model.StatChanged());
	EXPECT_EQ(model.Kind(), kKindPlainFile);
}

TEST_F(ModelTest, AttributeChangesRereadWhatTheyDecide)
{
	entry_ref ref = RefOf(Path("doc.txt"));
	Model model(&ref);
	// No icon has been written here: the attribute's name alone is enough to report a change.
	EXPECT_TRUE(model.AttrChanged(kAttrLargeIcon));
	EXPECT_TRUE(model.AttrChanged(kAttrMiniIcon));

	WriteStringAttr(Path("doc.txt"), kAttrMIMEType, "text/html");
	// The new type is on disk already, but an unrelated attribute name must not cause a reread.
	// The cached type stays until AttrChanged hears of the type attribute itself.
	EXPECT_FALSE(model.AttrChanged("_orc/viewstate_le"));
	EXPECT_STREQ(model.MimeType(), "text/plain");

	EXPECT_TRUE(model.AttrChanged(kAttrMIMEType));
	EXPECT_STREQ(model.MimeType(), "text/html");
	// Rereading needs the node, which was closed before the call and has to be closed after it.
	EXPECT_FALSE(model.IsNodeOpen());

	WriteStringAttr(Path("doc.txt"), kAttrPreferredApp, "application/x-vnd.Test-Browser");
	EXPECT_TRUE(model.AttrChanged(kAttrPreferredApp));
	EXPECT_STREQ(model.PreferredAppSignature(), "application/x-vnd.Test-Browser");

	{
		YNode node(Path("doc.txt").c_str());
		node.RemoveAttr(kAttrMIMEType);
	}
	model.SetIconFrom(kIconFromNode);
	// A null name stands for no particular attribute. The type is reread even so, though the call
	// reports no change.
	EXPECT_FALSE(model.AttrChanged(nullptr));
	// The type becomes empty and not the octet-stream type that a Model built anew gives an
	// untyped file.
	EXPECT_STREQ(model.MimeType(), "");
	model.SetIconFrom(kIconFromUnknown);
}

TEST_F(ModelTest, WritesKeepTheByteOrderTwinRule)
{
	// Both arrays hold the numbers 1 and 2 as four-byte values, first with the high byte in front,
	// then with the low byte in front.
	const char foreign[8] = {0, 0, 0, 1, 0, 0, 0, 2};
	const char native[8] = {1, 0, 0, 0, 2, 0, 0, 0};
	{
		YNode node(Path("Folder").c_str());
		ASSERT_EQ(node.WriteAttr(kAttrPoseInfoForeign, Y_RAW_TYPE, 0, foreign, 8), 8);
	}
	entry_ref ref = RefOf(Path("Folder"));
	Model model(&ref);

	// A write that fails leaves the foreign twin in place.
	std::vector<char> tooLarge(Y_MAX_ATTR_SIZE + 1);
	// One byte over the largest attribute size makes the write fail. The order matters: the twin
	// may be removed only after the native attribute is written, or a failure would lose both
	// copies.
	EXPECT_LT(model.WriteAttrKillForegin(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0,
	                                     tooLarge.data(), tooLarge.size()),
	          0);
	EXPECT_TRUE(HasAttr(Path("Folder"), kAttrPoseInfoForeign));

	EXPECT_EQ(
	    model.WriteAttrKillForegin(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, native, 8),
	    8);
	EXPECT_TRUE(HasAttr(Path("Folder"), kAttrPoseInfo));
	EXPECT_FALSE(HasAttr(Path("Folder"), kAttrPoseInfoForeign));
	// The Model was closed before, so it must close the node it opened for writing.
	EXPECT_FALSE(model.IsNodeOpen());

	char read[8];
	YNode node(Path("Folder").c_str());
	// Reading through a separate node shows what is stored and not what the Model remembers.
	ASSERT_EQ(node.ReadAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, read, 8), 8);
	EXPECT_EQ(memcmp(read, native, 8), 0);

	// A plain write on a file opened read-only leaves it read-only.
	entry_ref fileRef = RefOf(Path("notes.txt"));
	Model file(&fileRef, false, true);
	// The size of 3 covers "hi" and its terminating zero.
	EXPECT_EQ(file.WriteAttr("_orc/note", Y_STRING_TYPE, 0, "hi", 3), 3);
	EXPECT_TRUE(file.IsNodeOpen());
	EXPECT_FALSE(file.IsNodeOpenForWriting());

	Model unset;
	// An unset Model has no node to write to and reports zero bytes written, not an error code.
	EXPECT_EQ(unset.WriteAttr("_orc/note", Y_STRING_TYPE, 0, "hi", 3), 0);
}

TEST_F(ModelTest, EntryRefFollowsARename)
{
	entry_ref ref = RefOf(Path("notes.txt"));
	Model model(&ref);
	std::filesystem::create_directory(Path("Moved"));
	// A rename within a volume keeps the file's node and changes only its folder and name, which
	// are the two things UpdateEntryRef is given.
	std::filesystem::rename(Path("notes.txt"), Path("Moved/renamed.txt"));
	entry_ref movedRef = RefOf(Path("Moved/renamed.txt"));

	node_ref folder(movedRef.device, movedRef.directory);
	model.UpdateEntryRef(&folder, "renamed.txt");
	EXPECT_EQ(*model.EntryRef(), movedRef);
	EXPECT_STREQ(model.Name(), "renamed.txt");
	// The old name no longer exists, so opening by the former ref would fail.
	EXPECT_EQ(model.OpenNode(), Y_OK);
}

TEST_F(ModelTest, FoldersSortFirst)
{
	entry_ref folderRef = RefOf(fFolder);
	Model container(&folderRef);
	YVolume volume(container.StatBuf()->st_dev);
	YDirectory rootFolder;
	YEntry rootEntry;
	ASSERT_EQ(volume.GetRootDirectory(&rootFolder), Y_OK);
	ASSERT_EQ(rootFolder.GetEntry(&rootEntry), Y_OK);
	Model root(&rootEntry);

	WriteFile(Path("Zebra"), "");
	entry_ref folderRef2 = RefOf(Path("Folder"));
	entry_ref notesRef = RefOf(Path("notes.txt"));
	entry_ref zebraRef = RefOf(Path("Zebra"));
	entry_ref docRef = RefOf(Path("doc.txt"));
	Model folder(&folderRef2);
	Model notes(&notesRef);
	Model zebra(&zebraRef);
	Model doc(&docRef);

	// A Model sorts ahead of null, so missing ones gather at the end.
	EXPECT_EQ(notes.CompareFolderNamesFirst(nullptr), -1);
	// Each pair of unlike kinds is compared both ways round, because a sort needs the sign to flip
	// with the arguments. Volumes come ahead of folders, and folders ahead of files.
	EXPECT_LT(root.CompareFolderNamesFirst(&folder), 0);
	EXPECT_GT(folder.CompareFolderNamesFirst(&root), 0);
	EXPECT_LT(folder.CompareFolderNamesFirst(&zebra), 0);
	EXPECT_GT(zebra.CompareFolderNamesFirst(&folder), 0);
	EXPECT_LT(doc.CompareFolderNamesFirst(&notes), 0);
	// In plain byte order "Z" would come before "n", so this result holds the comparison to
	// ignoring case.
	EXPECT_LT(notes.CompareFolderNamesFirst(&zebra), 0);

	// A link sorts as its target's kind, by its own name.
	entry_ref linkRef = RefOf(Path("link"));
	Model link(&linkRef);
	link.SetLinkTo(new Model(&folderRef2));
	// By name alone "link" would follow "doc.txt"; the folder it points to moves it ahead. Against
	// a real folder the kinds are equal, and the names decide again.
	EXPECT_LT(link.CompareFolderNamesFirst(&doc), 0);
	EXPECT_GT(link.CompareFolderNamesFirst(&folder), 0);
}

// Each type becomes one more value of the same "types" field, in the order given. An empty list
// gives a message without that field.
YMessage SupportedTypes(std::initializer_list<const char*> types)
{
	YMessage message;
	for (const char* type : types)
		message.AddString("types", type);
	return message;
}

TEST_F(ModelTest, DropTargets)
{
	std::filesystem::create_directory(Path("Drop"));
	symlink("Drop", Path("folderlink").c_str());
	// A folder takes drops as it is, an application depends on the type, and a document takes
	// none. The Models are built without traversal, so CanHandleDrops must look up a link's target
	// itself: folderlink leads to a folder, link to a plain file and broken to nothing.
	struct Case
	{
		const char* leaf;
		int32 handling;
	} cases[] = {
	    {"Drop", kCanHandle},       {"tool", kNeedToCheckType}, {"doc.txt", kCannotHandle},
	    {"folderlink", kCanHandle}, {"broken", kCannotHandle},  {"link", kCannotHandle},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.leaf);
		entry_ref ref = RefOf(Path(test.leaf));
		Model model(&ref);
		EXPECT_EQ(model.CanHandleDrops(), test.handling);
	}

	entry_ref folderRef = RefOf(Path("Drop"));
	entry_ref docRef = RefOf(Path("doc.txt"));
	entry_ref toolRef = RefOf(Path("tool"));
	Model folder(&folderRef);
	Model doc(&docRef);
	Model tool(&toolRef);
	EXPECT_TRUE(folder.IsDropTarget(&doc));
	EXPECT_FALSE(doc.IsDropTarget());
	// With no dragged Model to compare, an application that would need a type check counts as a
	// possible target.
	EXPECT_TRUE(tool.IsDropTarget());
	// The list owns its strings and deletes them when it goes out of scope.
	YObjectList<YString> types(5, true);
	types.AddItem(new YString("text/plain"));
	// A folder accepts the list whatever types it holds.
	EXPECT_TRUE(folder.IsDropTargetForList(&types));
	EXPECT_FALSE(doc.IsDropTargetForList(&types));
}

TEST_F(ModelTest, ApplicationsTakeTheTypesTheySupport)
{
	{
		// The inner scope closes the file before the Models read it.
		YFile file(Path("tool").c_str(), Y_READ_WRITE);
		YMessage supported = SupportedTypes({"text"});
		ASSERT_EQ(YAppFileInfo(&file).SetSupportedTypes(&supported), Y_OK);
	}
	symlink("doc.txt", Path("doclink").c_str());
	entry_ref toolRef = RefOf(Path("tool"));
	entry_ref docRef = RefOf(Path("doc.txt"));
	entry_ref notesRef = RefOf(Path("notes.txt"));
	entry_ref linkRef = RefOf(Path("doclink"));
	Model tool(&toolRef);
	Model doc(&docRef);
	Model notes(&notesRef);
	Model docLink(&linkRef);

	// The tool names only "text", so text/plain matches by its supertype.
	EXPECT_EQ(tool.SupportsMimeType("text/plain", nullptr), kModelSupportsSupertype);
	EXPECT_EQ(tool.SupportsMimeType("image/png", nullptr), kDoesNotSupportType);
	EXPECT_TRUE(tool.IsDropTarget(&doc));
	// notes.txt has no type attribute and counts as octet-stream, which "text" does not cover.
	EXPECT_FALSE(tool.IsDropTarget(&notes));
	// A link is taken by the type of the file it names, when asked to.
	EXPECT_FALSE(tool.IsDropTarget(&docLink));
	EXPECT_TRUE(tool.IsDropTarget(&docLink, true));
	EXPECT_FALSE(tool.IsSuperHandler());
	YObjectList<YString> types(5, true);
	types.AddItem(new YString("image/png"));
	EXPECT_FALSE(tool.IsDropTargetForList(&types));
	types.AddItem(new YString("text/html"));
	// One supported type in the list is enough: text/html matches "text" although image/png still
	// has no match.
	EXPECT_TRUE(tool.IsDropTargetForList(&types));

	{
		YFile file(Path("tool").c_str(), Y_READ_WRITE);
		YMessage supported = SupportedTypes({"text/plain", "application/octet-stream"});
		ASSERT_EQ(YAppFileInfo(&file).SetSupportedTypes(&supported), Y_OK);
	}
	// The tool Model was built before the list was replaced, so the supported types are read from
	// the file when asked for.
	EXPECT_TRUE(tool.IsSuperHandler());
	EXPECT_EQ(tool.SupportsMimeType("image/png", nullptr), kSuperhandlerModel);
	// With the last argument true the search goes on to the best match, so the exact type wins
	// over the general octet-stream entry.
	EXPECT_EQ(tool.SupportsMimeType("text/plain", nullptr, true), kModelSupportsType);
	// A document is no application and supports nothing, not even its own type.
	EXPECT_EQ(doc.SupportsMimeType("text/plain", nullptr), kDoesNotSupportType);
	EXPECT_FALSE(tool.IsNodeOpen());
}

TEST_F(ModelTest, VersionOfAnApplication)
{
	version_info info = {};
	// The short version string is these three numbers joined by dots, while the long one is
	// long_info as it stands.
	info.major = 1;
	info.middle = 2;
	info.minor = 3;
	strcpy(info.long_info, "Tool 1.2.3, the long story");
	{
		YFile file(Path("tool").c_str(), Y_READ_WRITE);
		ASSERT_EQ(YAppFileInfo(&file).SetVersionInfo(&info, Y_APP_VERSION_KIND), Y_OK);
	}
	entry_ref toolRef = RefOf(Path("tool"));
	Model tool(&toolRef);
	YString version;
	EXPECT_EQ(tool.GetVersionString(version, Y_APP_VERSION_KIND), Y_OK);
	EXPECT_STREQ(version.String(), "1.2.3");
	EXPECT_EQ(tool.GetLongVersionString(version, Y_APP_VERSION_KIND), Y_OK);
	EXPECT_STREQ(version.String(), "Tool 1.2.3, the long story");

	entry_ref notesRef = RefOf(Path("notes.txt"));
	Model notes(&notesRef);
	// A plain file has no version information, so the call must return an error.
	EXPECT_NE(notes.GetVersionString(version, Y_APP_VERSION_KIND), Y_OK);
}

TEST_F(ModelTest, MimesetSniffsTheType)
{
	const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0";
	// The data contain zero bytes, so they are written by length; inserting them as a string would
	// stop at the first one. Subtracting one leaves out the terminator that the literal adds.
	std::ofstream(Path("picture.png"), std::ios::binary).write(png, sizeof(png) - 1);
	entry_ref ref = RefOf(Path("picture.png"));
	Model picture(&ref);
	// The file name's extension alone does not decide the type: until Mimeset runs, the file
	// counts as untyped.
	EXPECT_STREQ(picture.MimeType(), kOctetStreamMimeType);

	picture.Mimeset(false);
	EXPECT_STREQ(picture.MimeType(), "image/png");
	EXPECT_FALSE(picture.IsNodeOpen());

	WriteStringAttr(Path("picture.png"), kAttrMIMEType, "text/plain");
	// Without force, a type already on the file is kept, even one that does not fit the contents.
	// The Model still picks it up, as its cached type was image/png until now.
	picture.Mimeset(false);
	EXPECT_STREQ(picture.MimeType(), "text/plain");
	// With force, the contents decide again and the stored type is replaced.
	picture.Mimeset(true);
	EXPECT_STREQ(picture.MimeType(), "image/png");
	EXPECT_FALSE(picture.IsNodeOpen());
}

TEST(ModelSupportedTypesTest, MatchesTypesAndSupertypes)
{
	// Normally the first supported entry that matches decides, so {"text", "text/plain"} gives the
	// supertype. With keepLooking the best match in the list wins: exact type over supertype,
	// supertype over octet-stream. Names compare without regard to case and in full, so neither
	// "tex" nor "texx" stands for "text", and an exact type does not cover a bare supertype.
	struct Case
	{
		std::initializer_list<const char*> supported;
		const char* document;
		bool keepLooking;
		int32 expected;
	} cases[] = {
	    {{"text"}, "text/plain", false, kModelSupportsSupertype},
	    {{"text/plain"}, "text/plain", false, kModelSupportsType},
	    {{"TEXT/Plain"}, "text/plain", false, kModelSupportsType},
	    {{"application/octet-stream"}, "text/plain", false, kSuperhandlerModel},
	    {{"text", "text/plain"}, "text/plain", false, kModelSupportsSupertype},
	    {{"text", "text/plain"}, "text/plain", true, kModelSupportsType},
	    {{"application/octet-stream", "text"}, "text/plain", false, kSuperhandlerModel},
	    {{"application/octet-stream", "text"}, "text/plain", true, kModelSupportsSupertype},
	    {{"application/octet-stream", "image"}, "text/plain", true, kSuperhandlerModel},
	    {{"tex"}, "text/plain", false, kDoesNotSupportType},
	    {{"texx"}, "text/plain", false, kDoesNotSupportType},
	    {{"text/html"}, "text/plain", false, kDoesNotSupportType},
	    {{"text/plain"}, "text", false, kDoesNotSupportType},
	    {{}, "text/plain", true, kDoesNotSupportType},
	};
	for (const Case& test : cases) {
		YMessage supported = SupportedTypes(test.supported);
		// Only the document type and the flag are named in a failure, so rows that share both have
		// to be told apart by the expected value.
		SCOPED_TRACE(std::string(test.document) + (test.keepLooking ? " keep looking" : ""));
		EXPECT_EQ(Model::SupportsMimeType(supported, test.document, nullptr, test.keepLooking),
		          test.expected);
	}

	// Against a list of types: the first that matches counts.
	YObjectList<YString> types(5, true);
	types.AddItem(new YString("image/png"));
	types.AddItem(new YString("text/plain"));
	YMessage text = SupportedTypes({"text"});
	YMessage html = SupportedTypes({"text/html"});
	YMessage png = SupportedTypes({"image/png"});
	// image/png finds no match and is passed over; text/plain then matches by its supertype.
	EXPECT_EQ(Model::SupportsMimeType(text, nullptr, &types, false), kModelSupportsSupertype);
	EXPECT_EQ(Model::SupportsMimeType(html, nullptr, &types, false), kDoesNotSupportType);
	EXPECT_EQ(Model::SupportsMimeType(png, nullptr, &types, false), kModelSupportsType);
}

// A looper that only stands as a target of node watching.
class WatchTarget : public YLooper
{
public:
	WatchTarget() : YLooper("watch target") {}
};

TEST_F(ModelTest, WatchesAVolumeOnce)
{
	WatchTarget* target = new WatchTarget;
	// Once it runs, the looper has a thread of its own, and it is ended through Quit instead of
	// being deleted here.
	target->Run();

	entry_ref folderRef = RefOf(fFolder);
	Model folder(&folderRef);
	YVolume volume(folder.StatBuf()->st_dev);
	YDirectory rootFolder;
	YEntry rootEntry;
	ASSERT_EQ(volume.GetRootDirectory(&rootFolder), Y_OK);
	ASSERT_EQ(rootFolder.GetEntry(&rootEntry), Y_OK);
	Model root(&rootEntry);

	// Name, stat and attribute watching are asked for together and have to end up as one
	// registration on the root's node.
	EXPECT_EQ(root.WatchVolumeAndMountPoint(Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR, target),
	          Y_OK);
	YMessenger messenger(target);
	EXPECT_EQ(watch_node(root.NodeRef(), Y_STOP_WATCHING, messenger), Y_OK);
	// The first stop removed the watch, so a second finds nothing to remove. Success here would
	// mean the volume had been registered twice.
	EXPECT_EQ(watch_node(root.NodeRef(), Y_STOP_WATCHING, messenger), Y_BAD_VALUE);

	// Quit has to be called with the looper locked, and it deletes the looper, so target is not
	// touched afterwards.
	if (target->Lock())
		target->Quit();
}

} // namespace
