/*
 * Runs the storage layer's attribute calls against real files, folders and links, then checks the
 * results through the layer and, in places, through the host's own xattr calls. Names and values
 * are computed from an index, so write_many and expect_many agree without sharing data, even
 * across different nodes. The first fixture repeats its tests for a file and a folder, the second
 * gives each test a new file, and the last mounts a file system that has no attributes.
 */
#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/FsInfo.h"
#include "storage/Node.h"
#include "storage/SymLink.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using storage_test::make_folder;
using storage_test::write_file;

namespace {

// 30 values of 3000 bytes make 90,000 bytes, far beyond the 4 KiB or so that ext4 keeps on a node,
// though a single value would still fit.
const int kAttributes = 30;
const size_t kValueSize = 3000;

std::string attribute_name(int i)
{
	return "test:attribute " + std::to_string(i);
}

// Distinct bytes for every attribute, all 256 byte values among them.
std::vector<char> attribute_value(int i, size_t size = kValueSize)
{
	std::vector<char> value(size);
	// 7 is odd, so the pattern passes through all 256 values before it repeats; 13 is odd too, so
	// two indexes below 256 start on different bytes. For i = 1 the bytes run 13, 20, 27 and so
	// on.
	for (size_t j = 0; j < size; j++)
		value[j] = static_cast<char>((j * 7 + i * 13) & 0xff);
	return value;
}

// Rewinds first, so it can be called repeatedly on one node, and sorts so that callers need not
// depend on the listing order. It uses EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<std::string> all_names(YNode& node)
{
	std::vector<std::string> names;
	EXPECT_EQ(node.RewindAttrs(), Y_OK);
	char name[Y_ATTR_NAME_LENGTH];
	status_t status;
	while ((status = node.GetNextAttrName(name)) == Y_OK)
		names.push_back(name);
	// Running out of names is the one accepted way to end the loop; another status fails the test,
	// but the names read so far are still returned.
	EXPECT_EQ(status, Y_ENTRY_NOT_FOUND);
	std::sort(names.begin(), names.end());
	return names;
}

// Each attribute gets its own type code as well as its own bytes, so a mix-up of types shows too.
// A failed ASSERT leaves only this helper; the calling test goes on.
void write_many(YNode& node)
{
	for (int i = 0; i < kAttributes; i++) {
		std::vector<char> value = attribute_value(i);
		ASSERT_EQ(node.WriteAttr(attribute_name(i).c_str(), Y_RAW_TYPE + i, 0, value.data(),
		                         value.size()),
		          static_cast<ssize_t>(value.size()))
		    << i;
	}
}

void expect_many(const YNode& node)
{
	for (int i = 0; i < kAttributes; i++) {
		SCOPED_TRACE(i);
		attr_info info;
		ASSERT_EQ(node.GetAttrInfo(attribute_name(i).c_str(), &info), Y_OK);
		EXPECT_EQ(info.type, Y_RAW_TYPE + i);
		EXPECT_EQ(info.size, static_cast<off_t>(kValueSize));
		// The 10 spare bytes show that a read stops at the end of the value: it must return 3000,
		// not 3010. The type passed is 0, and the read must succeed although the stored type
		// differs.
		std::vector<char> read(kValueSize + 10);
		ASSERT_EQ(node.ReadAttr(attribute_name(i).c_str(), 0, 0, read.data(), read.size()),
		          static_cast<ssize_t>(kValueSize));
		// Comparing vectors compares their sizes too, so the spare bytes have to go first.
		read.resize(kValueSize);
		EXPECT_EQ(read, attribute_value(i));
	}
}

// The node's extended attributes in the user namespace, as the host lists
// them; with minimumSize, only those holding more bytes than that.
std::vector<std::string> user_xattrs(const std::string& path, ssize_t minimumSize = -1)
{
	std::vector<char> buffer(65536);
	// The l variants look at a link itself rather than its target. The names come back to back,
	// each ended by a null byte, hence the step of strlen + 1 below. On failure the length is -1
	// and the loop does not run.
	ssize_t length = llistxattr(path.c_str(), buffer.data(), buffer.size());
	std::vector<std::string> names;
	for (ssize_t i = 0; i < length; i += strlen(buffer.data() + i) + 1) {
		std::string name = buffer.data() + i;
		// With no buffer, lgetxattr returns the value's size. The default minimum of -1 therefore
		// lets empty values through, as 0 > -1.
		if (name.rfind("user.", 0) == 0 &&
		    lgetxattr(path.c_str(), name.c_str(), nullptr, 0) > minimumSize)
			names.push_back(name);
	}
	return names;
}

std::vector<std::string> expected_names()
{
	std::vector<std::string> names;
	for (int i = 0; i < kAttributes; i++)
		names.push_back(attribute_name(i));
	// Sorted as text, like the result of all_names: "test:attribute 10" comes before
	// "test:attribute 2".
	std::sort(names.begin(), names.end());
	return names;
}

class AttributesTest : public ::testing::TestWithParam<bool>
{
protected:
	// The parameter picks the kind of node: true makes a folder, false a file. If mkdir fails, the
	// fatal failure here keeps the test body from running.
	void SetUp() override
	{
		fFolder = make_folder();
		fPath = fFolder + "/node";
		if (GetParam())
			ASSERT_EQ(mkdir(fPath.c_str(), 0755), 0);
		else
			write_file(fPath, "contents");
	}

