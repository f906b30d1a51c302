// fs::WaitWatch: a stop watch of the time one side of a copy spends waiting
// for the other (the reader for room, the writer for data), made suspended
// and reset. One thread runs it; a progress display may read it at any time.
#pragma once

#include "kernel/OS.h"
#include "support/SupportDefs.h"

#include <atomic>

namespace fs {

class WaitWatch
{
public:
	WaitWatch() : fElapsed(0), fStarted(-1) {}

	void Resume()
	{
		if (fStarted.load(std::memory_order_relaxed) < 0)
			fStarted.store(system_time(), std::memory_order_relaxed);
	}
	void Suspend()
	{
		bigtime_t started = fStarted.exchange(-1, std::memory_order_relaxed);
		if (started >= 0)
			fElapsed.fetch_add(system_time() - started, std::memory_order_relaxed);
	}
	// Back to no time, suspended.
	void Reset()
	{
		fStarted.store(-1, std::memory_order_relaxed);
		fElapsed.store(0, std::memory_order_relaxed);
	}
	// Microseconds counted, the running stretch included.
	bigtime_t ElapsedTime() const
	{
		bigtime_t elapsed = fElapsed.load(std::memory_order_relaxed);
		bigtime_t started = fStarted.load(std::memory_order_relaxed);
		return started >= 0 ? elapsed + (system_time() - started) : elapsed;
	}

private:
	std::atomic<bigtime_t> fElapsed;
	std::atomic<bigtime_t> fStarted; // -1 while suspended
};

} // namespace fs
