// Drives a piggyback task loop from a pulse, as a window's pulse does.
// FIXME: drive it from a YLooper's pulse messages sent by a YMessageRunner once
// the app kit is there; a kernel thread stands in until then.
#pragma once

#include "services/TaskLoop.h"

#include "kernel/OS.h"

#include <atomic>

class PulseDriver
{
public:
	static constexpr const char* kThreadName = "pulse driver";
	static constexpr bigtime_t kPulseRate = 5000;

	explicit PulseDriver(YPrivate::PiggybackTaskLoop* loop) : fLoop(loop), fQuit(false)
	{
		fThread = spawn_thread(&_Run, kThreadName, Y_NORMAL_PRIORITY, this);
		resume_thread(fThread);
	}
	~PulseDriver()
	{
		fQuit = true;
		wait_for_thread(fThread, nullptr);
	}

private:
	static status_t _Run(void* data)
	{
		auto* self = static_cast<PulseDriver*>(data);
		while (!self->fQuit) {
			self->fLoop->PulseMe();
			snooze(kPulseRate);
		}
		return Y_OK;
	}

	YPrivate::PiggybackTaskLoop* fLoop;
	std::atomic<bool> fQuit;
	thread_id fThread;
};
