/*
 * Puts concurrent load on the attributes of one file and then judges what is left. Each thread
 * works through its own YNode and keeps its own log, while the list of problems is shared under a
 * lock. Values carry a stamp and a computed pattern, so a reader can verify one without knowing
 * what was written. The steady attributes must exist before run_traffic starts, and check_outcome
 * needs the joined logs of all writers after they have stopped. format_log and parse_log carry a
 * log between processes as text.
 */
#include "AttributeTraffic.h"

#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace attribute_traffic {

const char* const kSteadyNames[] = {"test:steady 0", "test:steady 1", "test:steady 2"};
const char* const kChurnNames[] = {"test:churn 0", "test:churn 1", "test:churn 2"};
const int kSteadyCount = 3;
const int kChurnCount = 3;
const char* const kKilledName = "test:killed";
const uint32 kKilledWriter = 99;

namespace {

const uint32 kMagic = 0x7e57a77e;
// Four 32-bit numbers: magic, writer, sequence and the size of the whole value.
const size_t kStampSize = 16;

// Copies the bytes because a position in a char buffer need not be aligned for a uint32.
uint32 read32(const char* bytes)
{
	uint32 value;
	memcpy(&value, bytes, sizeof(value));
	return value;
}

// Depends on the write as well as the position, so bytes left over from another write tend to
// show. Writer 1, sequence 2, position 16 gives 2096 + 7 + 26 = 2129, which is 81 in the low byte.
char pattern_byte(uint32 writer, uint32 sequence, size_t i)
{
	return static_cast<char>((i * 131 + writer * 7 + sequence * 13) & 0xff);
}

std::string describe(const Operation& operation)
{
	std::ostringstream text;
	if (operation.write)
		text << "write " << operation.writer << "/" << operation.sequence;
	else
		text << "removal";
	text << " [" << operation.start << ", " << operation.end << "]";
	return text.str();
}

// One thread of traffic: its own node, its own random choices.
void traffic_thread(const std::string& path, uint32 writer, int64 deadline,
                    std::vector<Operation>* log, std::vector<std::string>* problems,
                    std::mutex* problemLock)
{
	// The threads of a run share the problems, hence the lock; log belongs to this thread alone
	// and is appended to without one.
	auto problem = [&](const std::string& text) {
		std::lock_guard<std::mutex> lock(*problemLock);
		problems->push_back("writer " + std::to_string(writer) + ": " + text);
	};
	YNode node(path.c_str());
	if (node.InitCheck() != Y_OK) {
		problem("opening the file failed");
		return;
	}
	// The writer id keeps threads that start together from making the same choices.
	std::mt19937 random(writer * 7919 + static_cast<uint32>(monotonic_now()));
	// One byte more than the largest value, so the buffer never cuts a read at exactly the limit.
	std::vector<char> buffer(Y_MAX_ATTR_SIZE + 1);
	// The only names a listing may give, so the file must carry no other attributes during the
	// traffic.
	std::set<std::string> known;
	for (int i = 0; i < kSteadyCount; i++)
		known.insert(kSteadyNames[i]);
	for (int i = 0; i < kChurnCount; i++)
		known.insert(kChurnNames[i]);
	uint32 sequence = 0;

	while (monotonic_now() < deadline) {
		// Of 100 picks, 35 write and the last 15 list. Picks 35 to 49 remove a churn attribute,
		// but for a steady one they fall through to the read.
		unsigned pick = random() % 100;
		bool steady = random() % 2 == 0;
		std::string name =
		    steady ? kSteadyNames[random() % kSteadyCount] : kChurnNames[random() % kChurnCount];
		if (pick < 35) {
			// Raised before each write, so writer and sequence together name a single write,
			// provided no two threads share an id.
			sequence++;
			std::vector<char> value = make_value(writer, sequence, static_cast<int>(random() % 3));
			// The clock is read before and after the call, so the write took effect somewhere
			// between start and end.
			Operation operation = {name, true, writer, sequence, monotonic_now(), 0};
			ssize_t written = node.WriteAttr(name.c_str(), value_type(writer, sequence), 0,
			                                 value.data(), value.size());
			operation.end = monotonic_now();
			if (written != static_cast<ssize_t>(value.size()))
				problem("writing " + name + " answered " + std::to_string(written));
			log->push_back(operation);
		} else if (pick < 50 && !steady) {
			Operation operation = {name, false, 0, 0, monotonic_now(), 0};
			status_t status = node.RemoveAttr(name.c_str());
			operation.end = monotonic_now();
			// Another thread may have removed it first, so a missing attribute is a good answer
			// here.
			if (status != Y_OK && status != Y_ENTRY_NOT_FOUND)
				problem("removing " + name + " answered " + std::to_string(status));
			log->push_back(operation);
		} else if (pick < 85) {
			attr_info info;
			ssize_t length = node.ReadAttr(name.c_str(), 0, 0, buffer.data(), buffer.size());
			if (length == Y_ENTRY_NOT_FOUND) {
				// A churn attribute may be missing at any moment. A steady one is only ever
				// overwritten, so a miss means that a write let a gap be seen.
				if (steady)
					problem("a read found no " + name + ", which was there all along");
				continue;
			}
			if (length < 0) {
				problem("reading " + name + " answered " + std::to_string(length));
				continue;
			}
			// The type read apart from the value: both of one write or not.
			status_t status = node.GetAttrInfo(name.c_str(), &info);
			if (status == Y_ENTRY_NOT_FOUND && steady)
				problem("the info of " + name + ", which was there all along, was missing");
			// The type is read apart from the value, so only the value is checked.
			std::vector<char> data(buffer.begin(), buffer.begin() + length);
			uint32 who, which;
			if (!check_data(data, &who, &which))
				problem("a read of " + name + " gave a damaged value of " +
				        std::to_string(data.size()) + " bytes");
		} else {
			std::set<std::string> names;
			char attribute[Y_ATTR_NAME_LENGTH];
			// The node keeps its place in the listing between rounds, so each listing starts by
			// rewinding.
			status_t status = node.RewindAttrs();
			while (status == Y_OK && (status = node.GetNextAttrName(attribute)) == Y_OK)
				names.insert(attribute);
			// The loop stops on the first status that is not Y_OK; Y_ENTRY_NOT_FOUND is the plain
			// end of the list, and a failed rewind also lands here.
			if (status != Y_ENTRY_NOT_FOUND)
				problem("listing answered " + std::to_string(status));
			// Churn names may come and go while the listing runs, so only the steady ones are
			// required.
			for (int i = 0; i < kSteadyCount; i++) {
				if (names.count(kSteadyNames[i]) == 0)
					problem(std::string("a listing missed ") + kSteadyNames[i]);
			}
			for (const std::string& listed : names) {
				if (known.count(listed) == 0)
					problem("a listing gave " + listed);
			}
		}
	}
}

} // namespace

