/*
 * Stores files on the clipboard as pairs of fields, a ref and an int32 mode, whose names carry the
 * file's node, and later reads the pairs back to start file operations. Adding and looking up find
 * a pair by its name, while pasting goes through the ref fields and sorts the files into links,
 * moves and copies. The data is read and changed between Lock and Unlock, with a Commit before the
 * lock is given up if something was changed. A refs watcher in this process is told of nodes that
 * are put in or dropped on the way; without one, watch requests go to another program as messages.
 */
#include "fileops/FSClipboard.h"

#include "fileops/ClipboardRefsWatcher.h"
#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"
#include "fileops/TableContext.h"

#include "services/Model.h"
#include "services/ShellHooks.h"

#include "app/Clipboard.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "support/TypeConstants.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace YPrivate {

namespace {

// Letter r with device 3 and node 1234 gives "r3_1234". The longest name has 1 + 11 + 1 + 20
// characters, 34 bytes with the NUL, so it fits the buffer.
YString field_name(char letter, const node_ref& node)
{
	char name[64];
	snprintf(name, sizeof(name), "%c%" PRId32 "_%" PRId64, letter, int32(node.device),
	         int64(node.node));
	return YString(name);
}

// A decimal number that fills the text up to `end` (or the end), no sign
// but '-', no spaces, in range.
bool parse_decimal(const char* text, const char* end, long long low, long long high,
                   long long* value)
{
	// strtoll would skip leading spaces and accept a plus sign, so the first character is checked
	// before the call.
	if (text == end || *text == '\0' || (*text != '-' && (*text < '0' || *text > '9')))
		return false;
	errno = 0;
	char* stop = nullptr;
	long long parsed = strtoll(text, &stop, 10);
	// With an end given, parsing must stop exactly there, so "3x_12" fails at the x; without one
	// it must reach the NUL. errno is cleared beforehand because strtoll sets it on overflow but
	// does not reset it on success.
	if (errno != 0 || stop == text || (end != nullptr ? stop != end : *stop != '\0'))
		return false;
	if (parsed < low || parsed > high)
		return false;
	*value = parsed;
	return true;
}

bool valid_entry_name(const char* name)
{
	// The name must be a single path component: a slash or one of the dot names would lead to
	// something other than an entry of the ref's own directory.
	return name != nullptr && name[0] != '\0' && strcmp(name, ".") != 0 &&
	       strcmp(name, "..") != 0 && strchr(name, '/') == nullptr;
}

// Whether the ref names an existing entry of that node.
bool entry_is_node(const entry_ref& ref, const node_ref& node)
{
	// A matching path is not enough. If the clipped file is gone and another file has taken its
	// name, the nodes differ and the answer is false.
	YEntry entry(&ref);
	node_ref found;
	return entry.InitCheck() == Y_OK && entry.Exists() && entry.GetNodeRef(&found) == Y_OK &&
	       found == node;
}

// What the engine is handed: its own copy of the refs.
class ClippedEntryIterator : public fs::EntryIterator
{
public:
	explicit ClippedEntryIterator(std::vector<entry_ref> refs) : fRefs(std::move(refs)), fNext(0) {}

	bool GetNext(fs::EntryRef& ref) override
	{
		if (fNext >= fRefs.size())
			return false;
		ref = fs::EntryRef(fRefs[fNext++]);
		return true;
	}
	void Rewind() override { fNext = 0; }
	int32 CountEntries() override { return int32(fRefs.size()); }
	fs::EntryIterator* Clone() override
	{
		// The clone gets its own copy of the refs but keeps the position, so it goes on with the
		// entry the original would give next.
		auto* clone = new ClippedEntryIterator(fRefs);
		clone->fNext = fNext;
		return clone;
	}

private:
	std::vector<entry_ref> fRefs;
	size_t fNext;
};

// The answers of a paste: nobody is asked yet.
// FIXME: the application's own context, which asks in the question dialog
// and shows the progress window, replaces this table once it exists.
fs::AnswerTable& paste_answers()
{
	static fs::AnswerTable table;
	return table;
}

void refuse(const char* text)
{
	auto* alert =
	    new YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	alert->Go(nullptr);
}

bool skipped_from_clipboard(Model* model)
{
	// Volumes, the root, the Trash and the Desktop folder are passed over without a message; the
	// caller sees them only as not clipped.
	if (model->IsVolume() || model->IsRoot())
		return true;
	YEntry entry(model->EntryRef());
	return fs::FSContext::IsTrashDir(entry) || fs::FSContext::IsDesktopDir(entry);
}

} // namespace

YString ClipboardRefName(const node_ref& node)
{
	return field_name('r', node);
}

