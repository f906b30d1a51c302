// YApplication: registration with the roster (and the single-launch hand-over),
// the start messages, the hooks, the pulse, and ending the process's loopers.
#include "app/Application.h"

#include "app/AppDefs.h"
#include "app/AppRecords.h"
#include "app/Clipboard.h"
#include "app/DisplayHook.h"
#include "app/HandlerTable.h"
#include "app/LaunchMessages.h"
#include "app/LooperLock.h"
#include "app/MessageQueue.h"
#include "app/MessageRunner.h"
#include "app/ProcessInstance.h"
#include "app/RefPaths.h"
#include "app/RuntimeFolder.h"
#include "app/Transport.h"
#include "support/Errors.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <unistd.h>

// Set by _Init and cleared by the same object's destructor. A second application made meanwhile is
// refused and leaves both globals as they are.
YApplication* oz_app = nullptr;
YMessenger oz_app_messenger;

using YAppPrivate::AppRecord;
using YAppPrivate::HandlerTable;
using YAppPrivate::LooperEntry;

namespace {

constexpr bigtime_t kDefaultPulseRate = 500000;
// How long quitting waits for each other looper to end, and for a window to
// be locked when the application asks it to quit.
constexpr bigtime_t kLooperQuitWait = 5000000;

// Splits at each NUL and keeps empty arguments: the bytes of ls, an empty argument and x, each
// with its NUL, give three strings. The NUL that ends the last one adds no fourth.
std::vector<std::string> command_line()
{
	std::ifstream file("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::vector<std::string> arguments;
	size_t start = 0;
	while (start < all.size()) {
		size_t end = all.find('\0', start);
		if (end == std::string::npos)
			end = all.size();
		arguments.push_back(all.substr(start, end - start));
		start = end + 1;
	}
	return arguments;
}

std::string executable_path()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	path[length] = '\0';
	return path;
}

// Read back by _ArgvMessageReceived. The folder is the sending process's own, which a receiving
// instance need not share.
YMessage argv_message(const std::vector<std::string>& arguments)
{
	YMessage message(Y_ARGV_RECEIVED);
	message.AddInt32("argc", static_cast<int32>(arguments.size()));
	for (const std::string& argument : arguments)
		message.AddString("argv", argument.c_str());
	char cwd[PATH_MAX];
	if (getcwd(cwd, sizeof(cwd)) != nullptr)
		message.AddString("cwd", cwd);
	return message;
}

bool is_valid_signature(const char* signature)
{
	// The prefix alone is 12 characters, so a bare application/ is refused, and the length must
	// leave room for a NUL within Y_MIME_TYPE_LENGTH.
	return signature != nullptr && strncasecmp(signature, "application/", 12) == 0 &&
	       strlen(signature) > 12 && strlen(signature) < Y_MIME_TYPE_LENGTH;
}

} // namespace

namespace YAppPrivate {

// What the application registered, and what it was started with.
class Registration
{
public:
	// The record goes first, so that others stop finding the application before it stops
	// listening. One that returned from _Init before registering removes nothing.
	~Registration()
	{
		if (registered) {
			remove_app_record(record.team);
			transport_stop_listening();
		}
	}

	AppRecord record;
	bool registered = false;
	std::vector<std::string> arguments;
	std::vector<YMessage> launchMessages;
};

} // namespace YAppPrivate

YApplication::YApplication(const char* signature)
    : YLooper("application"), fInitStatus(Y_OK), fPulseRate(kDefaultPulseRate),
      fReadyToRunCalled(false)
{
	_Init(signature);
}

YApplication::YApplication(const char* signature, status_t* error)
    : YLooper("application"), fInitStatus(Y_OK), fPulseRate(kDefaultPulseRate),
      fReadyToRunCalled(false)
{
	_Init(signature);
	if (error != nullptr)
		*error = fInitStatus;
}

