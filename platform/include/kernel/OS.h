// The kernel kit: threads, semaphores, atomics, clocks, sleeping, thread-local
// storage and the process's limits, on POSIX threads and the Linux clocks.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

// ---- Threads -------------------------------------------------------------

constexpr int32 Y_OS_NAME_MAX = 32;

// Priorities: the program uses 10 (normal) and 15 (a little higher).
constexpr int32 Y_LOW_PRIORITY = 5;
constexpr int32 Y_NORMAL_PRIORITY = 10;
constexpr int32 Y_DISPLAY_PRIORITY = 15;
constexpr int32 Y_URGENT_DISPLAY_PRIORITY = 20;
constexpr int32 Y_REAL_TIME_DISPLAY_PRIORITY = 100;
constexpr int32 Y_URGENT_PRIORITY = 110;
constexpr int32 Y_REAL_TIME_PRIORITY = 120;

typedef int32 (*thread_func)(void* data);

enum thread_state {
	Y_THREAD_RUNNING = 1, // running, or able to run
	Y_THREAD_READY,       // started, not yet in its function
	Y_THREAD_RECEIVING,   // in receive_data()
	Y_THREAD_ASLEEP,      // in snooze()
	Y_THREAD_SUSPENDED,   // not yet started, or stopped by suspend_thread()
	Y_THREAD_WAITING      // on a semaphore, a thread, or blocked outside this kit
};

struct thread_info
{
	thread_id thread;
	team_id team;
	char name[Y_OS_NAME_MAX];
	thread_state state;
	int32 priority;
	sem_id sem; // the semaphore it waits on, or -1
	bigtime_t user_time;
	bigtime_t kernel_time;
	void* stack_base;
	void* stack_end;
};

// Creates a thread, suspended: it starts running at resume_thread() (or when
// another thread waits for it). Y_BAD_VALUE without a function,
// Y_NO_MORE_THREADS when the system has no room for another thread.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
// Starts a new thread, or lets a suspended one go on. A resume that arrives
// while no suspension is pending is kept, and the thread's next suspension of
// itself returns at once: a thread that suspends itself to wait for another
// cannot miss the resume that races with it.
status_t resume_thread(thread_id thread);
// Suspends a thread of this process. Suspension is cooperative: another thread
// stops at its next wait in this kit (a semaphore, a sleep, waiting for a
// thread, receiving data), and a sleep or an interruptible wait it is in when
// suspended ends early once it is resumed (Y_INTERRUPTED). A thread suspending
// itself stops at once.
status_t suspend_thread(thread_id thread);
// Waits for a thread to end and gives its return value; the value of a thread
// that has already ended is kept for a while. A thread that was never started
// is started. Y_INTERRUPTED when the waiting thread is killed.
status_t wait_for_thread(thread_id thread, status_t* returnValue);
// Asks a thread to stop: there is no forced kill. The request ends the thread's
// sleeps and waits made with Y_CAN_INTERRUPT or Y_KILL_CAN_INTERRUPT, with
// Y_INTERRUPTED, now and later; has_pending_kill() tells the thread. A plain
// acquire_sem() is not interrupted, so locks built on it stay sound. A
// suspended thread is let go; one never started ends without running.
status_t kill_thread(thread_id thread);
bool has_pending_kill();
// Ends the calling thread with a return value; its stack unwinds.
[[noreturn]] void exit_thread(status_t returnValue);
// The thread of that name (the first made, when several share it), or
// Y_NAME_NOT_FOUND; null: the calling thread, which is given an id on first use
// when it was not spawned through this kit.
thread_id find_thread(const char* name);
// Names longer than Y_OS_NAME_MAX - 1 bytes are cut.
status_t rename_thread(thread_id thread, const char* name);
// Records the priority (1 to Y_REAL_TIME_PRIORITY) and returns the previous one.
status_t set_thread_priority(thread_id thread, int32 priority);
status_t get_thread_info(thread_id thread, thread_info* info);
// Walks the live threads of this team (team 0: this one); *cookie starts at 0.
// Y_BAD_VALUE once every thread has been given.
status_t get_next_thread_info(team_id team, int32* cookie, thread_info* info);
team_id current_team();

