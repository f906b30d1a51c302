/*
 * Builds a query's predicate and starts its run. The text comes either whole through
 * SetPredicate() or from a postfix stack that the Push methods and PushOp() fold into one
 * expression; setting or pushing one form discards the other. _Render() turns whichever form is
 * present into text, which Fetch() parses, pairs with a starting folder on the chosen volume and
 * hands to a QueryRun. While fRun is set, the setters and pushes answer Y_NOT_ALLOWED until
 * Clear(), and the GetNext methods take their results from it.
 */
#include "storage/Query.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/FsInfo.h"
#include "storage/HostFiles.h"
#include "storage/QueryRun.h"
#include "storage/Volume.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

using YPrivate::QueryPredicate;
using YPrivate::QueryResult;

namespace {

const char kQueryRootVariable[] = "ORCHARD_QUERY_ROOT";

// The substring operators have no sign of their own: they fall to the default "==", and the stars
// that PushOp() puts into the string do the work. Y_CONTAINS with ab on name becomes
// (name=="*ab*").
const char* comparison_text(query_op op)
{
	switch (op) {
	case Y_GT:
		return ">";
	case Y_GE:
		return ">=";
	case Y_LT:
		return "<";
	case Y_LE:
		return "<=";
	case Y_NE:
		return "!=";
	default:
		return "==";
	}
}

// Where a query of the device starts: the volume's root, or the folder the
// environment names when it lies on that volume.
status_t query_root(device_t device, YPrivate::QueryFolder* root)
{
	fs_info info;
	status_t status = fs_stat_dev(device, &info);
	if (status != Y_OK)
		return status;
	if ((info.flags & Y_FS_HAS_QUERY) == 0)
		return Y_UNSUPPORTED;
	std::string path = info.mount_point;
	const char* narrower = getenv(kQueryRootVariable);
	// The variable can only narrow the search. When it is empty, does not resolve, names no
	// directory or lies on another device, it is ignored without an error and the mount point
	// stays.
	if (narrower != nullptr && narrower[0] != '\0') {
		char resolved[PATH_MAX];
		struct stat st;
		if (realpath(narrower, resolved) != nullptr && stat(resolved, &st) == 0 &&
		    S_ISDIR(st.st_mode) && YPrivate::device_from_host(st.st_dev) == device)
			path = resolved;
	}
	struct stat st;
	// Looked up for whichever path was chosen, as the folder's inode has to go with its path.
	if (stat(path.c_str(), &st) != 0)
		return status_from_errno(errno);
	root->path = path;
	root->node = static_cast<inode_t>(st.st_ino);
	return Y_OK;
}

} // namespace

YQuery::YQuery() : fPushStatus(Y_OK), fHasPredicate(false), fDevice(-1) {}

YQuery::~YQuery() = default;

status_t YQuery::Clear()
{
	// Dropping the run is what lets the setters and pushes work again, since they refuse while
	// fRun is set.
	fRun.reset();
	fStack.clear();
	fPushStatus = Y_OK;
	fPredicate.clear();
	fHasPredicate = false;
	fDevice = -1;
	fTarget = YMessenger();
	return Y_OK;
}

// A refused push leaves the stack as it was. Only bad operands set fPushStatus; Y_NOT_ALLOWED is
// returned but not remembered.
status_t YQuery::_Push(Pushed item)
{
	if (fRun)
		return Y_NOT_ALLOWED;
	if (fHasPredicate) {
		// Pushing starts a new predicate in place of the text set before.
		fHasPredicate = false;
		fPredicate.clear();
	}
	fStack.push_back(std::move(item));
	return Y_OK;
}

// The name is escaped here, so the stack holds text ready for the predicate. A bad name is also
// kept in fPushStatus, which makes _Render() fail until Clear() or SetPredicate(), even if later
// pushes succeed.
status_t YQuery::PushAttr(const char* name)
{
	if (name == nullptr || name[0] == '\0' || strlen(name) >= Y_ATTR_NAME_LENGTH)
		return fPushStatus = Y_BAD_VALUE;
	return _Push(Pushed{Pushed::kAttribute, YPrivate::render_query_attribute(name)});
}

status_t YQuery::PushString(const char* value, bool caseInsensitive)
{
	if (value == nullptr)
		return fPushStatus = Y_BAD_VALUE;
	// Kept raw: which wildcards go around it depends on the operator, so rendering waits for
	// PushOp().
	return _Push(Pushed{Pushed::kString, value, caseInsensitive});
}

status_t YQuery::PushDate(const char* date)
{
	// A percent sign would end the date early, as dates stand between two of them in the predicate
	// text. Whether the date can be understood shows only when Fetch() parses it.
	if (date == nullptr || date[0] == '\0' || strchr(date, '%') != nullptr)
		return fPushStatus = Y_BAD_VALUE;
	return _Push(Pushed{Pushed::kDate, date});
}

status_t YQuery::PushInt32(int32 value)
{
	return _Push(Pushed{Pushed::kNumber, std::to_string(value)});
}

status_t YQuery::PushUInt32(uint32 value)
{
	return _Push(Pushed{Pushed::kNumber, std::to_string(value)});
}

