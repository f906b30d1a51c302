// The other process of the typed-attribute tests:
//   storage_attribute_worker traffic PATH FIRST_WRITER THREADS DEADLINE LOG
// runs attribute traffic on PATH until DEADLINE (monotonic nanoseconds),
// writes its log to LOG and what went wrong to its output (exit status 1);
//   storage_attribute_worker writes PATH FIRST_SEQUENCE
// writes one attribute again and again (large, small, about 3 KiB), saying
// "b N" on its output before write N begins and "d N" when it is done, until
// it is killed.
#include "AttributeTraffic.h"

#include "storage/Node.h"
#include "storage/StorageKit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace attribute_traffic;

namespace {

void say(const char* what, uint32 sequence)
{
	char line[32];
	int length = snprintf(line, sizeof(line), "%s %u\n", what, sequence);
	if (write(1, line, static_cast<size_t>(length)) != length)
		exit(3);
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	if (argc == 7 && strcmp(argv[1], "traffic") == 0) {
		std::vector<Operation> log;
		std::vector<std::string> problems;
		run_traffic(argv[2], static_cast<uint32>(atoi(argv[3])), atoi(argv[4]),
		            strtoll(argv[5], nullptr, 10), &log, &problems);
		std::ofstream(argv[6]) << format_log(log);
		for (const std::string& problem : problems)
			printf("%s\n", problem.c_str());
		return problems.empty() ? 0 : 1;
	}
	if (argc == 4 && strcmp(argv[1], "writes") == 0) {
		YNode node(argv[2]);
		if (node.InitCheck() != Y_OK)
			return 2;
		static const int kSizeClasses[] = {2, 0, 1};
		for (uint32 sequence = static_cast<uint32>(atoi(argv[3]));; sequence++) {
			std::vector<char> value =
			    make_value(kKilledWriter, sequence, kSizeClasses[sequence % 3]);
			say("b", sequence);
			if (node.WriteAttr(kKilledName, value_type(kKilledWriter, sequence), 0, value.data(),
			                   value.size()) != static_cast<ssize_t>(value.size()))
				return 1;
			say("d", sequence);
		}
	}
	return 2;
}