// Ends in one of three ways: an early return with the reason in fInitStatus, the exit of the
// process after its arguments and launch messages were sent to a running instance, or the attempt
// to register.
void YApplication::_Init(const char* signature)
{
	// Made before any check can return, because Signature reads through it even in a refused
	// application.
	fRegistration = std::make_unique<YAppPrivate::Registration>();
	if (!is_valid_signature(signature)) {
		fInitStatus = Y_BAD_VALUE;
		return;
	}
	if (oz_app != nullptr) {
		fInitStatus = Y_NAME_IN_USE;
		return;
	}
	oz_app = this;
	oz_app_messenger = YMessenger(nullptr, this);

	YAppPrivate::Registration& registration = *fRegistration;
	registration.arguments = command_line();
	YAppPrivate::take_launch_messages(&registration.launchMessages);

	AppRecord& record = registration.record;
	record.signature = signature;
	record.path = executable_path();
	record.team = getpid();
	record.instance = YAppPrivate::process_instance();
	record.startTime = YAppPrivate::process_start_time(record.team);
	record.thread = find_thread(nullptr);
	record.port = fToken;
	// Stands when the file has no flags attribute, as read_uint32_attribute writes nothing on
	// failure.
	record.flags = Y_MULTIPLE_LAUNCH;
	YAppPrivate::read_uint32_attribute(record.path.c_str(), Y_APP_FLAGS_ATTRIBUTE, Y_APP_FLAGS_TYPE,
	                                   &record.flags);

	std::string lockPath = YAppPrivate::registration_lock_path();
	if (lockPath.empty()) {
		fInitStatus = Y_NOT_ALLOWED;
		return;
	}
	{
		YAppPrivate::FolderFileLock lock(lockPath);
		uint32 launch = record.flags & Y_LAUNCH_MASK;
		if (launch == Y_SINGLE_LAUNCH || launch == Y_EXCLUSIVE_LAUNCH) {
			for (const AppRecord& running : YAppPrivate::running_apps()) {
				// Single launch yields only to the same executable, exclusive launch to any with
				// this signature: with /a/App running, /b/App starts beside it under the first and
				// hands over under the second.
				if (running.team == record.team ||
				    strcasecmp(running.signature.c_str(), signature) != 0 ||
				    (launch == Y_SINGLE_LAUNCH && running.path != record.path))
					continue;
				// Another instance runs: it gets what this one was given.
				YMessenger other(running.signature.c_str(), running.team);
				if (registration.arguments.size() > 1) {
					YMessage arguments = argv_message(registration.arguments);
					other.SendMessage(&arguments);
				}
				for (YMessage& message : registration.launchMessages)
					other.SendMessage(&message);
				exit(0);
			}
		}
		// Queued before anyone else can reach the application, so that what it
		// was started with comes first and ReadyToRun before any request.
		_PostStartMessages();
		// Listening comes before the record, for once the record is there others can find this
		// application and send to it.
		fInitStatus = YAppPrivate::transport_listen();
		if (fInitStatus == Y_OK)
			fInitStatus = YAppPrivate::write_app_record(record);
		// Set even if one of the two steps failed, so that Registration's destructor undoes
		// whatever the other did.
		registration.registered = true;
	}
	if (!record.path.empty())
		YAppPrivate::add_known_application(signature, record.path.c_str());
	oz_clipboard = new YClipboard("system");
}

// The pulse stops first, so that no beat is aimed at an object being taken down. A refused second
// application is not oz_app and leaves the first one's globals and clipboard alone.
YApplication::~YApplication()
{
	fPulseRunner.reset();
	if (oz_app == this) {
		delete oz_clipboard;
		oz_clipboard = nullptr;
		oz_app = nullptr;
		oz_app_messenger = YMessenger();
	}
	fRegistration.reset();
}

const char* YApplication::Signature() const
{
	return fRegistration->record.signature.c_str();
}

