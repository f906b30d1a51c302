// The kit's thread-local storage: a fixed number of process-wide slots, each
// with a value of its own in every thread.
#include "kernel/OS.h"

#include <atomic>

namespace {

std::atomic<int32> sSlotsGiven{0};
thread_local void* tSlots[Y_TLS_MAX_SLOTS];

bool is_given(int32 index)
{
	return index >= 0 && index < sSlotsGiven.load(std::memory_order_acquire);
}

} // namespace

int32 tls_allocate()
{
	int32 next = sSlotsGiven.load(std::memory_order_relaxed);
	do {
		if (next >= Y_TLS_MAX_SLOTS)
			return Y_NO_MEMORY;
	} while (!sSlotsGiven.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel));
	return next;
}

void* tls_get(int32 index)
{
	return is_given(index) ? tSlots[index] : nullptr;
}

void tls_set(int32 index, void* value)
{
	if (is_given(index))
		tSlots[index] = value;
}

void** tls_address(int32 index)
{
	return is_given(index) ? &tSlots[index] : nullptr;
}
