// Typed attributes under stress: processes and threads on one file, a writer
// killed anywhere, other programs changing the node's extended attributes,
// and the values of other programs that the layer must take as they are.
#include "AttributeTraffic.h"
#include "StorageTestSupport.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace attribute_traffic;
using storage_test::make_folder;
using storage_test::write_file;

namespace {

std::string new_file()
{
	std::string path = make_folder() + "/file";
	write_file(path, "contents");
	return path;
}

std::string join(const std::vector<std::string>& lines)
{
	std::string text;
	for (const std::string& line : lines)
		text += line + "\n";
	return text;
}

// The node's extended attributes in the user namespace.
std::set<std::string> user_xattrs(const std::string& path)
{
	std::vector<char> buffer(65536);
	ssize_t length = llistxattr(path.c_str(), buffer.data(), buffer.size());
	std::set<std::string> names;
	for (ssize_t i = 0; i < length; i += strlen(buffer.data() + i) + 1) {
		if (strncmp(buffer.data() + i, "user.", 5) == 0)
			names.insert(buffer.data() + i);
	}
	return names;
}

// How many rows the attribute store keeps for a node.
int store_rows(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(lstat(path.c_str(), &st), 0);
	std::string database = storage_test::home() + "/data/orchard-layer/attributes.db";
	sqlite3* db = nullptr;
	int rows = -1;
	if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt* count = nullptr;
		if (sqlite3_prepare_v2(db, "SELECT count(*) FROM stored_attributes WHERE node = ?1", -1,
		                       &count, nullptr) == SQLITE_OK) {
			sqlite3_bind_int64(count, 1, static_cast<sqlite3_int64>(st.st_ino));
			if (sqlite3_step(count) == SQLITE_ROW)
				rows = sqlite3_column_int(count, 0);
		}
		sqlite3_finalize(count);
	}
	sqlite3_close(db);
	return rows;
}

std::vector<std::string> layer_names(YNode& node)
{
	std::vector<std::string> names;
	EXPECT_EQ(node.RewindAttrs(), Y_OK);
	char name[Y_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == Y_OK)
		names.push_back(name);
	std::sort(names.begin(), names.end());
	return names;
}

// A value as the node keeps it: the big-endian type, then the data.
std::string node_copy(type_code type, const std::string& data)
{
	std::string bytes(4, '\0');
	for (int i = 0; i < 4; i++)
		bytes[i] = static_cast<char>(type >> (24 - 8 * i));
	return bytes + data;
}

TEST(TypedAttributesTest, TwoProcessesAndTheirThreadsLoseNothing)
{
	std::string path = new_file();
	std::vector<Operation> log;
	{
		YNode node(path.c_str());
		for (int i = 0; i < kSteadyCount; i++) {
			std::vector<char> value = make_value(1000, 1, i % 3);
			Operation operation = {kSteadyNames[i], true, 1000, 1, monotonic_now(), 0};
			ASSERT_EQ(
			    node.WriteAttr(kSteadyNames[i], value_type(1000, 1), 0, value.data(), value.size()),
			    static_cast<ssize_t>(value.size()));
			operation.end = monotonic_now();
			log.push_back(operation);
		}
	}

	// Both processes run for the same two and a half seconds.
	int64 deadline = monotonic_now() + 2500000000LL;
	std::string childLog = make_folder() + "/log";
	std::string childProblems;
	int childStatus = -1;
	std::thread child([&] {
		childProblems = test_process::capture({ATTRIBUTE_WORKER_PATH, "traffic", path, "100", "3",
		                                       std::to_string(deadline), childLog},
		                                      &childStatus);
	});
	std::vector<std::string> problems;
	run_traffic(path, 0, 3, deadline, &log, &problems);
	child.join();
	EXPECT_TRUE(problems.empty()) << join(problems);
	EXPECT_EQ(childStatus, 0) << childProblems;
	ASSERT_TRUE(parse_log(storage_test::read_file(childLog), &log));
	size_t stored = std::count_if(log.begin(), log.end(), [](const Operation& operation) {
		return operation.writer >= 100 && operation.writer < 1000;
	});
	EXPECT_GT(stored, 10u) << "the other process hardly wrote";

	problems.clear();
	check_outcome(path, log, &problems);
	EXPECT_TRUE(problems.empty()) << join(problems);

	// Removed, they leave nothing of the layer's behind, on the node or in
	// the store.
	YNode node(path.c_str());
	for (int i = 0; i < kSteadyCount; i++)
		EXPECT_EQ(node.RemoveAttr(kSteadyNames[i]), Y_OK);
	for (int i = 0; i < kChurnCount; i++)
		node.RemoveAttr(kChurnNames[i]);
	EXPECT_TRUE(layer_names(node).empty());
	EXPECT_TRUE(user_xattrs(path).empty());
	EXPECT_EQ(store_rows(path), 0);
}