status_t YQuery::PushInt64(int64 value)
{
	return _Push(Pushed{Pushed::kNumber, std::to_string(value)});
}

status_t YQuery::PushUInt64(uint64 value)
{
	return _Push(Pushed{Pushed::kNumber, std::to_string(value)});
}

status_t YQuery::PushFloat(float value)
{
	char text[64];
	// Nine significant digits are enough to read the same float back; a double needs the seventeen
	// used in PushDouble().
	snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
	return _Push(Pushed{Pushed::kNumber, text});
}

status_t YQuery::PushDouble(double value)
{
	char text[64];
	snprintf(text, sizeof(text), "%.17g", value);
	return _Push(Pushed{Pushed::kNumber, text});
}

// Replaces the top two items by one expression, so operands come before their operator:
// PushAttr("size"), PushInt32(10), PushOp(Y_GT) leave (size>10). Bad operands leave the stack
// alone but set fPushStatus.
status_t YQuery::PushOp(query_op op)
{
	if (fRun)
		return Y_NOT_ALLOWED;
	if (op == Y_AND || op == Y_OR) {
		size_t count = fStack.size();
		if (count < 2 || fStack[count - 1].kind != Pushed::kExpression ||
		    fStack[count - 2].kind != Pushed::kExpression)
			return fPushStatus = Y_BAD_VALUE;
		// Built before the stack shrinks, because it reads both items. The parentheses keep the
		// pushed grouping whatever the precedence of && and || in the parser.
		std::string text = "(" + fStack[count - 2].text + (op == Y_AND ? "&&" : "||") +
		                   fStack[count - 1].text + ")";
		fStack.resize(count - 2);
		fStack.push_back(Pushed{Pushed::kExpression, text});
		return Y_OK;
	}
	if (op < Y_EQ || op > Y_ENDS_WITH)
		return fPushStatus = Y_BAD_VALUE;
	size_t count = fStack.size();
	if (count < 2 || fStack[count - 2].kind != Pushed::kAttribute)
		return fPushStatus = Y_BAD_VALUE;
	// A reference into fStack, good only until the resize below; the new text is complete by then.
	const Pushed& value = fStack[count - 1];
	bool wildcards = op == Y_CONTAINS || op == Y_BEGINS_WITH || op == Y_ENDS_WITH;
	std::string valueText;
	switch (value.kind) {
	case Pushed::kString:
		valueText = YPrivate::render_query_string(value.text.c_str(), value.caseInsensitive,
		                                          op == Y_CONTAINS || op == Y_ENDS_WITH,
		                                          op == Y_CONTAINS || op == Y_BEGINS_WITH);
		break;
	case Pushed::kNumber:
		// Substring operators work through stars in a quoted string, which a number or a date
		// cannot carry.
		if (wildcards)
			return fPushStatus = Y_BAD_VALUE;
		valueText = value.text;
		break;
	case Pushed::kDate:
		if (wildcards)
			return fPushStatus = Y_BAD_VALUE;
		valueText = "%" + value.text + "%";
		break;
	default:
		return fPushStatus = Y_BAD_VALUE;
	}
	std::string text = "(" + fStack[count - 2].text + comparison_text(op) + valueText + ")";
	fStack.resize(count - 2);
	fStack.push_back(Pushed{Pushed::kExpression, text});
	return Y_OK;
}

status_t YQuery::SetVolume(const YVolume* volume)
{
	if (fRun)
		return Y_NOT_ALLOWED;
	if (volume == nullptr || volume->InitCheck() != Y_OK)
		return Y_BAD_VALUE;
	fDevice = volume->Device();
	return Y_OK;
}

// The parse here only checks the text, and its tree is dropped: Fetch() parses again, so that
// relative dates count from the time of the fetch. A text that fails leaves the earlier predicate
// or stack in place.
status_t YQuery::SetPredicate(const char* predicate)
{
	if (fRun)
		return Y_NOT_ALLOWED;
	if (predicate == nullptr)
		return Y_BAD_VALUE;
	std::unique_ptr<QueryPredicate> parsed;
	status_t status = QueryPredicate::Parse(predicate, strlen(predicate), time(nullptr), &parsed);
	if (status != Y_OK)
		return status;
	fStack.clear();
	fPushStatus = Y_OK;
	fPredicate = predicate;
	fHasPredicate = true;
	return Y_OK;
}

status_t YQuery::SetTarget(YMessenger target)
{
	if (fRun)
		return Y_NOT_ALLOWED;
	fTarget = target;
	return Y_OK;
}

bool YQuery::IsLive() const
{
	return fTarget.IsValid();
}

// A text that was set wins over the stack. Otherwise a remembered push error comes first, then
// Y_NO_INIT for an empty stack, then Y_BAD_VALUE unless exactly one finished expression is left,
// as when an operator is still owed.
status_t YQuery::_Render(std::string* text)
{
	if (fHasPredicate) {
		*text = fPredicate;
		return Y_OK;
	}
	if (fPushStatus != Y_OK)
		return fPushStatus;
	if (fStack.empty())
		return Y_NO_INIT;
	if (fStack.size() != 1 || fStack[0].kind != Pushed::kExpression)
		return Y_BAD_VALUE;
	*text = fStack[0].text;
	return Y_OK;
}