// Sends data to a thread's one-slot mailbox, waiting while the slot is full;
// receive_data waits for it and returns its code.
status_t send_data(thread_id thread, int32 code, const void* buffer, size_t size);
int32 receive_data(thread_id* sender, void* buffer, size_t size);
bool has_data(thread_id thread);

// ---- Semaphores ------------------------------------------------------------

// Flags of acquire_sem_etc.
enum {
	Y_CAN_INTERRUPT = 0x01,
	Y_CHECK_PERMISSION = 0x04,
	Y_KILL_CAN_INTERRUPT = 0x20,
	Y_DO_NOT_RESCHEDULE = 0x02,
	Y_RELATIVE_TIMEOUT = 0x08,
	Y_ABSOLUTE_TIMEOUT = 0x10,
	Y_TIMEOUT = Y_RELATIVE_TIMEOUT,
};

struct sem_info
{
	sem_id sem;
	team_id team;
	char name[Y_OS_NAME_MAX];
	int32 count;
	thread_id latest_holder;
};

// Semaphores are ids in a table, never reused: a stale id fails with
// Y_BAD_SEM_ID. Any thread may release what another acquired. Waiters are
// served in the order they came.
sem_id create_sem(int32 count, const char* name);
// Wakes every waiter with Y_BAD_SEM_ID; deleting again fails harmlessly.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With Y_RELATIVE_TIMEOUT (or Y_ABSOLUTE_TIMEOUT on system_time()): a time-out
// of 0 only tries; Y_TIMED_OUT (Y_WOULD_BLOCK for 0) when it passes. With
// Y_CAN_INTERRUPT a suspension or kill_thread() ends the wait (Y_INTERRUPTED);
// with Y_KILL_CAN_INTERRUPT only kill_thread() does.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// The count; while threads wait, the count less what they wait for (negative).
status_t get_sem_count(sem_id sem, int32* count);
status_t get_sem_info(sem_id sem, sem_info* info);

// ---- Atomics: each returns the value before the change ---------------------

int32 atomic_add(vint32* value, int32 addValue);
int32 atomic_or(vint32* value, int32 orValue);
int32 atomic_and(vint32* value, int32 andValue);
int32 atomic_set(vint32* value, int32 newValue);
int32 atomic_get(vint32* value);
int32 atomic_test_and_set(vint32* value, int32 newValue, int32 testAgainst);
int64 atomic_add64(vint64* value, int64 addValue);
int64 atomic_get64(vint64* value);
int64 atomic_set64(vint64* value, int64 newValue);

// ---- Time ------------------------------------------------------------------

// Microseconds of a monotonic clock.
bigtime_t system_time();
// Seconds and microseconds of the wall clock.
uint32 real_time_clock();
bigtime_t real_time_clock_usecs();

// Sleep; a suspend and resume of the sleeping thread ends the sleep early, and
// so does kill_thread (both then give Y_INTERRUPTED).
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time, int timeBase);
constexpr int Y_SYSTEM_TIMEBASE = 0;

// Microseconds since the last user input. The display reports input through
// set_last_input_time(); tests set it directly.
bigtime_t idle_time();
void set_last_input_time(bigtime_t when);

// ---- Thread-local storage -------------------------------------------------

constexpr int32 Y_TLS_MAX_SLOTS = 64;
// A new slot index, or Y_NO_MEMORY when none is left. Every thread's value of a
// slot starts null; an index that was never given reads null and is not kept.
int32 tls_allocate();
void* tls_get(int32 index);
void tls_set(int32 index, void* value);
void** tls_address(int32 index);

// ---- System information and limits ----------------------------------------

struct cpu_info
{
	bigtime_t active_time;
};

struct system_info
{
	int32 cpu_count;
	bigtime_t boot_time;
	int64 max_pages;
	int64 used_pages;
	int32 max_threads;
	int32 used_threads;
};

// Pages are 4096 bytes; used pages are those not available to programs.
status_t get_system_info(system_info* info);
// The time each processor has spent busy since boot; Y_BAD_VALUE for processors
// that are not there.
status_t get_cpu_info(uint32 firstCPU, uint32 cpuCount, cpu_info* info);

// The process's limit of open files (its soft limit). Setting it above the hard
// limit raises that too where the process may, else fails unchanged.
int32 get_open_file_limit();
status_t set_open_file_limit(int32 limit);