// A worker process writing one attribute, with its output read line by line.
class Writer
{
public:
	Writer(const std::string& path, uint32 firstSequence)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		std::string first = std::to_string(firstSequence);
		const char* argv[] = {ATTRIBUTE_WORKER_PATH, "writes", path.c_str(), first.c_str(),
		                      nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		if (posix_spawn(&fPid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);
		fOutput = fds[0];
	}

	~Writer()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (fOutput >= 0)
			close(fOutput);
	}

	bool Started() const { return fPid > 0; }

	// Reads the worker's lines until it has begun write number `begun` of
	// this run (false when it ended first).
	bool WaitUntilBegun(int begun)
	{
		while (fBegun < begun) {
			if (!_ReadLine())
				return false;
		}
		return true;
	}

	// Kills the worker and reads what it said before it died.
	void Kill()
	{
		kill(fPid, SIGKILL);
		int status;
		waitpid(fPid, &status, 0);
		fPid = -1;
		while (_ReadLine()) {
		}
	}

	std::optional<uint32> LastBegun() const { return fLastBegun; }
	std::optional<uint32> LastDone() const { return fLastDone; }

private:
	bool _ReadLine()
	{
		size_t end;
		while ((end = fPending.find('\n')) == std::string::npos) {
			char buffer[256];
			ssize_t length = read(fOutput, buffer, sizeof(buffer));
			if (length <= 0)
				return false;
			fPending.append(buffer, static_cast<size_t>(length));
		}
		std::string line = fPending.substr(0, end);
		fPending.erase(0, end + 1);
		uint32 sequence = static_cast<uint32>(strtoul(line.c_str() + 2, nullptr, 10));
		if (line[0] == 'b') {
			fLastBegun = sequence;
			fBegun++;
		} else if (line[0] == 'd') {
			fLastDone = sequence;
		}
		return true;
	}

	pid_t fPid = -1;
	int fOutput = -1;
	std::string fPending;
	int fBegun = 0;
	std::optional<uint32> fLastBegun, fLastDone;
};

