// Helpers shared by the kernel kit's tests: running a lambda on a kit thread,
// and waiting (Wait.h) for another thread to reach a state or to end.
#pragma once

#include "Wait.h"
#include "kernel/OS.h"

#include <functional>
#include <memory>

namespace kerneltest {

// Long enough for any wait on a loaded machine; reaching it means a fault.
constexpr bigtime_t kPatience = test_wait::kPatience;

inline bool eventually(const std::function<bool()>& condition, bigtime_t limit = kPatience)
{
	return test_wait::WaitUntil(condition, limit);
}

inline thread_state state_of(thread_id thread)
{
	thread_info info;
	if (get_thread_info(thread, &info) != Y_OK)
		return static_cast<thread_state>(0);
	return info.state;
}

inline bool reaches_state(thread_id thread, thread_state state)
{
	return eventually([&] { return state_of(thread) == state; });
}

// Spawns a kit thread (suspended) that runs the body.
inline thread_id spawn_function(const char* name, std::function<status_t()> body)
{
	auto owned = std::make_unique<std::function<status_t()>>(std::move(body));
	thread_id thread = spawn_thread(
	    [](void* data) -> int32 {
		    std::unique_ptr<std::function<status_t()>> run(
		        static_cast<std::function<status_t()>*>(data));
		    return (*run)();
	    },
	    name, Y_NORMAL_PRIORITY, owned.get());
	if (thread >= 0)
		owned.release();
	return thread;
}

inline thread_id start_function(const char* name, std::function<status_t()> body)
{
	thread_id thread = spawn_function(name, std::move(body));
	if (thread >= 0)
		resume_thread(thread);
	return thread;
}

// Waits for the thread to end within the patience; false when it does not.
inline bool finishes(thread_id thread, status_t* result = nullptr)
{
	thread_info info;
	if (!eventually([&] { return get_thread_info(thread, &info) != Y_OK; }))
		return false;
	status_t value = Y_OK;
	if (wait_for_thread(thread, &value) != Y_OK)
		return false;
	if (result != nullptr)
		*result = value;
	return true;
}

// A later event for checks that something did NOT happen: a control thread
// that does what the held thread would do (sleeps as it sleeps, is woken as
// it would be) runs and ends. What the kit must not let go had the same
// chance meanwhile, and would have moved, had it been let go.
inline bool control_thread_ends(std::function<status_t()> body)
{
	thread_id control = start_function("control", std::move(body));
	status_t result = Y_ERROR;
	return control >= 0 && finishes(control, &result) && result == Y_OK;
}

// The same for a thread woken from a semaphore: one woken from a semaphore
// of its own runs and ends.
inline bool a_woken_waiter_runs()
{
	sem_id control = create_sem(0, "control");
	thread_id waiter = start_function("control waiter", [control] { return acquire_sem(control); });
	bool waiting = reaches_state(waiter, Y_THREAD_WAITING);
	release_sem(control);
	status_t result = Y_ERROR;
	bool ran = waiting && finishes(waiter, &result) && result == Y_OK;
	delete_sem(control);
	return ran;
}

} // namespace kerneltest
