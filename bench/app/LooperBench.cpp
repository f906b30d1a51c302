// Messages posted to a looper and handled on its thread, beside a plain C++
// queue (a deque under a mutex with two condition variables) carrying the
// same command and value between two threads, with the same capacity.
// Posting threads: 1 and 4; each posts its share of the messages, the handler
// adds up the values and the last message ends the round.
// Usage: app_looper_bench [messages per round] (default 1,000,000).
#include "BenchFigures.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "support/Errors.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using app_bench::seconds_since;

namespace {

const int kRounds = 5;
const size_t kCapacity = Y_LOOPER_PORT_DEFAULT_CAPACITY;

// Counts what it handles and tells the waiting thread when all came.
class Counter : public YHandler
{
public:
	void MessageReceived(YMessage* message) override
	{
		int32 value = 0;
		message->FindInt32("value", &value);
		fSum += value;
		if (++fHandled == fExpected) {
			std::lock_guard<std::mutex> guard(fLock);
			fDone = true;
			fChanged.notify_all();
		}
	}

	void Expect(long count)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fExpected = count;
		fHandled = 0;
		fSum = 0;
		fDone = false;
	}

	long long Wait()
	{
		std::unique_lock<std::mutex> guard(fLock);
		fChanged.wait(guard, [this] { return fDone; });
		return fSum;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	long fExpected = 0;
	long fHandled = 0;
	long long fSum = 0;
	bool fDone = false;
};

double post_to_looper(YLooper* looper, Counter* counter, long messages, int posters, long long* sum)
{
	counter->Expect(messages);
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> threads;
	for (int p = 0; p < posters; p++) {
		threads.emplace_back([=] {
			YMessage message('tick');
			message.AddInt32("value", 1);
			for (long i = p; i < messages; i += posters) {
				if (looper->PostMessage(&message, counter) != Y_OK)
					abort();
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	*sum = counter->Wait();
	return seconds_since(start);
}

// The floor: the same work with a plain queue.
struct PlainMessage
{
	unsigned what;
	int value;
};

class PlainQueue
{
public:
	void Push(PlainMessage message)
	{
		std::unique_lock<std::mutex> guard(fLock);
		fNotFull.wait(guard, [this] { return fItems.size() < kCapacity; });
		fItems.push_back(message);
		guard.unlock();
		fNotEmpty.notify_one();
	}

	PlainMessage Pop()
	{
		std::unique_lock<std::mutex> guard(fLock);
		fNotEmpty.wait(guard, [this] { return !fItems.empty(); });
		PlainMessage message = fItems.front();
		fItems.pop_front();
		guard.unlock();
		fNotFull.notify_one();
		return message;
	}

private:
	std::mutex fLock;
	std::condition_variable fNotEmpty;
	std::condition_variable fNotFull;
	std::deque<PlainMessage> fItems;
};

double plain_queue(long messages, int posters, long long* sum)
{
	PlainQueue queue;
	auto start = std::chrono::steady_clock::now();
	std::thread consumer([&] {
		long long total = 0;
		for (long i = 0; i < messages; i++) {
			PlainMessage message = queue.Pop();
			if (message.what == 'tick')
				total += message.value;
		}
		*sum = total;
	});
	std::vector<std::thread> threads;
	for (int p = 0; p < posters; p++) {
		threads.emplace_back([&queue, messages, posters, p] {
			for (long i = p; i < messages; i += posters)
				queue.Push(PlainMessage{'tick', 1});
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	consumer.join();
	return seconds_since(start);
}

} // namespace

int main(int argc, char** argv)
{
	long messages = argc > 1 ? atol(argv[1]) : 1000000;
	if (messages <= 0) {
		fprintf(stderr, "usage: %s [messages per round]\n", argv[0]);
		return 2;
	}

	YLooper* looper = new YLooper("bench looper");
	Counter* counter = new Counter;
	looper->AddHandler(counter);
	looper->Run();

	printf("%ld messages per round, queue capacity %zu, best and median of %d rounds\n", messages,
	       kCapacity, kRounds);
	for (int posters : {1, 4}) {
		std::vector<double> ours, floor;
		for (int round = 0; round < kRounds; round++) {
			long long sum = 0;
			ours.push_back(post_to_looper(looper, counter, messages, posters, &sum));
			if (sum != messages)
				abort();
			floor.push_back(plain_queue(messages, posters, &sum));
			if (sum != messages)
				abort();
		}
		app_bench::Figures looperTimes = app_bench::figures(ours);
		app_bench::Figures plainTimes = app_bench::figures(floor);
		double oursBest = messages / looperTimes.best / 1e6;
		double oursMedian = messages / looperTimes.median / 1e6;
		double floorBest = messages / plainTimes.best / 1e6;
		double floorMedian = messages / plainTimes.median / 1e6;
		printf("%d poster%s: looper %.2f M/s (median %.2f), plain queue %.2f M/s (median %.2f), "
		       "ratio %.2f (median %.2f; aim at least 0.7)\n",
		       posters, posters > 1 ? "s" : " ", oursBest, oursMedian, floorBest, floorMedian,
		       oursBest / floorBest, oursMedian / floorMedian);
	}

	if (looper->Lock()) {
		looper->RemoveHandler(counter);
		looper->Quit();
	}
	delete counter;
	return 0;
}