YString ClipboardModeName(const node_ref& node)
{
	return field_name('m', node);
}

bool ClipboardNodeFromName(const char* name, node_ref* node)
{
	// The letter is not checked, so names of mode fields parse as well. For "r3_1234" the search
	// for the separator starts at the 3 and yields device 3 and node 1234. A null node pointer
	// asks only whether the name has this form.
	if (name == nullptr || name[0] == '\0')
		return false;
	const char* separator = strchr(name + 1, '_');
	if (separator == nullptr)
		return false;
	long long device = 0;
	long long inode = 0;
	if (!parse_decimal(name + 1, separator, INT32_MIN, INT32_MAX, &device) ||
	    !parse_decimal(separator + 1, nullptr, LLONG_MIN, LLONG_MAX, &inode))
		return false;
	if (node != nullptr)
		*node = node_ref(device_t(device), inode_t(inode));
	return true;
}

bool ClipboardHoldsRefs(const YMessage& data)
{
	const char* refName = nullptr;
	const char* modeName = nullptr;
	type_code type = 0;
	// Only the first ref field and the first int32 field are examined, so this is a quick test of
	// the format and not a check of every pair.
	if (data.GetInfo(Y_REF_TYPE, 0, &refName, &type) != Y_OK ||
	    data.GetInfo(Y_INT32_TYPE, 0, &modeName, &type) != Y_OK || refName == nullptr ||
	    modeName == nullptr || refName[0] == '\0' || modeName[0] == '\0')
		return false;
	// The names are compared after their letters: "m3_1234" and "r3_1234" agree on "3_1234".
	return strncmp(modeName + 1, refName + 1, strlen(refName + 1)) == 0;
}

std::vector<ClippedEntry> ClipboardEntries(const YMessage& data)
{
	std::vector<ClippedEntry> entries;
	const char* name = nullptr;
	type_code type = 0;
	for (int32 i = 0; data.GetInfo(Y_REF_TYPE, i, &name, &type) == Y_OK; i++) {
		// An entry that fails a test below stays in the result with mode 0. Its field name is kept
		// so that a paste can remove the field.
		ClippedEntry entry{YString(name), node_ref(), entry_ref(), 0};
		int32 mode = 0;
		// The order matters: the node has to be parsed from the ref's name before the name of the
		// mode field can be built from it.
		if (name != nullptr && name[0] == 'r' && ClipboardNodeFromName(name, &entry.node) &&
		    data.FindRef(name, &entry.ref) == Y_OK && valid_entry_name(entry.ref.name) &&
		    data.FindInt32(ClipboardModeName(entry.node).String(), &mode) == Y_OK &&
		    (uint32(mode) == kClipboardCopy || uint32(mode) == kClipboardCut))
			entry.mode = uint32(mode);
		entries.push_back(std::move(entry));
	}
	return entries;
}

YClipboard* FileClipboard()
{
	// The program's shared clipboard is preferred. The local one is created on the first call that
	// finds none, and later calls of that kind get the same object.
	if (oz_clipboard != nullptr)
		return oz_clipboard;
	// Never destroyed: a watcher may still be ending while the process exits.
	static YClipboard* own = new YClipboard("system");
	return own;
}

