// ShellHooks: what the shared services ask of the running program, which
// lies above them in the shell: whether the running application is the
// shell's own, the watching of nodes for a window or thread (which the shell
// lets grow past the process's watch limit), the closing of a folder's
// window once an application was launched from it, and the selecting of the
// entry that moved into a row an operation emptied. The shell installs its
// answers when its application object is made; until then, and in any other
// program, the platform's own watching serves, the shell is not running and
// no window closes.
#pragma once

#include "app/Messenger.h"
#include "interface/Point.h"
#include "support/SupportDefs.h"

struct node_ref;

namespace YPrivate {

// The shell's application signature: the application of a link and the one
// the shell's application object runs as.
inline constexpr char kOrchardSignature[] = "application/x-vnd.Oz-ORCH";

class ShellHooks
{
public:
	// The answers of a program without the shell.
	virtual bool IsShellRunning() const;
	// Starts watching the node for the target (a null node with the mount
	// flag watches mounts), or with a mask of 0 stops; the platform's status.
	virtual status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target) const;
	// Asks the window that shows the folder to close (never the desktop's);
	// whether one was asked. Called on a launching thread.
	virtual bool CloseParent(const node_ref& folder) const;
	// Selects, a moment later, the pose at the point (view coordinates) of
	// the window that shows the folder: the entry that moved into a row whose
	// entry an operation took away. Called on the operation's thread.
	virtual void SelectPoseAtLocationSoon(const node_ref& folder, YPoint where) const;

	// The hooks installed, else those of a program without the shell.
	static const ShellHooks& Current();
	// Installs hooks that live as long as the process (null: none again).
	static void Install(const ShellHooks* hooks);

protected:
	constexpr ShellHooks() = default;
	// Hooks are never deleted through this class.
	~ShellHooks() = default;
};

} // namespace YPrivate