	std::string fFolder;
	std::string fPath;
};

TEST_P(AttributesTest, ManyLargeAttributesAreAllKept)
{
	YNode node(fPath.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);
	write_many(node);
	EXPECT_EQ(all_names(node), expected_names());
	expect_many(node);
	// Read again through a node opened anew.
	YNode again(fPath.c_str());
	expect_many(again);
	EXPECT_EQ(all_names(again), expected_names());

	// ext4 keeps about 4 KiB of attributes on a node: most went to the store,
	// leaving a small stub on the node.
	EXPECT_LT(user_xattrs(fPath, 100).size(), static_cast<size_t>(kAttributes) / 2);
	// Each name is removed twice: the second call must find nothing, so a copy left behind by the
	// first would show.
	for (int i = 0; i < kAttributes; i++) {
		ASSERT_EQ(node.RemoveAttr(attribute_name(i).c_str()), Y_OK) << i;
		EXPECT_EQ(node.RemoveAttr(attribute_name(i).c_str()), Y_ENTRY_NOT_FOUND);
	}
	EXPECT_TRUE(all_names(node).empty());
	char byte;
	// A lookup by name must agree with the empty listing.
	EXPECT_EQ(node.ReadAttr(attribute_name(0).c_str(), 0, 0, &byte, 1), Y_ENTRY_NOT_FOUND);
	// Nothing of the layer's own is left on the node.
	EXPECT_TRUE(user_xattrs(fPath).empty());
}

TEST_P(AttributesTest, ACopyThroughTheLayerKeepsThem)
{
	YNode source(fPath.c_str());
	write_many(source);
	// /dev/shm is usually a tmpfs on Linux, so the second round can copy to a different file
	// system from the source's.
	for (const std::string& base : {fFolder, make_folder("/dev/shm")}) {
		SCOPED_TRACE(base);
		std::string copyPath = base + "/copy";
		if (GetParam()) {
			ASSERT_EQ(mkdir(copyPath.c_str(), 0755), 0);
		} else {
			// Only the file's data is copied by hand here; the attributes must arrive through
			// copy_attributes alone. Y_FAIL_IF_EXISTS makes sure the target is a new file.
			YFile from(fPath.c_str(), Y_READ_ONLY);
			YFile to(copyPath.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
			ASSERT_EQ(to.InitCheck(), Y_OK);
			char buffer[4096];
			ssize_t length;
			while ((length = from.Read(buffer, sizeof(buffer))) > 0)
				ASSERT_EQ(to.Write(buffer, length), length);
		}
		YNode target(copyPath.c_str());
		ASSERT_EQ(copy_attributes(source, target), Y_OK);
		expect_many(target);
		EXPECT_EQ(all_names(target), expected_names());
	}
}

INSTANTIATE_TEST_SUITE_P(FileAndFolder, AttributesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
	                         // Gives readable test names that end in /File or /Folder instead of
	                         // /0 or /1.
	                         return info.param ? "Folder" : "File";
                         });

class NodeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fFolder = make_folder();
		fPath = fFolder + "/file";
		write_file(fPath, "contents");
	}

	std::string fFolder;
	std::string fPath;
};