int64 monotonic_now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The size varies within its class: 16 to 315, 3000 to 3399 or 60000 to 60999 bytes. Writer 1 with
// sequence 2 adds 31 + 34 = 65, giving 81, 3065 or 60065. sizeClass indexes the tables and must be
// 0, 1 or 2.
std::vector<char> make_value(uint32 writer, uint32 sequence, int sizeClass)
{
	static const size_t kBase[] = {kStampSize, 3000, 60000};
	static const size_t kSpread[] = {300, 400, 1000};
	size_t size = kBase[sizeClass] + (writer * 31 + sequence * 17) % kSpread[sizeClass];
	std::vector<char> value(size);
	// check_data reads these back at offsets 0, 4, 8 and 12, so the order must stay the same in
	// both.
	uint32 stamp[4] = {kMagic, writer, sequence, static_cast<uint32>(size)};
	memcpy(value.data(), stamp, sizeof(stamp));
	for (size_t i = kStampSize; i < size; i++)
		value[i] = pattern_byte(writer, sequence, i);
	return value;
}

// Computed from the write alone, so check_value can work it out again from the stamp. Writer 1
// with sequence 2 gives 65601, or 0x010041, below the byte 'T'.
type_code value_type(uint32 writer, uint32 sequence)
{
	return ('T' << 24) | ((writer * 65599 + sequence) & 0xffffff);
}

bool check_data(const std::vector<char>& data, uint32* writer, uint32* sequence)
{
	// The length is tested first because the reads after it need 16 bytes. The stamped size
	// catches a value that was cut short or has a tail left over.
	if (data.size() < kStampSize || read32(data.data()) != kMagic ||
	    read32(data.data() + 12) != data.size())
		return false;
	*writer = read32(data.data() + 4);
	*sequence = read32(data.data() + 8);
	// The results are already set here, so they count only when the answer is true.
	for (size_t i = kStampSize; i < data.size(); i++) {
		if (data[i] != pattern_byte(*writer, *sequence, i))
			return false;
	}
	return true;
}

bool check_value(type_code type, const std::vector<char>& data, uint32* writer, uint32* sequence)
{
	// check_data must come first, since it fills in the writer and sequence that value_type uses.
	return check_data(data, writer, sequence) && type == value_type(*writer, *sequence);
}

