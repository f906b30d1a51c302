// Helpers shared by the kernel kit's tests: running a lambda on a kit thread,
// and waiting, with a generous limit for a loaded machine, for another thread
// to reach a state or to end.
#pragma once

#include "kernel/OS.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kerneltest {

// Long enough for any wait on a loaded machine; reaching it means a fault.
constexpr bigtime_t kPatience = 20'000'000;

inline bool eventually(const std::function<bool()>& condition, bigtime_t limit = kPatience)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(limit);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return true;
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

} // namespace kerneltest