// A write at offset 0 starts the value afresh, while a write further in keeps what lies before it.
// The steps build on each other, so their order matters.
TEST_F(NodeTest, WritesAtOffsetsKeepTheRest)
{
	YNode node(fPath.c_str());
	char buffer[64];
	ASSERT_EQ(node.WriteAttr("text", Y_STRING_TYPE, 0, "hello", 5), 5);
	ASSERT_EQ(node.WriteAttr("text", Y_STRING_TYPE, 5, " world", 6), 6);
	ASSERT_EQ(node.ReadAttr("text", Y_STRING_TYPE, 0, buffer, sizeof(buffer)), 11);
	EXPECT_EQ(std::string(buffer, 11), "hello world");
	ASSERT_EQ(node.WriteAttr("text", Y_STRING_TYPE, 0, "J", 1), 1); // from the start: replaced
	ASSERT_EQ(node.ReadAttr("text", Y_STRING_TYPE, 0, buffer, sizeof(buffer)), 1);
	// One byte "J", three zeros up to offset 4 and two new bytes make 6. The write also changes
	// the type from string to raw, which GetAttrInfo confirms below.
	ASSERT_EQ(node.WriteAttr("text", Y_RAW_TYPE, 4, "xy", 2), 2); // a gap is zeros
	ASSERT_EQ(node.ReadAttr("text", Y_RAW_TYPE, 0, buffer, sizeof(buffer)), 6);
	EXPECT_EQ(std::string(buffer, 6), std::string("J\0\0\0xy", 6));
	EXPECT_EQ(node.ReadAttr("text", Y_RAW_TYPE, 4, buffer, 1), 1);
	EXPECT_EQ(buffer[0], 'x');
	// Reading past the end gives 0 bytes, not an error.
	EXPECT_EQ(node.ReadAttr("text", Y_RAW_TYPE, 100, buffer, 1), 0);
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("text", &info), Y_OK);
	EXPECT_EQ(info.type, Y_RAW_TYPE);
	EXPECT_EQ(info.size, 6);

	// On disk: "user." + the name, the big-endian type code, then the data.
	char raw[16];
	// 4 bytes of type code and 6 of data make 10.
	ASSERT_EQ(getxattr(fPath.c_str(), "user.text", raw, sizeof(raw)), 10);
	EXPECT_EQ(std::string(raw, 4), "RAWT");

	// An empty value is an attribute too.
	ASSERT_EQ(node.WriteAttr("empty", Y_STRING_TYPE, 0, nullptr, 0), 0);
	// Success with size 0 tells an empty value from a missing attribute.
	ASSERT_EQ(node.GetAttrInfo("empty", &info), Y_OK);
	EXPECT_EQ(info.size, 0);
}

