// The process id and instance, kept after the first question. A child made
// by fork must not pass for its parent: a fork handler forgets both there,
// and the next question learns the child's id and draws a new instance.
#include "app/ProcessInstance.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

// 0 until learnt, and again in a fresh child.
std::atomic<team_id> sTeam{0};
std::atomic<uint64> sInstance{0};

void forget_in_child()
{
	sTeam.store(0, std::memory_order_relaxed);
	sInstance.store(0, std::memory_order_relaxed);
}

void register_fork_handler()
{
	static std::once_flag sRegistered;
	std::call_once(sRegistered, [] { pthread_atfork(nullptr, nullptr, forget_in_child); });
}

} // namespace

team_id this_team()
{
	team_id team = sTeam.load(std::memory_order_relaxed);
	if (team != 0)
		return team;
	register_fork_handler();
	team = getpid();
	sTeam.store(team, std::memory_order_relaxed);
	return team;
}

uint64 process_instance()
{
	uint64 instance = sInstance.load(std::memory_order_acquire);
	if (instance != 0)
		return instance;
	register_fork_handler();
	uint64 drawn = 0;
	while (drawn == 0) {
		if (getrandom(&drawn, sizeof(drawn), 0) != static_cast<ssize_t>(sizeof(drawn)))
			drawn = (static_cast<uint64>(getpid()) << 32) ^ static_cast<uint64>(time(nullptr));
	}
	// Two threads may draw at once: the first to store wins for both.
	uint64 expected = 0;
	if (sInstance.compare_exchange_strong(expected, drawn, std::memory_order_acq_rel))
		return drawn;
	return expected;
}

bool is_this_process(team_id team, uint64 instance)
{
	return team == this_team() && (instance == 0 || instance == process_instance());
}

} // namespace YAppPrivate
