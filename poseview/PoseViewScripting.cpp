// Scripting a pose view: other programs count, list and step through its
// entries, read and change its selection, move entries to the Trash and open
// them (PoseViewScripting.h). Requests come from anywhere: each is read and
// checked against the poses first, and one that names a pose that is not
// there is answered with its error. Entries are trashed and opened only when
// this view shows them.
#include "poseview/PoseViewScripting.h"

#include "poseview/Pose.h"
#include "poseview/PoseView.h"

#include "fileops/TFSContext.h"
#include "services/Model.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <map>

namespace YPrivate {

const property_info kPosesPropertyList[] = {
    {"Path",
     {Y_GET_PROPERTY},
     {Y_DIRECT_SPECIFIER},
     "get Path of ... # returns the path of a Orchard window, error if no path associated",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {"Entry",
     {Y_COUNT_PROPERTIES},
     {Y_DIRECT_SPECIFIER},
     "count Entry of ... # count entries in a PoseView",
     0,
     {Y_INT32_TYPE},
     {},
     {}},
    {"Entry",
     {Y_DELETE_PROPERTY},
     {kReferenceSpecifier, Y_INDEX_SPECIFIER},
     "delete Entry {path|index} # deletes specified entries in a PoseView",
     0,
     {},
     {},
     {}},
    {"Entry",
     {Y_GET_PROPERTY},
     {Y_DIRECT_SPECIFIER, Y_INDEX_SPECIFIER, kPreviousSpecifier, kNextSpecifier},
     "get Entry [next|previous|index] # returns specified entries",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {"Entry",
     {Y_EXECUTE_PROPERTY},
     {kReferenceSpecifier, Y_INDEX_SPECIFIER},
     "execute Entry {path|index}\t# opens specified entries",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {"Selection",
     {Y_GET_PROPERTY},
     {Y_DIRECT_SPECIFIER, kPreviousSpecifier, kNextSpecifier},
     "get Selection [next|previous] # returns the selected entries",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {"Selection",
     {Y_SET_PROPERTY},
     {Y_DIRECT_SPECIFIER, kPreviousSpecifier, kNextSpecifier},
     "set Selection of ... to {next|previous|entry} # selects specified entries",
     0,
     {},
     {},
     {}},
    {"Selection",
     {Y_COUNT_PROPERTIES},
     {Y_DIRECT_SPECIFIER},
     "count Selection of ... # counts selected items",
     0,
     {Y_INT32_TYPE},
     {},
     {}},
    {"Selection",
     {Y_CREATE_PROPERTY},
     {Y_DIRECT_SPECIFIER},
     "create selection of ... to {entry|index} # adds specified items to a selection in a "
     "PoseView",
     0,
     {},
     {},
     {}},
    {"Selection",
     {Y_DELETE_PROPERTY},
     {kReferenceSpecifier, Y_INDEX_SPECIFIER},
     "delete selection {path|index} of ... # removes specified items from a selection in a "
     "PoseView",
     0,
     {},
     {},
     {}},
    {},
};

namespace {

// How long the view waits for a requester's queue to take the reply, or for
// the selection handler's to take an open request: a program that stops
// reading never holds up the window.
constexpr bigtime_t kScriptingTimeout = 5000000;
// How many entries of one request are looked up by walking the pose list
// before the list is indexed.
constexpr int32 kWalkedLookups = 8;

bool IsScriptingCommand(uint32 what)
{
	switch (what) {
	case Y_COUNT_PROPERTIES:
	case Y_CREATE_PROPERTY:
	case Y_DELETE_PROPERTY:
	case Y_EXECUTE_PROPERTY:
	case Y_GET_PROPERTY:
	case Y_SET_PROPERTY:
		return true;
	default:
		return false;
	}
}

PosesRequest::Property PropertyNamed(const char* name)
{
	if (strcmp(name, "Path") == 0)
		return PosesRequest::kPath;
	if (strcmp(name, "Entry") == 0)
		return PosesRequest::kEntry;
	if (strcmp(name, "Selection") == 0)
		return PosesRequest::kSelection;
	return PosesRequest::kNoProperty;
}

// The position before or after the pose at `at` for those forms, else `at`;
// -1 when that lies outside the list (or `at` does).
int32 Neighbour(int32 at, int32 form, int32 count)
{
	if (at < 0)
		return -1;
	if (form == kPreviousSpecifier)
		at--;
	else if (form == kNextSpecifier)
		at++;
	return at >= 0 && at < count ? at : -1;
}

} // namespace

YHandler* YPoseView::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
                                      int32 form, const char* property)
{
	if (YPropertyInfo(kPosesPropertyList).FindMatch(message, index, specifier, form, property) >= 0)
		return this;
	return YView::ResolveSpecifier(message, index, specifier, form, property);
}

status_t YPoseView::GetSupportedSuites(YMessage* data)
{
	if (data == nullptr)
		return Y_BAD_VALUE;
	data->AddString("suites", kPosesSuite);
	YPropertyInfo info(kPosesPropertyList);
	data->AddFlat("messages", &info);
	return YView::GetSupportedSuites(data);
}

bool YPoseView::_AnswerSuites(YMessage* message)
{
	// Asked of this view through its window's "Poses" (the request or "get
	// Suites" came here by specifier): answered here, since the platform
	// view would hand it on to its parent.
	if (!message->HasSpecifiers())
		return false;
	if (message->what != Y_GET_SUPPORTED_SUITES) {
		int32 index = -1;
		int32 form = 0;
		const char* property = nullptr;
		if (message->what != Y_GET_PROPERTY ||
		    message->GetCurrentSpecifier(&index, nullptr, &form, &property) != Y_OK ||
		    form != Y_DIRECT_SPECIFIER || property == nullptr || strcmp(property, "Suites") != 0)
			return false;
	}
	YMessage reply(Y_REPLY);
	status_t status = GetSupportedSuites(&reply);
	if (status != Y_OK)
		reply.AddInt32("error", status);
	message->SendReply(&reply, static_cast<YHandler*>(nullptr), kScriptingTimeout);
	return true;
}

// ---- Reading a request ----

PosesRequest YPoseView::ReadScriptingRequest(YMessage* message) const
{
	PosesRequest request;
	request.command = message->what;
	if (!IsScriptingCommand(message->what))
		return request;
	int32 index = -1;
	YMessage specifier;
	int32 form = 0;
	const char* property = nullptr;
	if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) != Y_OK || index < 0 ||
	    property == nullptr ||
	    YPropertyInfo(kPosesPropertyList).FindMatch(message, index, &specifier, form, property) < 0)
		return request;
	request.property = PropertyNamed(property);
	request.form = form;
	request.handled = true;

	const int32 count = fPoseList->CountItems();
	// The position of an entry's pose, -1 for none: found by walking the
	// list, or once a request names many entries, in an index of the list
	// made for it, so that no request holds the window for long.
	std::map<entry_ref, int32> poseIndex;
	int32 lookups = 0;
	auto positionOf = [&](const entry_ref& ref) {
		if (++lookups <= kWalkedLookups) {
			int32 at = -1;
			return fPoseList->FindPose(&ref, &at) != nullptr ? at : -1;
		}
		if (poseIndex.empty()) {
			for (int32 at = 0; at < count; at++)
				poseIndex.emplace(*fPoseList->ItemAt(at)->TargetModel()->EntryRef(), at);
		}
		auto found = poseIndex.find(ref);
		return found != poseIndex.end() ? found->second : -1;
	};
	// Each reads the items of a field in order and stops at the first that
	// names no pose, with that failure; whether there was any item.
	auto byRef = [&](const YMessage& from, const char* field, int32 lookup) {
		entry_ref ref;
		bool any = false;
		for (int32 i = 0; from.FindRef(field, i, &ref) == Y_OK; i++) {
			any = true;
			int32 at = Neighbour(positionOf(ref), lookup, count);
			if (at < 0) {
				request.error = Y_ENTRY_NOT_FOUND;
				break;
			}
			request.positions.push_back(at);
		}
		return any;
	};
	auto byPosition = [&](const YMessage& from, const char* field, status_t failure) {
		int32 at = 0;
		for (int32 i = 0; from.FindInt32(field, i, &at) == Y_OK; i++) {
			if (at < 0 || at >= count) {
				request.error = failure;
				break;
			}
			request.positions.push_back(at);
		}
	};
	// Deleting and opening entries is all or nothing.
	auto allOrNothing = [&] {
		if (request.error != Y_OK)
			request.positions.clear();
	};

	switch (message->what) {
	case Y_COUNT_PROPERTIES:
		request.whole = true;
		break;

	case Y_GET_PROPERTY:
		if (request.property == PosesRequest::kPath) {
			if (fModel == nullptr)
				request.error = Y_NOT_A_DIRECTORY;
		} else if (form == Y_DIRECT_SPECIFIER) {
			request.whole = true;
		} else if (form == Y_INDEX_SPECIFIER) {
			int32 at = 0;
			if (specifier.FindInt32("index", &at) != Y_OK)
				request.handled = false;
			else if (at < 0 || at >= count)
				request.error = Y_BAD_INDEX;
			else
				request.positions.push_back(at);
		} else {
			// Previous or next of an entry: of "Entry" its neighbour, of
			// "Selection" the nearest selected pose in that direction.
			entry_ref ref;
			int32 at = -1;
			request.replyIndex = true;
			if (specifier.FindRef("data", &ref) != Y_OK) {
				request.handled = false;
			} else if (request.property == PosesRequest::kEntry) {
				at = Neighbour(positionOf(ref), form, count);
				if (at >= 0)
					request.positions.push_back(at);
				else
					request.error = Y_ENTRY_NOT_FOUND;
			} else {
				const int32 step = form == kPreviousSpecifier ? -1 : 1;
				at = positionOf(ref);
				if (at >= 0) {
					for (at += step; at >= 0 && at < count; at += step) {
						if (fPoseList->ItemAt(at)->IsSelected())
							break;
					}
				}
				if (at >= 0 && at < count)
					request.positions.push_back(at);
				else
					request.error = Y_ENTRY_NOT_FOUND;
			}
		}
		break;

	case Y_SET_PROPERTY: {
		// Values come from the message: a range of two positions, else refs.
		int32 start = 0;
		int32 end = 0;
		if (form == Y_DIRECT_SPECIFIER && message->FindInt32("data", 0, &start) == Y_OK &&
		    message->FindInt32("data", 1, &end) == Y_OK) {
			if (start < 0 || start >= count || end < start) {
				request.error = Y_BAD_INDEX;
			} else {
				request.range = true;
				request.rangeStart = start;
				request.rangeEnd = std::min(end, count);
			}
		} else if (!byRef(*message, "data", form)) {
			request.handled = false;
		}
		break;
	}

	case Y_CREATE_PROPERTY: {
		entry_ref ref;
		if (message->FindRef("data", 0, &ref) == Y_OK)
			byRef(*message, "data", Y_DIRECT_SPECIFIER);
		else
			byPosition(*message, "data", Y_BAD_INDEX);
		break;
	}

	case Y_DELETE_PROPERTY:
	case Y_EXECUTE_PROPERTY:
		if (form == kReferenceSpecifier)
			byRef(specifier, "refs", Y_DIRECT_SPECIFIER);
		else
			byPosition(specifier, "index",
			           message->what == Y_EXECUTE_PROPERTY ? Y_ENTRY_NOT_FOUND : Y_BAD_INDEX);
		if (request.property == PosesRequest::kEntry)
			allOrNothing();
		break;
	}
	return request;
}

// ---- Carrying it out ----

bool YPoseView::HandleScriptingMessage(YMessage* message)
{
	if (_AnswerSuites(message))
		return true;
	if (!IsScriptingCommand(message->what))
		return false;
	PosesRequest request = ReadScriptingRequest(message);
	if (!request.handled)
		return false;
	YMessage reply(Y_REPLY);
	bool handled = false;
	switch (request.command) {
	case Y_COUNT_PROPERTIES:
		handled = _CountProperty(request, &reply);
		break;
	case Y_CREATE_PROPERTY:
		handled = _CreateProperty(request, &reply);
		break;
	case Y_DELETE_PROPERTY:
		handled = _DeleteProperty(request, &reply);
		break;
	case Y_EXECUTE_PROPERTY:
		handled = _ExecuteProperty(request, &reply);
		break;
	case Y_GET_PROPERTY:
		handled = _GetProperty(request, &reply);
		break;
	case Y_SET_PROPERTY:
		handled = _SetProperty(request, &reply);
		break;
	}
	if (!handled)
		return false;
	if (request.error != Y_OK)
		reply.AddInt32("error", request.error);
	message->SendReply(&reply, static_cast<YHandler*>(nullptr), kScriptingTimeout);
	return true;
}

bool YPoseView::_CountProperty(const PosesRequest& request, YMessage* reply)
{
	const PoseList* list =
	    request.property == PosesRequest::kSelection ? fSelectionList.get() : fPoseList.get();
	reply->AddInt32("result", list->CountItems());
	return true;
}

bool YPoseView::_GetProperty(const PosesRequest& request, YMessage* reply)
{
	if (request.property == PosesRequest::kPath) {
		if (request.error == Y_OK)
			reply->AddRef("result", fModel->EntryRef());
		return true;
	}
	if (request.whole) {
		const PoseList* list =
		    request.property == PosesRequest::kSelection ? fSelectionList.get() : fPoseList.get();
		for (int32 i = 0; i < list->CountItems(); i++)
			reply->AddRef("result", list->ItemAt(i)->TargetModel()->EntryRef());
		return true;
	}
	for (int32 at : request.positions) {
		reply->AddRef("result", fPoseList->ItemAt(at)->TargetModel()->EntryRef());
		if (request.replyIndex)
			reply->AddInt32("index", at);
	}
	return true;
}

bool YPoseView::_SetProperty(const PosesRequest& request, YMessage*)
{
	if (request.range) {
		SelectPoses(request.rangeStart, request.rangeEnd);
		return true;
	}
	for (size_t i = 0; i < request.positions.size(); i++) {
		int32 at = request.positions[i];
		if (i == 0)
			SelectPose(fPoseList->ItemAt(at), at, true);
		else
			AddPoseToSelection(fPoseList->ItemAt(at), at, true);
	}
	return true;
}

bool YPoseView::_CreateProperty(const PosesRequest& request, YMessage*)
{
	for (int32 at : request.positions)
		AddPoseToSelection(fPoseList->ItemAt(at), at, true);
	return true;
}

bool YPoseView::_DeleteProperty(const PosesRequest& request, YMessage*)
{
	if (request.property == PosesRequest::kSelection) {
		for (int32 at : request.positions)
			RemovePoseFromSelection(fPoseList->ItemAt(at));
		return true;
	}
	if (request.positions.empty())
		return true;
	std::vector<entry_ref> refs;
	for (int32 at : request.positions)
		refs.push_back(*fPoseList->ItemAt(at)->TargetModel()->EntryRef());
	// The operation runs on its own thread and goes when done; the poses
	// follow the node monitor's notices.
	(new TFSContext(refs))->MoveToTrash(true);
	return true;
}

bool YPoseView::_ExecuteProperty(const PosesRequest& request, YMessage*)
{
	if (request.positions.empty() || fSelectionHandler == nullptr)
		return true;
	YMessage open(Y_REFS_RECEIVED);
	for (int32 at : request.positions)
		open.AddRef("refs", fPoseList->ItemAt(at)->TargetModel()->EntryRef());
	open.AddMessenger("OrchardViewToken", YMessenger(this));
	YMessenger(fSelectionHandler)
	    .SendMessage(&open, static_cast<YHandler*>(nullptr), kScriptingTimeout);
	return true;
}

} // namespace YPrivate