TEST(TypedAttributesTest, AWriterKilledAnywhereLeavesTheOldValueOrTheNew)
{
	std::string path = new_file();
	unsigned randomStart = static_cast<unsigned>(monotonic_now());
	SCOPED_TRACE("randomStart " + std::to_string(randomStart));
	std::mt19937 random(randomStart);
	std::vector<char> buffer(Y_MAX_ATTR_SIZE + 1);
	YNode node(path.c_str());
	// The value before each run: none, or the sequence of the write left.
	std::optional<uint32> before;
	uint32 next = 1;
	const int kRuns = 30;
	for (int run = 0; run < kRuns; run++) {
		SCOPED_TRACE("run " + std::to_string(run));
		Writer writer(path, next);
		ASSERT_TRUE(writer.Started());
		ASSERT_TRUE(writer.WaitUntilBegun(1 + static_cast<int>(random() % 3)));
		// A random moment of the writes begun: where the kill lands, not a
		// wait for anything.
		std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
		writer.Kill();
		ASSERT_TRUE(writer.LastBegun().has_value());
		uint32 begun = *writer.LastBegun();
		// Killed during write `begun`, the old value is the last one done, or
		// the one before the run; killed after it, only its value is right.
		bool during = writer.LastDone() != begun;
		std::optional<uint32> old = writer.LastDone().has_value() ? writer.LastDone() : before;
		next = begun + 1;

		ssize_t length = node.ReadAttr(kKilledName, 0, 0, buffer.data(), buffer.size());
		std::optional<uint32> found;
		if (length == Y_ENTRY_NOT_FOUND) {
			EXPECT_TRUE(during && !old.has_value()) << "the attribute is lost";
		} else {
			ASSERT_GE(length, 0);
			std::vector<char> data(buffer.begin(), buffer.begin() + length);
			attr_info info;
			ASSERT_EQ(node.GetAttrInfo(kKilledName, &info), Y_OK);
			uint32 who, sequence;
			ASSERT_TRUE(check_value(info.type, data, &who, &sequence))
			    << "a damaged value of " << length << " bytes";
			EXPECT_TRUE(sequence == begun || (during && sequence == old))
			    << "write " << sequence << " is left; write " << begun
			    << (during ? " was under way, the one before " : " was done, after ")
			    << (old.has_value() ? std::to_string(*old) : "none");
			found = sequence;
		}
		before = found;

		// Removed by the layer or by another program, the value leaves no
		// older one behind from a killed write.
		if (run % 3 == 1) {
			EXPECT_EQ(node.RemoveAttr(kKilledName), found.has_value() ? Y_OK : Y_ENTRY_NOT_FOUND);
			before.reset();
		} else if (run % 3 == 2 && found.has_value()) {
			ASSERT_EQ(lremovexattr(path.c_str(), (std::string("user.") + kKilledName).c_str()), 0);
			before.reset();
		}
		if (!before.has_value()) {
			EXPECT_EQ(node.ReadAttr(kKilledName, 0, 0, buffer.data(), buffer.size()),
			          Y_ENTRY_NOT_FOUND);
			EXPECT_TRUE(layer_names(node).empty());
		}
	}

	// What the killed writers left in the store is gone with the next write
	// and removal.
	std::vector<char> value = make_value(1, 1, 2);
	ASSERT_EQ(node.WriteAttr(kKilledName, value_type(1, 1), 0, value.data(), value.size()),
	          static_cast<ssize_t>(value.size()));
	EXPECT_EQ(store_rows(path), 1);
	ASSERT_EQ(node.RemoveAttr(kKilledName), Y_OK);
	EXPECT_EQ(store_rows(path), 0);
	EXPECT_TRUE(user_xattrs(path).empty());
}

// What another program does to the node's copies, step by step, with what
// the layer must read after each step.
enum class Step {
	kLayerSmall,   // the layer writes a small value
	kLayerLarge,   // the layer writes a value that goes to the store
	kLayerRemove,  // the layer removes the attribute
	kOutsideSet,   // another program sets the node's copy
	kOutsideRemove // another program removes the node's copy
};

