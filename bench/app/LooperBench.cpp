// Messages posted to a looper and handled on its thread, beside plain C++
// queues (a deque under a mutex with two condition variables) with the same
// capacity, carrying the same command and value between threads: as values,
// and as messages made on the heap with the value in a named field.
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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// The floors: a plain queue carrying the command and value itself, and one
// carrying a message made on the heap for each post, with its value in a named
// field that the consumer looks up, as the looper's handler does.
struct PlainMessage
{
	unsigned what;
	int value;
};

struct HeapMessage
{
	unsigned what;
	std::vector<std::pair<std::string, int>> fields;
};

template <class Item> class PlainQueue
{
public:
	void Push(Item item)
	{
		std::unique_lock<std::mutex> guard(fLock);
		fNotFull.wait(guard, [this] { return fItems.size() < kCapacity; });
		fItems.push_back(std::move(item));
		guard.unlock();
		fNotEmpty.notify_one();
	}

	Item Pop()
	{
		std::unique_lock<std::mutex> guard(fLock);
		fNotEmpty.wait(guard, [this] { return !fItems.empty(); });
		Item item = std::move(fItems.front());
		fItems.pop_front();
		guard.unlock();
		fNotFull.notify_one();
		return item;
	}

private:
	std::mutex fLock;
	std::condition_variable fNotEmpty;
	std::condition_variable fNotFull;
	std::deque<Item> fItems;
};

int value_of(const PlainMessage& message)
{
	return message.what == 'tick' ? message.value : 0;
}

int value_of(const std::unique_ptr<HeapMessage>& message)
{
	if (message->what != 'tick')
		return 0;
	for (const auto& [name, value] : message->fields) {
		if (name == "value")
			return value;
	}
	return 0;
}

PlainMessage make_message(PlainMessage*)
{
	return PlainMessage{'tick', 1};
}

std::unique_ptr<HeapMessage> make_message(std::unique_ptr<HeapMessage>*)
{
	auto message = std::make_unique<HeapMessage>();
	message->what = 'tick';
	message->fields.emplace_back("value", 1);
	return message;
}

template <class Item> double plain_queue(long messages, int posters, long long* sum)
{
	PlainQueue<Item> queue;
	auto start = std::chrono::steady_clock::now();
	std::thread consumer([&] {
		long long total = 0;
		for (long i = 0; i < messages; i++)
			total += value_of(queue.Pop());
		*sum = total;
	});
	std::vector<std::thread> threads;
	for (int p = 0; p < posters; p++) {
		threads.emplace_back([&queue, messages, posters, p] {
			for (long i = p; i < messages; i += posters)
				queue.Push(make_message(static_cast<Item*>(nullptr)));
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
		std::vector<double> ours, values, heap;
		for (int round = 0; round < kRounds; round++) {
			long long sum = 0;
			ours.push_back(post_to_looper(looper, counter, messages, posters, &sum));
			if (sum != messages)
				abort();
			values.push_back(plain_queue<PlainMessage>(messages, posters, &sum));
			if (sum != messages)
				abort();
			heap.push_back(plain_queue<std::unique_ptr<HeapMessage>>(messages, posters, &sum));
			if (sum != messages)
				abort();
		}
		// Rates in millions of messages a second, the best and the median.
		auto rate = [messages](double seconds) { return messages / seconds / 1e6; };
		app_bench::Figures looperTimes = app_bench::figures(ours);
		app_bench::Figures valueTimes = app_bench::figures(values);
		app_bench::Figures heapTimes = app_bench::figures(heap);
		printf("%d poster%s: looper %.2f M/s (median %.2f); plain queue of values %.2f M/s "
		       "(median %.2f), ratio %.2f (median %.2f; aim at least 0.7); plain queue of heap "
		       "messages %.2f M/s (median %.2f), ratio %.2f (median %.2f)\n",
		       posters, posters > 1 ? "s" : " ", rate(looperTimes.best), rate(looperTimes.median),
		       rate(valueTimes.best), rate(valueTimes.median), valueTimes.best / looperTimes.best,
		       valueTimes.median / looperTimes.median, rate(heapTimes.best), rate(heapTimes.median),
		       heapTimes.best / looperTimes.best, heapTimes.median / looperTimes.median);
	}

	if (looper->Lock()) {
		looper->RemoveHandler(counter);
		looper->Quit();
	}
	delete counter;
	return 0;
}
