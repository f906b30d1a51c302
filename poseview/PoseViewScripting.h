// What other programs may ask of a pose view by scripting: its suite, the
// specifier forms of its own, and a request read from a scripting message and
// checked against the view's poses before anything is done
// (PoseViewScripting.cpp).
//
// A script reaches the view as the property "Poses" of its folder window. The
// view answers "Path" (get: the folder's ref), "Entry" (count, get, delete
// moves to the Trash, execute opens) and "Selection" (count, get, set,
// create adds, delete removes). Replies are 'RPLY' with "result" and, on
// failure, int32 "error": Y_ENTRY_NOT_FOUND (an entry that is not shown, or
// no pose in the asked direction), Y_BAD_INDEX (a position without a pose, a
// bad range) or Y_NOT_A_DIRECTORY (no folder to report).
#pragma once

#include "app/PropertyInfo.h"
#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <vector>

namespace YPrivate {

constexpr const char* kPosesSuite = "suite/vnd.Oz-OrchardPoses";

// The view's own specifier forms: entries by ref (refs "refs"), and the pose
// before or after an entry (ref "data").
constexpr int32 kReferenceSpecifier = 'sref';
constexpr int32 kPreviousSpecifier = 'sprv';
constexpr int32 kNextSpecifier = 'snxt';

// The view's properties, their commands and forms (ended by an empty row).
extern const property_info kPosesPropertyList[];

// A scripting request to a pose view, read from the message and its current
// specifier. Every position in it names a pose of the view's list; what the
// request names beyond the first failure is not in it.
struct PosesRequest
{
	enum Property { kNoProperty, kPath, kEntry, kSelection };

	uint32 command = 0;
	Property property = kNoProperty;
	int32 form = 0;
	// Not handled: the message goes on to the platform view unanswered here.
	bool handled = false;
	// The status the reply carries, Y_OK for none.
	status_t error = Y_OK;
	// The property as a whole (count; get in the direct form).
	bool whole = false;
	// Set "Selection" by range: the poses from start up to end, cut at the
	// end of the list.
	bool range = false;
	int32 rangeStart = 0;
	int32 rangeEnd = 0;
	// The poses named, by their position in the pose list, in the order
	// named; for get by previous or next, with the position put into the
	// reply as "index".
	std::vector<int32> positions;
	bool replyIndex = false;
};

} // namespace YPrivate