TEST(TypedAttributesTest, OtherProgramsChangingTheNodesCopyBringNoOldValueBack)
{
	const std::vector<std::vector<Step>> cases = {
	    {Step::kLayerLarge, Step::kOutsideSet, Step::kOutsideRemove},
	    {Step::kLayerLarge, Step::kOutsideRemove},
	    {Step::kLayerLarge, Step::kOutsideSet, Step::kLayerRemove},
	    {Step::kLayerSmall, Step::kLayerLarge, Step::kOutsideSet, Step::kOutsideRemove},
	    {Step::kLayerLarge, Step::kLayerSmall, Step::kOutsideRemove},
	    {Step::kLayerLarge, Step::kLayerLarge, Step::kOutsideRemove, Step::kLayerLarge},
	    {Step::kLayerLarge, Step::kOutsideSet, Step::kLayerLarge, Step::kOutsideSet},
	    {Step::kOutsideSet, Step::kLayerLarge, Step::kLayerSmall, Step::kLayerRemove},
	};
	const std::string xattr = "user.test:x";
	std::vector<char> buffer(Y_MAX_ATTR_SIZE + 1);
	for (size_t c = 0; c < cases.size(); c++) {
		SCOPED_TRACE("case " + std::to_string(c));
		std::string path = new_file();
		YNode node(path.c_str());
		// What the attribute holds now: its writer's sequence, none if absent.
		std::optional<uint32> expected;
		uint32 sequence = 0;
		for (size_t s = 0; s < cases[c].size(); s++) {
			SCOPED_TRACE("step " + std::to_string(s));
			Step step = cases[c][s];
			sequence++;
			if (step == Step::kLayerSmall || step == Step::kLayerLarge) {
				std::vector<char> value =
				    make_value(1, sequence, step == Step::kLayerLarge ? 2 : 0);
				ASSERT_EQ(node.WriteAttr("test:x", value_type(1, sequence), 0, value.data(),
				                         value.size()),
				          static_cast<ssize_t>(value.size()));
				expected = sequence;
			} else if (step == Step::kOutsideSet) {
				std::vector<char> value = make_value(2, sequence, 0);
				std::string bytes =
				    node_copy(value_type(2, sequence), std::string(value.begin(), value.end()));
				ASSERT_EQ(lsetxattr(path.c_str(), xattr.c_str(), bytes.data(), bytes.size(), 0), 0);
				expected = sequence;
			} else if (step == Step::kLayerRemove) {
				ASSERT_EQ(node.RemoveAttr("test:x"), Y_OK);
				expected.reset();
			} else {
				ASSERT_EQ(lremovexattr(path.c_str(), xattr.c_str()), 0);
				expected.reset();
			}

			ssize_t length = node.ReadAttr("test:x", 0, 0, buffer.data(), buffer.size());
			std::vector<std::string> names = layer_names(node);
			if (!expected.has_value()) {
				EXPECT_EQ(length, Y_ENTRY_NOT_FOUND);
				EXPECT_TRUE(names.empty());
				continue;
			}
			ASSERT_GE(length, 0);
			uint32 writer, found;
			std::vector<char> data(buffer.begin(), buffer.begin() + length);
			ASSERT_TRUE(check_data(data, &writer, &found));
			EXPECT_EQ(found, *expected);
			EXPECT_EQ(names, std::vector<std::string>{"test:x"});
		}
	}
}

TEST(TypedAttributesTest, ACopyByAnotherProgramDoesNotShowValuesLeftInTheStore)
{
	std::string path = new_file();
	YNode node(path.c_str());
	std::vector<char> large = make_value(1, 1, 2);
	ASSERT_EQ(node.WriteAttr("test:large", value_type(1, 1), 0, large.data(), large.size()),
	          static_cast<ssize_t>(large.size()));
	ASSERT_EQ(node.WriteAttr("test:small", Y_INT32_TYPE, 0, "1234", 4), 4);

	// The copy keeps every extended attribute byte for byte, as
	// cp --preserve=xattr does; the store knows nothing of it.
	std::string copyPath = make_folder() + "/copy";
	write_file(copyPath, "contents");
	for (const std::string& name : user_xattrs(path)) {
		std::vector<char> value(65536);
		ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
		ASSERT_GE(length, 0);
		ASSERT_EQ(lsetxattr(copyPath.c_str(), name.c_str(), value.data(), length, 0), 0);
	}
	YNode copy(copyPath.c_str());
	EXPECT_EQ(layer_names(copy), std::vector<std::string>{"test:small"});
	attr_info info;
	EXPECT_EQ(copy.GetAttrInfo("test:large", &info), Y_ENTRY_NOT_FOUND);
	char small[4];
	EXPECT_EQ(copy.ReadAttr("test:small", 0, 0, small, 4), 4);

	// The copy's own large value, written anew, is its own.
	std::vector<char> other = make_value(2, 1, 2);
	ASSERT_EQ(copy.WriteAttr("test:large", value_type(2, 1), 0, other.data(), other.size()),
	          static_cast<ssize_t>(other.size()));
	std::vector<char> buffer(Y_MAX_ATTR_SIZE);
	ASSERT_EQ(node.ReadAttr("test:large", 0, 0, buffer.data(), buffer.size()),
	          static_cast<ssize_t>(large.size()));
	buffer.resize(large.size());
	EXPECT_EQ(buffer, large);
}