TEST_F(NodeTest, BadCallsFailCleanly)
{
	YNode node(fPath.c_str());
	char buffer[8];
	EXPECT_EQ(node.WriteAttr("a", Y_RAW_TYPE, 0, nullptr, 4), Y_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("a", Y_RAW_TYPE, -1, buffer, 4), Y_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr(nullptr, Y_RAW_TYPE, 0, buffer, 4), Y_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("", Y_RAW_TYPE, 0, buffer, 4), Y_BAD_VALUE);
	// A name of Y_ATTR_NAME_LENGTH characters leaves no room for the ending null byte; one
	// character fewer is accepted further down.
	EXPECT_EQ(
	    node.WriteAttr(std::string(Y_ATTR_NAME_LENGTH, 'n').c_str(), Y_RAW_TYPE, 0, buffer, 4),
	    Y_NAME_TOO_LONG);
	EXPECT_EQ(node.ReadAttr("missing", 0, 0, buffer, sizeof(buffer)), Y_ENTRY_NOT_FOUND);
	// The null buffer is reported ahead of the missing attribute.
	EXPECT_EQ(node.ReadAttr("missing", 0, 0, nullptr, 4), Y_BAD_VALUE);
	EXPECT_EQ(node.RemoveAttr("missing"), Y_ENTRY_NOT_FOUND);
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("missing", &info), Y_ENTRY_NOT_FOUND);

	// 64 KiB is the most one attribute holds.
	std::vector<char> largest = attribute_value(1, Y_MAX_ATTR_SIZE);
	ASSERT_EQ(node.WriteAttr("largest", Y_RAW_TYPE, 0, largest.data(), largest.size()),
	          static_cast<ssize_t>(largest.size()));
	std::vector<char> back(Y_MAX_ATTR_SIZE);
	ASSERT_EQ(node.ReadAttr("largest", 0, 0, back.data(), back.size()),
	          static_cast<ssize_t>(back.size()));
	EXPECT_EQ(back, largest);
	std::vector<char> tooLarge(Y_MAX_ATTR_SIZE + 1);
	EXPECT_EQ(node.WriteAttr("larger", Y_RAW_TYPE, 0, tooLarge.data(), tooLarge.size()),
	          Y_BAD_VALUE);
	// The limit applies to where the write ends, not to its length: the same data fits at offset 0
	// but ends one byte too far at offset 1.
	EXPECT_EQ(node.WriteAttr("largest", Y_RAW_TYPE, 1, largest.data(), largest.size()),
	          Y_BAD_VALUE);

	// A name that fits no extended attribute ("user." + 250 bytes at most).
	std::string longName(Y_ATTR_NAME_LENGTH - 1, 'l');
	ASSERT_EQ(node.WriteAttr(longName.c_str(), Y_INT32_TYPE, 0, "abcd", 4), 4);
	ASSERT_EQ(node.ReadAttr(longName.c_str(), 0, 0, buffer, sizeof(buffer)), 4);

	// The layer's own names are neither shown nor written.
	EXPECT_EQ(node.WriteAttr("orchard-layer.store", Y_RAW_TYPE, 0, "x", 1), Y_NOT_ALLOWED);
	for (const std::string& name : all_names(node))
		EXPECT_NE(name.rfind("orchard-layer.", 0), 0u) << name;
}

TEST_F(NodeTest, RenameAttrNeverReplacesAnother)
{
	YNode node(fPath.c_str());
	ASSERT_EQ(node.WriteAttr("one", Y_INT32_TYPE, 0, "1111", 4), 4);
	ASSERT_EQ(node.WriteAttr("two", Y_INT32_TYPE, 0, "2222", 4), 4);
	EXPECT_EQ(node.RenameAttr("one", "two"), Y_FILE_EXISTS);
	// This succeeds only if the refused rename above left "one" in place.
	ASSERT_EQ(node.RenameAttr("one", "three"), Y_OK);
	char buffer[4];
	EXPECT_EQ(node.ReadAttr("one", 0, 0, buffer, 4), Y_ENTRY_NOT_FOUND);
	ASSERT_EQ(node.ReadAttr("three", 0, 0, buffer, 4), 4);
	EXPECT_EQ(std::string(buffer, 4), "1111");
	EXPECT_EQ(node.RenameAttr("missing", "four"), Y_ENTRY_NOT_FOUND);
}