void YApplication::_PostStartMessages()
{
	YAppPrivate::Registration& registration = *fRegistration;
	if (registration.arguments.size() > 1) {
		YMessage arguments = argv_message(registration.arguments);
		PostMessage(&arguments);
	}
	for (YMessage& message : registration.launchMessages)
		PostMessage(&message);
	registration.launchMessages.clear();
	PostMessage(Y_READY_TO_RUN);
}

// Runs the loop beside the display. When the loop ends, quit tells the display, so that
// hook->run() in Run can return.
int32 YApplication::_LoopThread(void* data)
{
	YApplication* application = static_cast<YApplication*>(data);
	application->RunOnCallingThread();
	if (const YDisplayHook* hook = display_hook())
		hook->quit();
	return Y_OK;
}

// Without a display the loop takes the calling thread; with one, that thread runs the display and
// the loop gets a thread of its own, which is waited for here. Either may end first and brings the
// other down. An object that is not oz_app is refused, and so is one already running. The other
// loopers are asked to quit only after the application's own loop has ended.
thread_id YApplication::Run()
{
	if (oz_app != this)
		return fInitStatus != Y_OK ? fInitStatus : Y_BAD_VALUE;
	if (Thread() >= 0)
		return Y_BAD_THREAD_STATE;
	if (fPulseRate > 0) {
		YMessage pulse(Y_PULSE);
		fPulseRunner =
		    std::make_unique<YMessageRunner>(YMessenger(nullptr, this), &pulse, fPulseRate);
	}

	const YDisplayHook* hook = display_hook();
	if (hook == nullptr) {
		RunOnCallingThread();
	} else {
		if (hook->start != nullptr)
			hook->start();
		// The constructor's lock belongs to this thread, which now runs the display.
		if (IsLocked())
			Unlock();
		thread_id loop = spawn_thread(_LoopThread, "application", Y_NORMAL_PRIORITY, this);
		if (loop < 0)
			return loop;
		resume_thread(loop);
		hook->run();
		// The display may end first (its last window closed): the loop follows.
		Quit();
		status_t result;
		wait_for_thread(loop, &result);
	}
	fPulseRunner.reset();
	_QuitOtherLoopers();
	if (hook != nullptr && hook->wait_for_windows != nullptr)
		hook->wait_for_windows();
	return Thread();
}

// Asks first and waits second, so that the loopers wind down side by side. The list is a snapshot
// whose pointers may go stale, so each looper is looked up before it is touched and again once
// locked. One without a running thread is passed over, as is one whose lock cannot be had in time.
void YApplication::_QuitOtherLoopers()
{
	HandlerTable& table = HandlerTable::Default();
	std::vector<YLooper*> quitting;
	for (YLooper* looper : table.Loopers()) {
		LooperEntry entry;
		if (looper == this || !table.FindLooper(looper, &entry) || entry.thread < 0)
			continue;
		if (entry.lock->Lock(kLooperQuitWait) != Y_OK)
			continue;
		// Locked: it cannot have gone away since it was listed, unless it was
		// already being deleted.
		if (table.FindLooper(looper, &entry)) {
			quitting.push_back(looper);
			looper->Quit();
		} else {
			entry.lock->Unlock();
		}
	}
	// One deadline serves them all: three slow loopers cost this pass kLooperQuitWait in total,
	// not three times that. The pointers serve only as keys for the table here, since the loopers
	// may be gone.
	bigtime_t deadline = system_time() + kLooperQuitWait;
	for (YLooper* looper : quitting) {
		LooperEntry entry;
		while (table.FindLooper(looper, &entry) && system_time() < deadline)
			snooze(2000);
	}
}

// Ends the loop through its queue and deletes nothing, since Run still works with the object
// afterwards. A caller on another thread also gives up its whole hold on the lock.
void YApplication::Quit()
{
	fQueue->RequestQuit();
	if (YAppPrivate::current_thread() != fThread)
		fLock->UnlockAll();
}