int32 FSClipboardAddModels(const node_ref* folder, const std::vector<Model*>& models, uint32 mode,
                           bool clear, std::vector<bool>* clipped)
{
	YClipboardRefsWatcher* watcher = YClipboardRefsWatcher::Current();
	if (clipped != nullptr)
		clipped->assign(models.size(), false);
	YClipboard* clipboard = FileClipboard();
	int32 count = 0;
	if (!models.empty()) {
		// Before any file of this call is watched, and without the
		// clipboard's lock (the watcher takes its own first).
		if (clear && watcher != nullptr)
			watcher->Clear();
		if (clipboard->Lock()) {
			YMessage* data = clipboard->Data();
			// Files are not mixed into what another program put there.
			if (clear || !ClipboardHoldsRefs(*data))
				clipboard->Clear();
			// After a clear there are no older pairs to update, so the lookup for a known file is
			// skipped.
			bool fresh = clear;
			for (size_t i = 0; i < models.size(); i++) {
				Model* model = models[i];
				if (model == nullptr || model->InitCheck() != Y_OK || skipped_from_clipboard(model))
					continue;
				const node_ref node = *model->NodeRef();
				const entry_ref* ref = model->EntryRef();
				YString refName = ClipboardRefName(node);
				YString modeName = ClipboardModeName(node);
				bool known = !fresh && data->HasData(modeName.String(), Y_INT32_TYPE);
				if (known) {
					// A file clipped before keeps its pair and takes the new mode, so copying and
					// then cutting it leaves one pair, marked as cut. The ref is replaced too,
					// since the file may have moved, or added if the field was missing.
					if (data->ReplaceInt32(modeName.String(), int32(mode)) != Y_OK ||
					    (data->ReplaceRef(refName.String(), ref) != Y_OK &&
					     data->AddRef(refName.String(), ref) != Y_OK)) {
						// A pair is of use only when whole, so a failure takes out both fields,
						// and the file is neither counted nor marked as clipped.
						data->RemoveName(modeName.String());
						data->RemoveName(refName.String());
						if (watcher != nullptr)
							watcher->RemoveNode(&node, false);
						continue;
					}
				} else {
					// The mode is added first: the recognition test reads the
					// first mode field against the first ref field.
					data->RemoveName(refName.String());
					if (data->AddInt32(modeName.String(), int32(mode)) != Y_OK ||
					    data->AddRef(refName.String(), ref) != Y_OK) {
						data->RemoveName(modeName.String());
						data->RemoveName(refName.String());
						if (watcher != nullptr)
							watcher->RemoveNode(&node, false);
						continue;
					}
				}
				if (watcher != nullptr)
					watcher->AddNode(&node);
				if (clipped != nullptr)
					(*clipped)[i] = true;
				count++;
			}
			// One commit covers the whole batch.
			clipboard->Commit();
			clipboard->Unlock();
		}
	}
	// The views are updated even when there were no models or the clipboard could not be locked.
	if (watcher != nullptr)
		watcher->UpdatePoseViews(clear, folder);
	return count;
}

bool FSClipboardPaste(Model* target, uint32 linkMode)
{
	// FSClipboardHasRefs locks and unlocks the clipboard itself, so this test is over before the
	// lock below is taken.
	if (target == nullptr || target->InitCheck() != Y_OK || !FSClipboardHasRefs())
		return false;
	const node_ref targetNode = *target->NodeRef();
	const bool targetIsTrash = fs::FSContext::IsTrashDir(YEntry(target->EntryRef()));
	YClipboardRefsWatcher* watcher = YClipboardRefsWatcher::Current();
	YClipboard* clipboard = FileClipboard();
	if (!clipboard->Lock())
		return false;
	YMessage* data = clipboard->Data();
	std::vector<entry_ref> links, moves, copies;
	// The loop runs over a separate vector, so removing fields from the data does not shift the
	// entries still to come.
	for (const ClippedEntry& entry : ClipboardEntries(*data)) {
		// Entries with mode 0 are not skipped here: their refs cannot be relied on, and they have
		// to reach the removal below.
		if (entry.mode != 0 && entry.ref.device == targetNode.device &&
		    entry.ref.directory == targetNode.node)
			continue; // already there
		bool exists = entry.mode != 0 && entry_is_node(entry.ref, entry.node);
		// Linking only reads the clipboard: missing files keep their fields and cut files stay
		// cut.
		if (linkMode == kClipboardLink) {
			if (exists)
				links.push_back(entry.ref);
			continue;
		}
		if (!exists) {
			// Gone, or never a file of this format: it leaves the clipboard.
			data->RemoveName(entry.refField.String());
			// A field whose name does not parse has no node, and so no mode field or watched node
			// that could be derived from it.
			if (ClipboardNodeFromName(entry.refField.String(), nullptr)) {
				data->RemoveName(ClipboardModeName(entry.node).String());
				if (watcher != nullptr)
					watcher->RemoveNode(&entry.node, false);
			}
			continue;
		}
		if (entry.mode == kClipboardCut) {
			moves.push_back(entry.ref);
			// Pasted once, the same files paste again as copies.
			data->ReplaceInt32(ClipboardModeName(entry.node).String(), int32(kClipboardCopy));
		} else {
			copies.push_back(entry.ref);
		}
	}
	clipboard->Commit();
	clipboard->Unlock();

	if (target->IsRoot()) {
		refuse("You must drop items on one of the disk icons in the \"Disks\" window.");
		return false;
	}
	// Only copies are refused; cut files alone may still be moved to the Trash.
	if (!copies.empty() && targetIsTrash) {
		refuse("Sorry, you can't copy items to the Trash.");
		return false;
	}
	YDirectory folder(target->EntryRef());
	if (folder.InitCheck() != Y_OK)
		return false;
	// Links are collected only in link mode, and moves and copies only outside it. A paste
	// therefore starts either one link operation or up to two others, one for the cut files and
	// one for the rest.
	if (!links.empty()) {
		auto* context = new fs::TableContext(paste_answers());
		context->CreateLinkTo(new ClippedEntryIterator(std::move(links)), folder, false, true);
	}
	if (!moves.empty()) {
		auto* context = new fs::TableContext(paste_answers());
		context->MoveTo(new ClippedEntryIterator(std::move(moves)), folder, true);
	}
	if (!copies.empty()) {
		auto* context = new fs::TableContext(paste_answers());
		context->CopyTo(new ClippedEntryIterator(std::move(copies)), folder, true);
	}
	// True does not mean that an operation was started: if all the files were already in the
	// target folder, the three lists are empty.
	return true;
}

