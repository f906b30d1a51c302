// Drives a piggyback task loop as a window's pulse does: a looper that a
// message runner sends Y_PULSE at the loop's heart beat, and that calls the
// loop's PulseMe for each.
#pragma once

#include "services/TaskLoop.h"

#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/MessageRunner.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

#include <memory>

class PulseDriver
{
public:
	static constexpr const char* kThreadName = "pulse driver";

	explicit PulseDriver(YPrivate::PiggybackTaskLoop* loop) : fLooper(new PulseLooper(loop))
	{
		fThread = fLooper->Run();
		YMessage pulse(Y_PULSE);
		fRunner = std::make_unique<YMessageRunner>(YMessenger(nullptr, fLooper), pulse,
		                                           loop->HeartBeat());
	}
	~PulseDriver()
	{
		// Once the runner is gone no pulse is sent; the looper ends after the
		// pulse it may be handling, so the loop is not pulsed after this returns.
		fRunner.reset();
		if (fLooper->Lock())
			fLooper->Quit();
		wait_for_thread(fThread, nullptr);
	}
	PulseDriver(const PulseDriver&) = delete;
	PulseDriver& operator=(const PulseDriver&) = delete;

private:
	class PulseLooper : public YLooper
	{
	public:
		explicit PulseLooper(YPrivate::PiggybackTaskLoop* loop) : YLooper(kThreadName), fLoop(loop)
		{
		}

		void MessageReceived(YMessage* message) override
		{
			if (message->what == Y_PULSE)
				fLoop->PulseMe();
			else
				YLooper::MessageReceived(message);
		}

	private:
		YPrivate::PiggybackTaskLoop* fLoop;
	};

	PulseLooper* fLooper; // deletes itself on its thread when it quits
	thread_id fThread;
	std::unique_ptr<YMessageRunner> fRunner;
};