TEST(TypedAttributesTest, ValuesOfOtherProgramsAndOfTheStubsTypeKeepTheirShape)
{
	// Shorter than a type code: raw data, copied as it is.
	for (const std::string& raw : {std::string(), std::string("a"), std::string("ab\0", 3)}) {
		SCOPED_TRACE(raw.size());
		std::string path = new_file();
		ASSERT_EQ(lsetxattr(path.c_str(), "user.test:tiny", raw.data(), raw.size(), 0), 0);
		YNode source(path.c_str());
		attr_info info;
		ASSERT_EQ(source.GetAttrInfo("test:tiny", &info), Y_OK);
		EXPECT_EQ(info.type, Y_RAW_TYPE);
		EXPECT_EQ(info.size, static_cast<off_t>(raw.size()));

		std::string targetPath = new_file();
		YNode target(targetPath.c_str());
		ASSERT_EQ(copy_attributes(source, target), Y_OK);
		char copied[16];
		ssize_t length = lgetxattr(targetPath.c_str(), "user.test:tiny", copied, sizeof(copied));
		ASSERT_EQ(length, static_cast<ssize_t>(raw.size()));
		EXPECT_EQ(std::string(copied, length), raw);
	}

	// A program's value of the type the layer's stubs carry is a value like
	// any other, whatever its size.
	std::string path = new_file();
	YNode node(path.c_str());
	const type_code kStubLike = 'olst';
	for (const std::string& value : {std::string("12345678"), std::string("123"), std::string()}) {
		SCOPED_TRACE(value.size());
		ASSERT_EQ(node.WriteAttr("test:odd", kStubLike, 0, value.data(), value.size()),
		          static_cast<ssize_t>(value.size()));
		attr_info info;
		ASSERT_EQ(YNode(path.c_str()).GetAttrInfo("test:odd", &info), Y_OK);
		EXPECT_EQ(info.type, kStubLike);
		char back[16];
		ASSERT_EQ(node.ReadAttr("test:odd", 0, 0, back, sizeof(back)),
		          static_cast<ssize_t>(value.size()));
		EXPECT_EQ(std::string(back, value.size()), value);
	}
}

TEST(TypedAttributesTest, ANodeWithNoRoomEvenForAStubRefusesTheWriteAndKeepsTheRest)
{
	std::string path = new_file();
	YNode node(path.c_str());
	// Long names make large stubs: ext4 has room for a dozen or so.
	auto name = [](int i) { return std::to_string(i) + std::string(230, 'n'); };
	int written = 0;
	status_t refused = Y_OK;
	for (; written < 100; written++) {
		std::vector<char> value = make_value(1, written, 1);
		ssize_t result = node.WriteAttr(name(written).c_str(), value_type(1, written), 0,
		                                value.data(), value.size());
		if (result < 0) {
			refused = static_cast<status_t>(result);
			break;
		}
		ASSERT_EQ(result, static_cast<ssize_t>(value.size()));
	}
	if (written < 100) {
		EXPECT_EQ(refused, Y_DEVICE_FULL);
		attr_info info;
		EXPECT_EQ(node.GetAttrInfo(name(written).c_str(), &info), Y_ENTRY_NOT_FOUND);
	}
	std::vector<char> buffer(Y_MAX_ATTR_SIZE);
	for (int i = 0; i < written; i++) {
		SCOPED_TRACE(i);
		ssize_t length = node.ReadAttr(name(i).c_str(), 0, 0, buffer.data(), buffer.size());
		ASSERT_GE(length, 0);
		attr_info info;
		ASSERT_EQ(node.GetAttrInfo(name(i).c_str(), &info), Y_OK);
		uint32 writer, sequence;
		std::vector<char> data(buffer.begin(), buffer.begin() + length);
		ASSERT_TRUE(check_value(info.type, data, &writer, &sequence));
		EXPECT_EQ(sequence, static_cast<uint32>(i));
	}
	EXPECT_EQ(layer_names(node).size(), static_cast<size_t>(written));
}

} // namespace