void run_traffic(const std::string& path, uint32 firstWriter, int threads, int64 deadline,
                 std::vector<Operation>* log, std::vector<std::string>* problems)
{
	// Sized before any thread starts, so the pointers to its elements stay valid.
	std::vector<std::vector<Operation>> logs(threads);
	std::mutex problemLock;
	std::vector<std::thread> running;
	for (int i = 0; i < threads; i++)
		running.emplace_back(traffic_thread, path, firstWriter + i, deadline, &logs[i], problems,
		                     &problemLock);
	// All threads must be done before their logs are read and before problemLock goes out of
	// scope.
	for (std::thread& thread : running)
		thread.join();
	// The joined log is grouped by thread, not sorted by time; check_outcome compares the times
	// and does not rely on the order.
	for (const std::vector<Operation>& own : logs)
		log->insert(log->end(), own.begin(), own.end());
}

std::string format_log(const std::vector<Operation>& log)
{
	std::ostringstream text;
	// A tab ends the name because the names contain spaces. A removal reads like "test:churn 0", a
	// tab, then "0 0 0 100 200".
	for (const Operation& operation : log)
		text << operation.name << '\t' << operation.write << ' ' << operation.writer << ' '
		     << operation.sequence << ' ' << operation.start << ' ' << operation.end << '\n';
	return text.str();
}

// Stops at the first malformed line, leaving the operations before it in log. Empty text is a
// valid log that adds nothing.
bool parse_log(const std::string& text, std::vector<Operation>* log)
{
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		size_t tab = line.find('\t');
		if (tab == std::string::npos)
			return false;
		Operation operation;
		operation.name = line.substr(0, tab);
		std::istringstream fields(line.substr(tab + 1));
		if (!(fields >> operation.write >> operation.writer >> operation.sequence >>
		      operation.start >> operation.end))
			return false;
		log->push_back(operation);
	}
	return true;
}

// A name without any operation in the log can match nothing and is reported, so the writes made
// before the traffic belong in the log too.
void check_outcome(const std::string& path, const std::vector<Operation>& log,
                   std::vector<std::string>* problems)
{
	YNode node(path.c_str());
	std::vector<std::string> names;
	for (int i = 0; i < kSteadyCount; i++)
		names.push_back(kSteadyNames[i]);
	for (int i = 0; i < kChurnCount; i++)
		names.push_back(kChurnNames[i]);
	std::set<std::string> listed;
	char attribute[Y_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(attribute) == Y_OK)
		listed.insert(attribute);

	std::vector<char> buffer(Y_MAX_ATTR_SIZE + 1);
	for (const std::string& name : names) {
		std::vector<const Operation*> operations;
		for (const Operation& operation : log) {
			if (operation.name == name)
				operations.push_back(&operation);
		}
		// What was last: the operations that no other one started after.
		std::vector<const Operation*> last;
		// With A [10, 20], B [15, 30] and C [25, 40], C started after A ended, so A is out. B and
		// C overlap, and either may have been last.
		for (const Operation* operation : operations) {
			bool followed =
			    std::any_of(operations.begin(), operations.end(),
			                [&](const Operation* other) { return other->start > operation->end; });
			if (!followed)
				last.push_back(operation);
		}
		std::string candidates;
		for (const Operation* operation : last) {
			candidates += ' ';
			candidates += describe(*operation);
			candidates += ';';
		}

		// Value, info and listing are read by separate calls, which must agree now that nothing
		// writes any more.
		ssize_t length = node.ReadAttr(name.c_str(), 0, 0, buffer.data(), buffer.size());
		attr_info info;
		status_t infoStatus = node.GetAttrInfo(name.c_str(), &info);
		bool matched = false;
		std::string found;
		if (length == Y_ENTRY_NOT_FOUND) {
			found = "nothing";
			// Nothing is a right outcome only if a removal may have been last, which is never so
			// for a steady attribute.
			matched = std::any_of(last.begin(), last.end(),
			                      [](const Operation* operation) { return !operation->write; });
			if (infoStatus != Y_ENTRY_NOT_FOUND || listed.count(name) != 0)
				problems->push_back(name + " reads as missing, but its info or a listing has it");
		} else if (length >= 0) {
			std::vector<char> data(buffer.begin(), buffer.begin() + length);
			uint32 writer, sequence;
			if (infoStatus != Y_OK || !check_value(info.type, data, &writer, &sequence) ||
			    info.size != static_cast<off_t>(data.size())) {
				problems->push_back(name + " holds a damaged value of " + std::to_string(length) +
				                    " bytes");
				// A damaged value names no write that could be looked for among the last ones.
				continue;
			}
			found = "write " + std::to_string(writer) + "/" + std::to_string(sequence);
			matched = std::any_of(last.begin(), last.end(), [&](const Operation* operation) {
				return operation->write && operation->writer == writer &&
				       operation->sequence == sequence;
			});
			if (listed.count(name) == 0)
				problems->push_back(name + " holds a value, but a listing misses it");
		} else {
			problems->push_back(name + " cannot be read: " + std::to_string(length));
			continue;
		}
		if (!matched)
			problems->push_back(name + " holds " + found + ", but the last were:" + candidates);
	}
}

} // namespace attribute_traffic
