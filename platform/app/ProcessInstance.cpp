// The process instance: drawn from the kernel's random source, and drawn again
// in a child made by fork, which must not pass for its parent.
#include "app/ProcessInstance.h"

#include <atomic>
#include <mutex>
#include <sys/random.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

std::mutex sLock;
pid_t sPid = 0;
uint64 sInstance = 0;

} // namespace

uint64 process_instance()
{
	std::lock_guard<std::mutex> guard(sLock);
	pid_t pid = getpid();
	if (pid != sPid || sInstance == 0) {
		uint64 value = 0;
		while (value == 0) {
			if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)))
				value = (static_cast<uint64>(pid) << 32) ^ static_cast<uint64>(time(nullptr));
		}
		sInstance = value;
		sPid = pid;
	}
	return sInstance;
}

bool is_this_process(team_id team, uint64 instance)
{
	return team == getpid() && (instance == 0 || instance == process_instance());
}

} // namespace YAppPrivate