// Asks the windows one after another, and a refusal ends the walk; windows that agreed before it
// have already been told to quit. No Unlock follows window->Quit(), unlike the branches that leave
// a locked window without quitting it.
bool YApplication::QuitRequested()
{
	HandlerTable& table = HandlerTable::Default();
	for (YLooper* window : table.Loopers(true)) {
		LooperEntry entry;
		if (!table.FindLooper(window, &entry))
			continue;
		status_t locked = entry.lock->Lock(kLooperQuitWait);
		// A window that went while it was waited for (its lock closed, as the
		// last folder window's is when it asks the application to quit) has
		// nothing to refuse; one that stays busy refuses.
		if (locked == Y_BAD_VALUE)
			continue;
		if (locked != Y_OK)
			return false;
		if (!table.FindLooper(window, &entry)) {
			entry.lock->Unlock();
			continue;
		}
		if (!window->QuitRequested()) {
			entry.lock->Unlock();
			return false;
		}
		window->Quit();
	}
	return true;
}

void YApplication::ReadyToRun() {}

void YApplication::ArgvReceived(int32 argc, char** argv)
{
	Y_UNUSED(argc);
	Y_UNUSED(argv);
}

void YApplication::RefsReceived(YMessage* message)
{
	Y_UNUSED(message);
}

void YApplication::Pulse() {}

void YApplication::AboutRequested() {}

void YApplication::_ArgvMessageReceived(YMessage* message)
{
	std::vector<std::string> arguments;
	const char* argument;
	for (int32 i = 0; message->FindString("argv", i, &argument) == Y_OK; i++)
		arguments.push_back(argument);
	// Built only once the strings are complete, as a growing vector may move them and their
	// characters. The pointers hold only during ArgvReceived, and the count comes from the strings
	// found, not from the "argc" field.
	std::vector<char*> argv;
	for (std::string& text : arguments)
		argv.push_back(text.data());
	argv.push_back(nullptr);
	ArgvReceived(static_cast<int32>(arguments.size()), argv.data());
}

void YApplication::DispatchMessage(YMessage* message, YHandler* handler)
{
	if (handler != this) {
		YLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
	case Y_ARGV_RECEIVED:
		_ArgvMessageReceived(message);
		break;
	case Y_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case Y_READY_TO_RUN:
		// A second Y_READY_TO_RUN is swallowed, so the hook runs once however often the message
		// comes.
		if (!fReadyToRunCalled) {
			fReadyToRunCalled = true;
			ReadyToRun();
		}
		break;
	case Y_PULSE:
		Pulse();
		break;
	case Y_ABOUT_REQUESTED:
		AboutRequested();
		break;
	default:
		YLooper::DispatchMessage(message, handler);
		break;
	}
}

void YApplication::MessageReceived(YMessage* message)
{
	int32 index;
	int32 form;
	const char* property = nullptr;
	// Answers the count that ResolveSpecifier leaves with the application; the two conditions have
	// to stay alike.
	if (message->what == Y_COUNT_PROPERTIES &&
	    message->GetCurrentSpecifier(&index, nullptr, &form, &property) == Y_OK &&
	    form == Y_DIRECT_SPECIFIER && property != nullptr && strcmp(property, "Window") == 0) {
		YMessage reply(Y_REPLY);
		reply.AddInt32("result", CountWindows());
		reply.AddInt32("error", Y_OK);
		message->SendReply(&reply);
		return;
	}
	YLooper::MessageReceived(message);
}

void YApplication::SetPulseRate(bigtime_t rate)
{
	// A negative rate counts as 0, which means no pulse. While the loop runs, the old runner is
	// dropped and a new one made, so the beat starts afresh.
	fPulseRate = rate < 0 ? 0 : rate;
	// Before Run the rate is only kept; Run starts the beat.
	if (Thread() < 0)
		return;
	fPulseRunner.reset();
	if (fPulseRate > 0) {
		YMessage pulse(Y_PULSE);
		fPulseRunner =
		    std::make_unique<YMessageRunner>(YMessenger(nullptr, this), &pulse, fPulseRate);
	}
}