TEST_F(NodeTest, LinksAndTheRootOfAllVolumesKeepAttributesToo)
{
	// Linux refuses user attributes on links: the store keeps them.
	ASSERT_EQ(symlink("file", (fFolder + "/link").c_str()), 0);
	YSymLink link((fFolder + "/link").c_str());
	ASSERT_EQ(link.InitCheck(), Y_OK);
	std::vector<char> value = attribute_value(3, 100);
	ASSERT_EQ(link.WriteAttr("_orc/pinfo_le", Y_RAW_TYPE, 0, value.data(), value.size()), 100);
	// Opened by path as a plain node, the link must still be the link itself and not the file it
	// points to.
	YNode again((fFolder + "/link").c_str());
	std::vector<char> back(100);
	ASSERT_EQ(again.ReadAttr("_orc/pinfo_le", 0, 0, back.data(), back.size()), 100);
	EXPECT_EQ(back, value);
	EXPECT_EQ(all_names(again), std::vector<std::string>{"_orc/pinfo_le"});
	// The target keeps none of them.
	YNode target(fPath.c_str());
	EXPECT_TRUE(all_names(target).empty());

	// Even "/" has a parent entry in this layer, and that entry must open as a node that takes
	// attributes.
	YEntry slash("/");
	YEntry rootEntry;
	ASSERT_EQ(slash.GetParent(&rootEntry), Y_OK);
	YNode root(&rootEntry);
	ASSERT_EQ(root.InitCheck(), Y_OK);
	ASSERT_EQ(root.WriteAttr("test:root", Y_INT32_TYPE, 0, "abcd", 4), 4);
	char buffer[4];
	// A second node object reads the value, so it cannot live merely in the first one. It is then
	// removed, as this node is not part of the test's own folder.
	EXPECT_EQ(YNode(&rootEntry).ReadAttr("test:root", 0, 0, buffer, 4), 4);
	EXPECT_EQ(root.RemoveAttr("test:root"), Y_OK);
}

TEST_F(NodeTest, ANewNodeOnAReusedInodeStartsWithNone)
{
	// Another program removes a node whose attributes lie in the store, and
	// the file system gives its inode to a new node.
	for (bool asLink : {false, true}) {
		SCOPED_TRACE(asLink ? "link" : "file");
		std::string path = fFolder + (asLink ? "/reused-link" : "/reused");
		auto make = [&] {
			if (asLink) {
				ASSERT_EQ(symlink("target", path.c_str()), 0);
			} else {
				write_file(path, "");
			}
		};
		make();
		struct stat first;
		ASSERT_EQ(lstat(path.c_str(), &first), 0);
		{
			YNode node(path.c_str());
			write_many(node);
		}
		bool reused = false;
		// unlink goes straight to the host, so the layer is not told of the removal. The loop
		// stops with the node that got the old inode number still in place.
		for (int tries = 0; tries < 500 && !reused; tries++) {
			ASSERT_EQ(unlink(path.c_str()), 0);
			make();
			struct stat now;
			ASSERT_EQ(lstat(path.c_str(), &now), 0);
			reused = now.st_ino == first.st_ino;
		}
		// Which number a new node gets is up to the file system, so no reuse in 500 tries skips
		// the test instead of failing it.
		if (!reused) {
			GTEST_SKIP() << "the file system gave no inode twice";
		}
		YNode fresh(path.c_str());
		EXPECT_TRUE(all_names(fresh).empty());
		char byte;
		EXPECT_EQ(fresh.ReadAttr(attribute_name(0).c_str(), 0, 0, &byte, 1), Y_ENTRY_NOT_FOUND);
		// A first write to the new node must not bring the old node's attributes back into the
		// listing.
		ASSERT_EQ(fresh.WriteAttr("own", Y_INT32_TYPE, 0, "abcd", 4), 4);
		EXPECT_EQ(all_names(fresh), std::vector<std::string>{"own"});
	}
}

