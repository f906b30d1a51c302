// The file clipboard: entries cut or copied through the user's system
// clipboard, which every process of the user shares, and pasted into a
// folder later, perhaps by another process. For each clipped file the
// clipboard's data holds two fields named after the file's node: "r<device>_
// <inode>", its entry_ref, and "m<device>_<inode>", an int32 mode, copy
// ('Tcsl') or cut ('Tmsl'). Nothing else is added.
//
// The clipboard is read as untrusted input: another program may have put
// text or anything else there, and only data of exactly this shape is taken
// for entries. Inside the program the process's YClipboardRefsWatcher (when
// one runs) follows the clipped files and tells the registered pose views
// of changes; elsewhere that part is skipped.
#pragma once

#include "app/Messenger.h"
#include "app/Refs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <vector>

class YClipboard;
class YMessage;

namespace YPrivate {

class Model;

// The two clipboard modes, and the paste mode of links.
constexpr uint32 kClipboardCopy = 'Tcsl';
constexpr uint32 kClipboardCut = 'Tmsl';
constexpr uint32 kClipboardLink = 'Tlnk';

// To the registered pose views: the clipboard's files changed. bool
// "clearClipboard"; with int32 "device" and int64 "directory" the folder
// whose poses re-read their marks (without them every view drops its marks).
constexpr uint32 kClipboardPosesChanged = 'Tcpc';
// To the program, from a pose view of another process: register or
// unregister messenger "target".
constexpr uint32 kStartClipboardWatch = 'TCbw';
constexpr uint32 kStopClipboardWatch = 'TCfw';

// ---- The format (pure: any message, never trusted) ----

// "r<device>_<inode>" and "m<device>_<inode>".
YString ClipboardRefName(const node_ref& node);
YString ClipboardModeName(const node_ref& node);
// The node of a field name: one letter, the device in decimal (int32), '_',
// the inode in decimal (int64), nothing after. False for anything else.
bool ClipboardNodeFromName(const char* name, node_ref* node);
// Whether the data holds files in this format: an 'RREF' field and a 'LONG'
// field, the first 'LONG' field's name (less its first letter) beginning
// with the first 'RREF' field's name (less its first letter).
bool ClipboardHoldsRefs(const YMessage& data);
// One clipped entry read from the data, checked: a ref field whose name is a
// node, whose mode field is copy or cut, and whose ref names an entry (a name
// without '/', not "." or ".."); the mode is 0 for entries that fail.
struct ClippedEntry
{
	YString refField; // the ref field's own name
	node_ref node;
	entry_ref ref;
	uint32 mode;
};
std::vector<ClippedEntry> ClipboardEntries(const YMessage& data);

// ---- The system clipboard ----

// The application's clipboard, else one of this process's own over the same
// shared store.
YClipboard* FileClipboard();

// Puts the Models (files of `folder`) on the clipboard in the mode, replacing
// what is there with clear, else adding to it. Volumes, the Disks root, Trash
// and desktop folders are skipped. clipped[i] tells whether models[i] went on
// the clipboard; the result is how many did. Inside the program the watcher
// then tells the pose views.
int32 FSClipboardAddModels(const node_ref* folder, const std::vector<Model*>& models, uint32 mode,
                           bool clear, std::vector<bool>* clipped = nullptr);
// Pastes into the folder of the target: cut entries move (and become copy
// entries on the clipboard), copied ones are copied, with linkMode 'Tlnk'
// every entry is linked. Entries already in the folder are skipped, entries
// that are gone leave the clipboard. Whether anything was started (the work
// runs on the engine's threads).
bool FSClipboardPaste(Model* target, uint32 linkMode = 0);
// The clipboard mode of the Model's node, or 0. A clipped file found under
// another ref has its ref brought up to date with updateRef, else leaves the
// clipboard.
uint32 FSClipboardFindNodeMode(Model* model, bool updateRef);
bool FSClipboardHasRefs();
void FSClipboardClear();
// Registers a pose view for kClipboardPosesChanged: with the watcher of this
// process, else with the running program by message.
void FSClipboardStartWatch(YMessenger target);
void FSClipboardStopWatch(YMessenger target);

} // namespace YPrivate
