/*
 * A single background thread waits out a delay, walks each folder and puts the mini icon of each
 * suitable file into the icon cache, keeping one closed Model per file. Node-monitor notices
 * arrive on the looper's thread and are matched to those Models by node. The lock guards the list,
 * the flags and the queue of notices, and is not held while the walk reads an icon. Notices that
 * come during the walk are queued, and the thread handles them as its last work.
 */
#include "services/NodePreloader.h"

#include "services/IconCache.h"
#include "services/Model.h"
#include "services/ShellHooks.h"
#include "services/ThreadMagic.h"

#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"

#include <chrono>

namespace YPrivate {

NodePreloader* gPreloader = nullptr;

NodePreloader* NodePreloader::InstallNodePreloader(const char* name, YLooper* looper)
{
	return InstallNodePreloader(name, looper, Options());
}

NodePreloader* NodePreloader::InstallNodePreloader(const char* name, YLooper* looper,
                                                   Options options)
{
	if (looper == nullptr || !looper->Lock())
		return nullptr;
	auto* preloader = new NodePreloader(name, std::move(options));
	// The handler joins its looper before the thread starts, because the thread names this object
	// as the messenger target of its watches.
	looper->AddHandler(preloader);
	looper->Unlock();
	preloader->Run();
	return preloader;
}

NodePreloader::NodePreloader(const char* name, Options options)
    : YHandler(name), fModelList(20, true), fQuitRequested(false), fPreloading(false),
      fThreadRunning(false), fOptions(std::move(options))
{
}

NodePreloader::~NodePreloader()
{
	{
		// Waiting releases the lock, so the thread can still take it to see the request and
		// finish. Only then may the members go.
		std::unique_lock<std::mutex> hold(fLock);
		fQuitRequested = true;
		fChanged.notify_all();
		fChanged.wait(hold, [this] { return !fThreadRunning; });
	}
	// Comes after the thread has ended, so no new watch can be started behind it.
	if (Looper() != nullptr)
		stop_watching(this, Looper());
}

void NodePreloader::Run()
{
	{
		// Both flags are set before the launch; set afterwards, they could overwrite the values of
		// a thread that had already finished.
		std::lock_guard<std::mutex> hold(fLock);
		fPreloading = true;
		fThreadRunning = true;
	}
	try {
		LaunchInNewThread("NodePreloader", 10, this, &NodePreloader::Preload);
	} catch (const ThreadException&) {
		// Without a thread nothing is preloaded; notices are handled at once
		// and destruction does not wait.
		std::lock_guard<std::mutex> hold(fLock);
		fPreloading = false;
		fThreadRunning = false;
		fChanged.notify_all();
	}
}

void NodePreloader::Preload()
{
	bool quit;
	{
		std::unique_lock<std::mutex> hold(fLock);
		// Gives the predicate's value: true as soon as destruction asks to quit, false once the
		// delay has run out (by default 10,100,000 microseconds, or 10.1 seconds).
		quit = fChanged.wait_for(hold, std::chrono::microseconds(fOptions.delay),
		                         [this] { return fQuitRequested; });
	}
	if (!quit && (!fOptions.onlyWhileShellRuns || YMessenger(kOrchardSignature).IsValid())) {
		std::vector<std::string> folders = fOptions.folders;
		if (folders.empty()) {
			for (directory_which which : {Y_OS_APPS_DIRECTORY, Y_OS_PREFERENCES_DIRECTORY}) {
				YPath path;
				if (find_directory(which, &path) == Y_OK)
					folders.push_back(path.Path());
			}
		}
		for (const std::string& folder : folders)
			PreloadOne(folder.c_str());
	}
	// Emptying the queue and clearing fPreloading under one hold keeps the order: a notice
	// arriving now blocks on the lock and is handled after the older ones.
	std::lock_guard<std::mutex> hold(fLock);
	for (const std::unique_ptr<YMessage>& message : fPending)
		_Handle(message.get());
	fPending.clear();
	fPreloading = false;
	// The last use of this object on the thread.
	fThreadRunning = false;
	fChanged.notify_all();
}

void NodePreloader::PreloadOne(const char* path)
{
	YDirectory folder(path);
	node_ref folderNode;
	if (folder.InitCheck() != Y_OK || folder.GetNodeRef(&folderNode) != Y_OK)
		return;
	ShellHooks::Current().WatchNode(&folderNode, Y_WATCH_DIRECTORY, YMessenger(this));
	IconCache* cache = IconCache::sIconCache;
	YEntry entry;
	while (folder.GetNextEntry(&entry) == Y_OK) {
		{
			// Held just for the test, so a quit request is noticed between two entries and the
			// looper can queue notices meanwhile.
			std::lock_guard<std::mutex> hold(fLock);
			if (fQuitRequested)
				return;
		}
		if (!entry.IsFile())
			continue;
		entry_ref ref;
		if (entry.GetRef(&ref) != Y_OK)
			continue;
		auto model = std::make_unique<Model>(&ref, true);
		// Only a node that may carry its own icon is worth keeping.
		if (model->InitCheck() != Y_OK || model->IconFrom() != kIconFromUnknown)
			continue;
		// Watched before its icon is read: a change during the read is queued, and by the time the
		// queue is handled the Model is in the list.
		ShellHooks::Current().WatchNode(model->NodeRef(), Y_WATCH_STAT | Y_WATCH_ATTR,
		                                YMessenger(this));
		if (cache != nullptr)
			cache->Preload(model.get(), kNormalIcon, Y_MINI_ICON, true);
		// The Model stays in the list for long, so it must not keep a file open.
		model->CloseNode();
		std::lock_guard<std::mutex> hold(fLock);
		fModelList.AddItem(model.release());
	}
}

void NodePreloader::MessageReceived(YMessage* message)
{
	if (message->what != Y_NODE_MONITOR) {
		YHandler::MessageReceived(message);
		return;
	}
	std::lock_guard<std::mutex> hold(fLock);
	if (fPreloading)
		fPending.push_back(std::make_unique<YMessage>(*message));
	else
		_Handle(message);
}

void NodePreloader::_Handle(const YMessage* message)
{
	int32 opcode = 0;
	int32 device = -1;
	int64 node = -1;
	if (message->FindInt32("opcode", &opcode) != Y_OK ||
	    message->FindInt32("device", &device) != Y_OK || message->FindInt64("node", &node) != Y_OK)
		return;
	Model* model = _FindModel(node_ref(device, node));
	if (model == nullptr)
		return;
	IconCache* cache = IconCache::sIconCache;
	if (opcode == Y_ENTRY_REMOVED) {
		// Drops the entry even though it is permanent.
		if (cache != nullptr)
			cache->Removing(model);
		// Comes after the cache call, which still needs the Model.
		fModelList.RemoveItem(model);
	} else if (opcode == Y_STAT_CHANGED || opcode == Y_ATTR_CHANGED) {
		if (cache == nullptr)
			return;
		// The permanent entry is made anew from the node: IconChanged alone
		// would keep the old icon until the file goes.
		ModelNodeLazyOpener opener(model);
		Model* resolved = model->ResolveIfLink();
		cache->Removing(resolved);
		// Forgets where the old icon was found, so that the Preload below starts as for a new
		// Model.
		resolved->SetIconFrom(kIconFromUnknown);
		cache->Preload(resolved, kNormalIcon, Y_MINI_ICON, true);
	}
}

Model* NodePreloader::_FindModel(const node_ref& node) const
{
	// Compares device and node number, not names, so a renamed file is still found. Notices about
	// other files in a watched folder find nothing and are dropped.
	for (int32 i = fModelList.CountItems() - 1; i >= 0; i--) {
		Model* model = fModelList.ItemAt(i);
		if (*model->NodeRef() == node)
			return model;
	}
	return nullptr;
}

bool NodePreloader::HasModel(const node_ref& node)
{
	std::lock_guard<std::mutex> hold(fLock);
	return _FindModel(node) != nullptr;
}

int32 NodePreloader::CountModels()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fModelList.CountItems();
}

bool NodePreloader::IsDone()
{
	std::lock_guard<std::mutex> hold(fLock);
	return !fThreadRunning;
}

} // namespace YPrivate