void YApplication::SetCursor(const void* cursorData)
{
	const YDisplayHook* hook = display_hook();
	if (hook != nullptr && hook->set_cursor != nullptr)
		hook->set_cursor(nullptr, cursorData, true);
}

void YApplication::SetCursor(const YCursor* cursor, bool sync)
{
	const YDisplayHook* hook = display_hook();
	if (hook != nullptr && hook->set_cursor != nullptr)
		hook->set_cursor(cursor, nullptr, sync);
}

status_t YApplication::GetAppInfo(app_info* info) const
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	if (oz_app != this)
		return Y_NO_INIT;
	const AppRecord& record = fRegistration->record;
	// Before Run there is no loop thread yet, so the thread that made the application is given.
	info->thread = Thread() >= 0 ? Thread() : record.thread;
	info->team = record.team;
	info->port = record.port;
	info->flags = record.flags;
	strncpy(info->signature, record.signature.c_str(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	YAppPrivate::ref_for_path(record.path.c_str(), &info->ref);
	return Y_OK;
}

int32 YApplication::CountWindows() const
{
	return static_cast<int32>(HandlerTable::Default().Loopers(true).size());
}

YLooper* YApplication::WindowAt(int32 index) const
{
	// Takes a fresh list, so an index below an earlier CountWindows can still give null when a
	// window closed in between.
	std::vector<YLooper*> windows = HandlerTable::Default().Loopers(true);
	if (index < 0 || index >= static_cast<int32>(windows.size()))
		return nullptr;
	return windows[static_cast<size_t>(index)];
}

YHandler* YApplication::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
                                         int32 form, const char* property)
{
	// "Window": counted here; one window (by index, from either end, or by
	// title) answers the rest of the message itself.
	if (property != nullptr && strcmp(property, "Window") == 0) {
		if (form == Y_DIRECT_SPECIFIER && message->what == Y_COUNT_PROPERTIES)
			return this;
		YLooper* window = nullptr;
		int32 count = CountWindows();
		int32 at = -1;
		const char* title = nullptr;
		if ((form == Y_INDEX_SPECIFIER || form == Y_REVERSE_INDEX_SPECIFIER) &&
		    specifier->FindInt32("index", &at) == Y_OK) {
			// Counted from the far end, 0 means the last window: with three open, 3 - 1 - 0 = 2.
			// An index of 3 gives -1, which WindowAt answers with null.
			window = WindowAt(form == Y_INDEX_SPECIFIER ? at : count - 1 - at);
		} else if (form == Y_NAME_SPECIFIER && specifier->FindString("name", &title) == Y_OK) {
			for (int32 i = 0; window == nullptr && i < count; i++) {
				YLooper* candidate = WindowAt(i);
				if (candidate != nullptr && candidate->Name() != nullptr &&
				    strcmp(candidate->Name(), title) == 0)
					window = candidate;
			}
		}
		if (window == nullptr) {
			YMessage reply(Y_MESSAGE_NOT_UNDERSTOOD);
			reply.AddInt32("error", form == Y_NAME_SPECIFIER ? Y_NAME_NOT_FOUND : Y_BAD_INDEX);
			reply.AddString("message", "No such window");
			message->SendReply(&reply);
			return nullptr;
		}
		// The "Window" step is done; with it popped, the window goes on from the next specifier.
		message->PopSpecifier();
		return window;
	}
	Y_UNUSED(index);
	return YLooper::ResolveSpecifier(message, index, specifier, form, property);
}

status_t YApplication::GetSupportedSuites(YMessage* data)
{
	return YLooper::GetSupportedSuites(data);
}