uint32 FSClipboardFindNodeMode(Model* model, bool updateRef)
{
	if (model == nullptr || model->InitCheck() != Y_OK)
		return 0;
	// FIXME: without a watcher (file panels of other programs) every pose
	// reads the shared clipboard once; a change count of the clipboard's
	// store would let a process keep what it read last.
	YClipboardRefsWatcher* watcher = YClipboardRefsWatcher::Current();
	// The watcher can rule a node out without the clipboard being locked, which spares most of the
	// work when this is asked for many files.
	if (watcher != nullptr && !watcher->MayBeClipped(*model->NodeRef()))
		return 0;
	YClipboard* clipboard = FileClipboard();
	if (!clipboard->Lock())
		return 0;
	YMessage* data = clipboard->Data();
	const node_ref node = *model->NodeRef();
	YString refName = ClipboardRefName(node);
	YString modeName = ClipboardModeName(node);
	int32 mode = 0;
	entry_ref ref;
	bool drop = false;
	// A missing mode field, or a value that is neither copy nor cut, counts as not clipped and
	// leaves the data alone. A valid mode without its ref is half a pair and gets dropped.
	if (data->FindInt32(modeName.String(), &mode) != Y_OK ||
	    (uint32(mode) != kClipboardCopy && uint32(mode) != kClipboardCut)) {
		mode = 0;
	} else if (data->FindRef(refName.String(), &ref) != Y_OK) {
		drop = true;
	} else if (ref != *model->EntryRef()) {
		// The file got another name or folder since it was clipped.
		if (updateRef)
			data->ReplaceRef(refName.String(), model->EntryRef());
		// With updateRef the pair follows the file to its new name or folder and the mode is still
		// returned. Without it the pair is removed and the result is 0.
		drop = !updateRef;
		clipboard->Commit();
	}
	if (drop) {
		data->RemoveName(modeName.String());
		data->RemoveName(refName.String());
		clipboard->Commit();
		mode = 0;
	}
	clipboard->Unlock();
	if (drop && watcher != nullptr)
		watcher->RemoveNode(&node, false);
	return uint32(mode);
}

bool FSClipboardHasRefs()
{
	YClipboard* clipboard = FileClipboard();
	// A clipboard that cannot be locked is reported as holding no files.
	if (!clipboard->Lock())
		return false;
	bool result = ClipboardHoldsRefs(*clipboard->Data());
	clipboard->Unlock();
	return result;
}

void FSClipboardClear()
{
	YClipboard* clipboard = FileClipboard();
	if (!clipboard->Lock())
		return;
	clipboard->Clear();
	// Clear empties the data held here; the commit passes the empty state on to the system
	// clipboard.
	clipboard->Commit();
	clipboard->Unlock();
}

void FSClipboardStartWatch(YMessenger target)
{
	// A watcher in this process takes the target directly. Otherwise the target travels as a
	// messenger inside a request to the program that has the watcher, and if that program is not
	// running, nothing is sent.
	if (YClipboardRefsWatcher* watcher = YClipboardRefsWatcher::Current()) {
		watcher->AddToNotifyList(target);
		return;
	}
	YMessenger program(kOrchardSignature);
	if (!program.IsValid())
		return;
	YMessage request(kStartClipboardWatch);
	request.AddMessenger("target", target);
	// The cast selects the overload that takes a reply handler; a bare nullptr does not say which
	// pointer type is meant.
	program.SendMessage(&request, static_cast<YHandler*>(nullptr));
}

void FSClipboardStopWatch(YMessenger target)
{
	// This takes the same two routes as starting a watch, so the target should be the messenger
	// that was given then.
	if (YClipboardRefsWatcher* watcher = YClipboardRefsWatcher::Current()) {
		watcher->RemoveFromNotifyList(target);
		return;
	}
	YMessenger program(kOrchardSignature);
	if (!program.IsValid())
		return;
	YMessage request(kStopClipboardWatch);
	request.AddMessenger("target", target);
	program.SendMessage(&request, static_cast<YHandler*>(nullptr));
}

} // namespace YPrivate
