// Launch messages through a file of the runtime folder.
#include "app/LaunchMessages.h"

#include "app/RuntimeFolder.h"
#include "support/Errors.h"

#include <cstdlib>
#include <sys/random.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

// Marks the outer list message. store_launch_messages writes it and take_launch_messages drops a
// file whose list does not carry it, so the two must agree.
constexpr uint32 kListWhat = 'OZLM';

} // namespace

status_t store_launch_messages(const std::vector<const YMessage*>& messages, std::string* path)
{
	std::string folder;
	status_t status = runtime_folder(&folder);
	if (status != Y_OK)
		return status;
	YMessage list(kListWhat);
	for (const YMessage* message : messages) {
		// Null messages are skipped; the first one that cannot be added ends the call before any
		// file is written.
		if (message != nullptr && (status = list.AddMessage("message", message)) != Y_OK)
			return status;
	}
	ssize_t size = list.FlattenedSize();
	// A negative size is an error code and must be caught before the cast to size_t turns it into
	// a huge length.
	if (size < 0)
		return static_cast<status_t>(size);
	std::string bytes(static_cast<size_t>(size), '\0');
	if ((status = list.Flatten(bytes.data(), size)) != Y_OK)
		return status;
	// One process may launch several programs, and its pid alone would give them all the same file
	// name; the salt is there to tell them apart.
	uint64 salt = 0;
	getrandom(&salt, sizeof(salt), 0);
	*path = folder + "/launch-" + std::to_string(getpid()) + "-" + std::to_string(salt) + ".msg";
	return write_file_atomically(*path, bytes);
}

void take_launch_messages(std::vector<YMessage>* messages)
{
	const char* named = getenv(kLaunchMessagesVariable);
	if (named == nullptr)
		return;
	std::string path = named;
	// The name was copied into a string first because unsetenv may invalidate what getenv
	// returned. Once cleared, it is not inherited by programs started later.
	unsetenv(kLaunchMessagesVariable);
	std::string folder;
	// Only a file of this user's own runtime folder is believed.
	if (runtime_folder(&folder) != Y_OK || path.compare(0, folder.size() + 1, folder + "/") != 0 ||
	    path.find("/..") != std::string::npos)
		return;
	std::string bytes;
	status_t status = read_file(path, &bytes, Y_MESSAGE_MAX_FLATTENED_SIZE);
	// Removed before the status is looked at, so a file that could not be read is not left behind
	// either.
	unlink(path.c_str());
	if (status != Y_OK)
		return;
	YMessage list;
	if (list.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != Y_OK ||
	    list.what != kListWhat)
		return;
	YMessage message;
	for (int32 i = 0; list.FindMessage("message", i, &message) == Y_OK; i++)
		messages->push_back(message);
}

} // namespace YAppPrivate