status_t YQuery::GetPredicate(char* buffer, size_t length)
{
	if (buffer == nullptr)
		return Y_BAD_VALUE;
	std::string text;
	status_t status = _Render(&text);
	if (status != Y_OK)
		return status;
	// The terminating zero counts: size>10 has 7 characters and needs a length of 8, which is what
	// PredicateLength() gives. A buffer that is too small is not written to.
	if (text.size() + 1 > length)
		return Y_BAD_VALUE;
	memcpy(buffer, text.c_str(), text.size() + 1);
	return Y_OK;
}

status_t YQuery::GetPredicate(YString* predicate)
{
	if (predicate == nullptr)
		return Y_BAD_VALUE;
	std::string text;
	status_t status = _Render(&text);
	if (status != Y_OK)
		return status;
	predicate->SetTo(text.c_str());
	return Y_OK;
}

size_t YQuery::PredicateLength()
{
	std::string text;
	return _Render(&text) == Y_OK ? text.size() + 1 : 0;
}

device_t YQuery::TargetDevice() const
{
	return fDevice >= 0 ? fDevice : Y_ERROR;
}

// Needs a predicate and a volume, set in either order. Each failure returns before fRun is set, so
// the query can still be changed and fetched again.
status_t YQuery::Fetch()
{
	if (fRun)
		return Y_NOT_ALLOWED;
	std::string text;
	status_t status = _Render(&text);
	if (status != Y_OK)
		return status;
	if (fDevice < 0)
		return Y_NO_INIT;
	std::unique_ptr<QueryPredicate> predicate;
	status = QueryPredicate::Parse(text.c_str(), text.size(), time(nullptr), &predicate);
	if (status != Y_OK)
		return status;
	YPrivate::QueryFolder root;
	status = query_root(fDevice, &root);
	if (status != Y_OK)
		return status;
	auto run = std::make_unique<YPrivate::QueryRun>(fDevice, root, std::move(predicate), fTarget);
	status = run->Start();
	if (status != Y_OK)
		return status;
	fRun = std::move(run);
	return Y_OK;
}

status_t YQuery::GetNextEntry(YEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return Y_BAD_VALUE;
	if (!fRun)
		return Y_FILE_ERROR;
	QueryResult result;
	// The second argument asks Next() to wait for a result.
	status_t status = fRun->Next(&result, true);
	if (status != Y_OK)
		return status;
	return entry->SetTo(YPrivate::join_query_path(result.folderPath, result.name.c_str()).c_str(),
	                    traverse);
}

status_t YQuery::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	if (!fRun)
		return Y_FILE_ERROR;
	QueryResult result;
	status_t status = fRun->Next(&result, true);
	if (status != Y_OK)
		return status;
	*ref = entry_ref(fDevice, result.folder, result.name.c_str());
	return Y_OK;
}

// Packs records one after another, each found from the last by its d_reclen, and gives their
// number. Y_BAD_VALUE is returned only if the first record has no room; later, what was filled so
// far is returned.
int32 YQuery::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	if (buffer == nullptr)
		return Y_BAD_VALUE;
	if (!fRun)
		return Y_FILE_ERROR;
	char* out = reinterpret_cast<char*>(buffer);
	size_t used = 0;
	int32 filled = 0;
	while (filled < count) {
		// The longest name whose record fits in what is left of the buffer.
		size_t room = (length - used) & ~size_t(7);
		// The fixed fields and the name's terminating zero; room beyond this is the longest name
		// Next() may hand out.
		size_t header = offsetof(dirent, d_name) + 1;
		QueryResult result;
		// Wait for the first record only: the others are what is there now.
		status_t status = room >= header ? fRun->Next(&result, filled == 0, room - header)
		                                 : Y_BAD_VALUE;
		if (status == Y_BAD_VALUE && filled == 0)
			return Y_BAD_VALUE;
		if (status != Y_OK)
			break;
		// Rounded up to a multiple of 8 so that the next record starts aligned: 37 bytes take (37
		// + 7) & ~7 = 40.
		size_t recordLength = (offsetof(dirent, d_name) + result.name.size() + 1 + 7) & ~size_t(7);
		char* record = out + used;
		memset(record, 0, recordLength);
		dirent fixed;
		fixed.d_dev = fDevice;
		fixed.d_pdev = fDevice;
		fixed.d_ino = result.node;
		fixed.d_pino = result.folder;
		fixed.d_reclen = static_cast<uint16>(recordLength);
		// Only the fields before d_name are copied from the local dirent; the name and its zero
		// follow, and the padding stays zero from the memset.
		memcpy(record, &fixed, offsetof(dirent, d_name));
		memcpy(record + offsetof(dirent, d_name), result.name.c_str(), result.name.size() + 1);
		used += recordLength;
		filled++;
	}
	return filled;
}

status_t YQuery::Rewind()
{
	return Y_UNSUPPORTED;
}

int32 YQuery::CountEntries()
{
	return Y_ERROR;
}
