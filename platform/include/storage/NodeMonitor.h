// The node monitor: notices ('NDMN' messages) to a messenger when a watched
// node changes, when entries of a watched folder come, go or move, and when
// volumes are mounted or unmounted. A watch is kept per (node, target) and
// counted: watching again adds to the flags and to the count, and each call
// with Y_STOP_WATCHING takes one back, so that every watch is balanced by
// exactly one stop. The process may keep at most node_monitor_limit() such
// watches; past it watch_node answers Y_NO_MEMORY, and the limit can be
// raised. A watched node costs no descriptor and, unless it is a folder whose
// entries are watched or a volume's root, no kernel watch of its own: it is
// watched through its folder, so that a window may watch every entry it shows.
//
// Notices are never lost without being made good:
// - Each target has its own queue, emptied by a thread that never waits on
//   a target: one whose queue is full is tried again later while the others
//   are served. A target that falls far behind stops getting notices one by
//   one; once it has taken those queued for it, it gets what changed
//   meanwhile: the created, removed and moved notices that bring each folder
//   it watches to what the folder holds now, a moved or removed notice for
//   each watched node that moved or went, and one stat or (nameless)
//   attribute notice for each whose stat or attributes changed.
// - When the kernel's queue of events overflows, every watched folder is read
//   again and the created, removed and moved notices the lost events would
//   have brought are sent, with a stat and a nameless attribute notice for
//   every watched node, since whether those changed cannot be told.
//
// The fields of a notice, by int32 "opcode":
//   Y_ENTRY_CREATED   int32 "device", int64 "directory", int64 "node", string "name"
//   Y_ENTRY_REMOVED   int32 "device", int64 "directory", int64 "node", string "name"
//   Y_ENTRY_MOVED     int32 "device", int64 "from directory", int64 "to directory",
//                     int64 "node", string "name" (the new name)
//   Y_STAT_CHANGED    int32 "device", int64 "node"
//   Y_ATTR_CHANGED    int32 "device", int64 "node", string "attr" (the attribute's
//                     name, for the writes of this process through the layer)
//   Y_DEVICE_MOUNTED  int32 "new device", int32 "device" and int64 "directory" (the
//                     folder the volume is mounted on, the node under the mount)
//   Y_DEVICE_UNMOUNTED int32 "device"
#pragma once

#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "support/Errors.h"

struct node_ref;
class YHandler;
class YLooper;

// Watch flags.
constexpr uint32 Y_STOP_WATCHING = 0x0000;
constexpr uint32 Y_WATCH_NAME = 0x0001;      // the node's own moves and removal
constexpr uint32 Y_WATCH_STAT = 0x0002;      // its stat record (also content writes)
constexpr uint32 Y_WATCH_ATTR = 0x0004;      // its attributes
constexpr uint32 Y_WATCH_DIRECTORY = 0x0008; // a folder's entries
constexpr uint32 Y_WATCH_ALL = 0x000F;
constexpr uint32 Y_WATCH_MOUNT = 0x0010; // volumes mounted and unmounted (node may be null)

// The notices are Y_NODE_MONITOR ('NDMN') messages of app/AppDefs.h.

enum {
	Y_ENTRY_CREATED = 1,
	Y_ENTRY_REMOVED = 2,
	Y_ENTRY_MOVED = 3,
	Y_STAT_CHANGED = 4,
	Y_ATTR_CHANGED = 5,
	Y_DEVICE_MOUNTED = 6,
	Y_DEVICE_UNMOUNTED = 7,
};

// How many watches a process may keep unless it raises the limit.
constexpr int32 Y_DEFAULT_NODE_MONITOR_LIMIT = 4096;

// Watches a node for a target, or with Y_STOP_WATCHING takes one watch back
// (Y_BAD_VALUE when there is none). Y_ENTRY_NOT_FOUND when the node cannot be
// found, Y_NO_MEMORY past the limit.
status_t watch_node(const node_ref* node, uint32 flags, YMessenger target);
// Ends every watch of a target.
status_t stop_watching(YMessenger target);
status_t stop_watching(const YHandler* handler, const YLooper* looper = nullptr);

int32 node_monitor_limit();
// Y_BAD_VALUE below 1.
status_t set_node_monitor_limit(int32 limit);
