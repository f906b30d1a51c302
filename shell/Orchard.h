// TOrchard: the application object of the shell. It makes the process's icon
// cache, watches nodes on behalf of every window and thread of the program,
// raising the process's watch limit when it runs out, and frees the
// process-wide lists and the icon cache when it quits. Made, it installs what
// the subsystems below ask of the shell (ShellHooks) and the list of
// well-known folders (WellKnowEntryList). It watches mounts so that the icons
// of a volume that goes leave the icon cache with it.
//
// FIXME: only what the entry model and the file services call exists yet; the
// rest of the application (start-up, open requests, commands, windows) comes
// with the shell.
#pragma once

#include "app/Application.h"
#include "app/Messenger.h"
#include "services/ShellHooks.h"
#include "support/SupportDefs.h"

struct node_ref;

namespace YPrivate {

// The process's watch limit at start, and by how much it grows when the
// watches run out.
constexpr int32 kNodeMonitorLimit = 4096;
constexpr int32 kNodeMonitorLimitIncrement = 512;

class TOrchard : public YApplication
{
public:
	TOrchard();
	// Deletes the icon cache once every window has gone (Run has returned).
	~TOrchard() override;

	void Quit() override;
	// Takes the notice of a volume that went; everything else goes to the
	// application.
	void MessageReceived(YMessage* message) override;

	// Starts watching a node for the target (a null node with the mount flag
	// watches mounts), or with a mask of 0 stops. When the process's watches
	// run out and the running application is the shell, the limit is raised
	// and the watch tried once more. The platform's status.
	static status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target);

	// Whether the running application is the shell's own.
	static bool IsRunning();
};

// Makes the process's icon cache (IconCache::sIconCache) unless it exists,
// and installs the list of well-known folders for its icons. Every caller, on
// any thread, returns only once the cache exists; the first makes it while
// the others wait. The application object calls it, and so do other
// processes that load the program's code.
void InitIconPreloader();

} // namespace YPrivate