// A file system without extended attributes: a loop-mounted vfat image, or
// where the kernel has no vfat, a ramfs (mounting takes root).
class NoAttributesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (!storage_test::is_root())
			GTEST_SKIP() << "mounting a file system without attributes takes root";
		std::string folder = make_folder("/tmp");
		fMount = folder + "/mnt";
		ASSERT_EQ(mkdir(fMount.c_str(), 0755), 0);
		const char* mkfs = access("/usr/sbin/mkfs.vfat", X_OK) == 0 ? "/usr/sbin/mkfs.vfat"
		                   : access("/sbin/mkfs.vfat", X_OK) == 0   ? "/sbin/mkfs.vfat"
		                                                            : nullptr;
		if (mkfs != nullptr) {
			std::string image = folder + "/vfat.img";
			{
				// The block closes the image file at its full 8 MiB before mkfs formats it.
				YFile file(image.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
				ASSERT_EQ(file.SetSize(8 * 1024 * 1024), Y_OK);
			}
			ASSERT_EQ(storage_test::run({mkfs, image}), 0);
			// A failed mount is tolerated and leads to the ramfs attempt, whereas a failed mkfs
			// above fails the test.
			if (storage_test::run({"/bin/mount", "-o", "loop", image, fMount}) == 0)
				fType = "vfat";
		}
		if (fType.empty() && storage_test::run({"/bin/mount", "-t", "ramfs", "ramfs", fMount}) == 0)
			fType = "ramfs";
		if (fType.empty())
			GTEST_SKIP() << "neither a vfat image nor a ramfs could be mounted here";
	}

	void TearDown() override
	{
		// gtest calls TearDown even after SetUp has skipped, so an empty fType is what tells that
		// there is nothing to unmount.
		if (!fType.empty()) {
			EXPECT_EQ(storage_test::run({"/bin/umount", fMount}), 0);
		}
	}

	std::string fMount;
	// Doubles as the flag for a successful mount and as the name that fs_stat_dev is expected to
	// report.
	std::string fType;
};

TEST_F(NoAttributesTest, AttributeCallsAnswerWithAnError)
{
	write_file(fMount + "/file", "x");
	YNode node((fMount + "/file").c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);
	EXPECT_EQ(node.WriteAttr("a", Y_RAW_TYPE, 0, "x", 1), Y_UNSUPPORTED);
	char byte;
	EXPECT_EQ(node.ReadAttr("a", 0, 0, &byte, 1), Y_UNSUPPORTED);
	// On other file systems a name this long is accepted although it fits no extended attribute;
	// here it must be refused like a short one.
	EXPECT_EQ(
	    node.WriteAttr(std::string(Y_ATTR_NAME_LENGTH - 1, 'l').c_str(), Y_RAW_TYPE, 0, "x", 1),
	    Y_UNSUPPORTED);
	char name[Y_ATTR_NAME_LENGTH];
	EXPECT_EQ(node.GetNextAttrName(name), Y_UNSUPPORTED);
	EXPECT_EQ(node.RemoveAttr("a"), Y_UNSUPPORTED);

	y_stat st;
	ASSERT_EQ(node.GetStat(&st), Y_OK);
	// The volume is found through the node's device number, and its flags must agree with the
	// errors the calls above returned.
	YVolume volume(st.st_dev);
	ASSERT_EQ(volume.InitCheck(), Y_OK);
	EXPECT_FALSE(volume.KnowsAttr());
	EXPECT_FALSE(volume.KnowsQuery());
	fs_info info;
	ASSERT_EQ(fs_stat_dev(st.st_dev, &info), Y_OK);
	EXPECT_EQ(info.fsh_name, fType);

	// vfat cannot hold symbolic links, so there the creation itself must fail; ramfs can, so the
	// link's attributes are tried instead.
	if (fType == "vfat") {
		YDirectory folder(fMount.c_str());
		EXPECT_EQ(folder.CreateSymLink("link", "file", nullptr), Y_BAD_VALUE);
	} else {
		// A link there has no attributes either, not even in the store.
		ASSERT_EQ(symlink("file", (fMount + "/link").c_str()), 0);
		YNode link((fMount + "/link").c_str());
		EXPECT_EQ(link.WriteAttr("a", Y_RAW_TYPE, 0, "x", 1), Y_UNSUPPORTED);
	}
}

} // namespace
