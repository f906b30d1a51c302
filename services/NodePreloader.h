// NodePreloader: fills the icon cache with the mini icons of the entries of
// the system's applications and preferences folders, some ten seconds after
// start, in permanent entries, so that menus listing them open without
// reading each icon; then keeps them current by watching those entries. A
// handler of the application's looper, which delivers its node-monitor
// notices; the preloading runs on a thread of its own.
//
// The application installs it at start (InstallNodePreloader with its own
// looper) and deletes it, with its looper locked, before the icon cache goes.
#pragma once

#include "services/ObjectList.h"

#include "app/Handler.h"
#include "app/Refs.h"
#include "kernel/OS.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YLooper;
class YMessage;

namespace YPrivate {

class Model;

class NodePreloader : public YHandler
{
public:
	struct Options
	{
		// Empty: the system's applications and preferences folders.
		std::vector<std::string> folders;
		// How long after start the preload begins.
		bigtime_t delay = 10'100'000;
		// Preloads only while the file manager runs.
		bool onlyWhileShellRuns = true;
	};

	// Makes the preloader, adds it to the looper and starts it; null when the
	// looper cannot be locked.
	static NodePreloader* InstallNodePreloader(const char* name, YLooper* looper);
	static NodePreloader* InstallNodePreloader(const char* name, YLooper* looper, Options options);

	// Ends the thread (at once when it still waits) and drops the Models.
	// Called with the looper locked.
	~NodePreloader() override;

	void MessageReceived(YMessage* message) override;

	// The preloaded Model of the node, or null; for tests and checks, as is
	// the rest of this block.
	bool HasModel(const node_ref& node);
	int32 CountModels();
	// Whether the thread has ended: preloaded, or given up.
	bool IsDone();

private:
	NodePreloader(const char* name, Options options);

	void Run();
	void Preload();
	void PreloadOne(const char* path);
	// Both with fLock held.
	void _Handle(const YMessage* message);
	Model* _FindModel(const node_ref& node) const;

	YObjectList<Model> fModelList;
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fQuitRequested;
	// While the thread preloads, notices wait in fPending, so that the
	// application's looper never waits for the preload.
	bool fPreloading;
	bool fThreadRunning;
	std::vector<std::unique_ptr<YMessage>> fPending;
	Options fOptions;
};

// The installed preloader of the process, which the application deletes
// when it quits.
extern NodePreloader* gPreloader;

} // namespace YPrivate
