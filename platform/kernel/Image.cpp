// Add-on images and the list of loaded objects. Every object gets an image id
// the first time it is seen; an add-on keeps the id load_add_on() gave it.
// Nothing here holds the registry's lock while calling the host's loader, which
// has locks of its own and runs the objects' constructors under them.
//
// An add-on is loaded through a descriptor of the file that was opened (and
// checked), never through its path again, so that a path changed meanwhile
// cannot change what is loaded.
#include "kernel/Image.h"

#include "kernel/ImageList.h"
#include "kernel/OS.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using YPrivate::LoadedObject;

namespace {

// The loader's hold on one loaded add-on: let go (the object unloaded) when
// the last user is done, which is unload_add_on's caller or a thread still
// looking up a symbol in it.
class LoaderHold
{
public:
	LoaderHold(void* handle, int descriptor) : fHandle(handle), fDescriptor(descriptor) {}
	~LoaderHold() { YPrivate::close_shared_object_at(fHandle, fDescriptor); }
	LoaderHold(const LoaderHold&) = delete;
	LoaderHold& operator=(const LoaderHold&) = delete;

	void* Handle() const { return fHandle; }

private:
	void* fHandle;
	int fDescriptor;
};

struct AddOn
{
	std::shared_ptr<LoaderHold> hold;
	uintptr_t base;
	std::string loaderName; // the name the loader lists it by
	std::string path;       // its file's own path
};

struct Identity
{
	image_id id;
	image_type type;
	std::string path; // an add-on's file, else empty: the loader's name is used
};

class ImageRegistry
{
public:
	// Never deleted, for threads still running at exit.
	static ImageRegistry& Default()
	{
		static ImageRegistry* sRegistry = new ImageRegistry;
		return *sRegistry;
	}

	image_id AddAddOn(AddOn addOn)
	{
		std::lock_guard lock(fLock);
		image_id id = fNextId++;
		fAddOns.emplace(id, std::move(addOn));
		return id;
	}

	// Takes the add-on out of the registry; its hold, or null. The object is
	// unloaded when the hold goes, which its caller lets happen outside the
	// registry's lock.
	std::shared_ptr<LoaderHold> TakeAddOn(image_id id)
	{
		std::lock_guard lock(fLock);
		auto found = fAddOns.find(id);
		if (found == fAddOns.end())
			return nullptr;
		std::shared_ptr<LoaderHold> hold = std::move(found->second.hold);
		fAddOns.erase(found);
		return hold;
	}

	// A share of the add-on's hold, which keeps it loaded while it is used.
	std::shared_ptr<LoaderHold> HoldOf(image_id id)
	{
		std::lock_guard lock(fLock);
		auto found = fAddOns.find(id);
		return found != fAddOns.end() ? found->second.hold : nullptr;
	}

	// The ids of the listed objects. An object keeps its id for as long as it
	// stays where it was loaded.
	std::vector<Identity> Identify(const std::vector<LoadedObject>& objects)
	{
		std::lock_guard lock(fLock);
		std::vector<Identity> identities;
		for (const LoadedObject& object : objects) {
			Identity identity{0, object.isProgram ? Y_APP_IMAGE : Y_LIBRARY_IMAGE, {}};
			for (const auto& [id, addOn] : fAddOns) {
				if (addOn.base == object.base && addOn.loaderName == object.path) {
					identity = {id, Y_ADD_ON_IMAGE, addOn.path};
					break;
				}
			}
			if (identity.id == 0) {
				auto [known, added] =
				    fOthers.try_emplace(std::make_pair(object.base, object.path), fNextId);
				if (added)
					fNextId++;
				identity.id = known->second;
			}
			identities.push_back(identity);
		}
		return identities;
	}

private:
	std::mutex fLock;
	std::map<image_id, AddOn> fAddOns;
	std::map<std::pair<uintptr_t, std::string>, image_id> fOthers;
	image_id fNextId = 1;
};

int32 size_of_range(uintptr_t start, uintptr_t end)
{
	uintptr_t size = end - start;
	return size > static_cast<uintptr_t>(Y_INT32_MAX) ? Y_INT32_MAX : static_cast<int32>(size);
}

void fill_info(const LoadedObject& object, const Identity& identity, int32 sequence,
               image_info* info)
{
	memset(info, 0, sizeof(*info));
	info->id = identity.id;
	info->type = identity.type;
	info->sequence = sequence;
	info->init_order = sequence;
	const std::string& path = identity.path.empty() ? object.path : identity.path;
	strncpy(info->name, path.c_str(), sizeof(info->name) - 1);
	info->text = reinterpret_cast<void*>(object.textStart);
	info->text_size = size_of_range(object.textStart, object.textEnd);
	info->data = reinterpret_cast<void*>(object.dataStart);
	info->data_size = size_of_range(object.dataStart, object.dataEnd);
}

// What the loader's message says went wrong with a file that is there and readable.
status_t status_from_load_error(const std::string& message)
{
	if (message.find("undefined symbol") != std::string::npos)
		return Y_MISSING_SYMBOL;
	// The add-on itself was found, so what cannot be opened is a library it needs.
	if (message.find("cannot open shared object file") != std::string::npos)
		return Y_MISSING_LIBRARY;
	return Y_NOT_AN_EXECUTABLE;
}

// Finds the object that pick() chooses among the loaded ones.
template <typename Pick> status_t find_loaded(image_info* info, status_t notFound, Pick pick)
{
	try {
		std::vector<LoadedObject> objects = YPrivate::list_loaded_objects();
		std::vector<Identity> identities = ImageRegistry::Default().Identify(objects);
		for (size_t index = 0; index < objects.size(); index++) {
			if (pick(objects[index], identities[index], index)) {
				fill_info(objects[index], identities[index], static_cast<int32>(index), info);
				return Y_OK;
			}
		}
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
	return notFound;
}

} // namespace

namespace YPrivate {

AddOnFile::~AddOnFile()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}

status_t AddOnFile::Open(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return Y_BAD_VALUE;
	if (fDescriptor >= 0) {
		close(fDescriptor);
		fDescriptor = -1;
		fPath.clear();
	}
	// The path is looked up once, into a descriptor that opens nothing (a
	// device or a pipe would act on being opened); only a regular file is
	// then opened for reading, through that descriptor.
	int located = open(path, O_PATH | O_CLOEXEC);
	if (located < 0)
		return status_from_errno(errno);
	struct stat status;
	if (fstat(located, &status) != 0 || !S_ISREG(status.st_mode)) {
		close(located);
		return Y_NOT_AN_EXECUTABLE;
	}
	std::string name = "/proc/self/fd/" + std::to_string(located);
	int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
	int error = errno;
	close(located);
	if (descriptor < 0)
		return status_from_errno(error);
	// The kernel's name for the open file; it must still name that file, or
	// the file was moved or removed since it was opened.
	char resolved[PATH_MAX];
	name = "/proc/self/fd/" + std::to_string(descriptor);
	ssize_t length = readlink(name.c_str(), resolved, sizeof(resolved));
	struct stat opened, named;
	if (length <= 0 || size_t(length) >= sizeof(resolved) || resolved[0] != '/' ||
	    fstat(descriptor, &opened) != 0 ||
	    lstat(std::string(resolved, size_t(length)).c_str(), &named) != 0 ||
	    opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
		close(descriptor);
		return Y_ENTRY_NOT_FOUND;
	}
	fDescriptor = descriptor;
	fPath.assign(resolved, size_t(length));
	return Y_OK;
}

image_id AddOnFile::Load()
{
	if (fDescriptor < 0)
		return Y_NO_INIT;
	try {
		std::string error;
		void* handle = open_shared_object_at(fDescriptor, &error);
		if (handle == nullptr)
			return status_from_load_error(error);
		// From here the descriptor belongs to the hold, which closes it.
		AddOn addOn{std::make_shared<LoaderHold>(handle, fDescriptor), 0, std::string(), fPath};
		fDescriptor = -1;
		describe_shared_object(handle, &addOn.base, &addOn.loaderName);
		return ImageRegistry::Default().AddAddOn(std::move(addOn));
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
}

} // namespace YPrivate

image_id load_add_on(const char* path)
{
	try {
		YPrivate::AddOnFile file;
		status_t status = file.Open(path);
		return status == Y_OK ? file.Load() : status;
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
}

status_t unload_add_on(image_id image)
{
	std::shared_ptr<LoaderHold> hold = ImageRegistry::Default().TakeAddOn(image);
	if (hold == nullptr)
		return Y_BAD_IMAGE_ID;
	// Unloaded here, unless a symbol is being looked up in it right now.
	hold.reset();
	return Y_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
	Y_UNUSED(symbolType);
	if (name == nullptr || location == nullptr)
		return Y_BAD_VALUE;
	try {
		// A share of the hold keeps the object loaded while it is searched,
		// even when another thread unloads the add-on meanwhile.
		std::shared_ptr<LoaderHold> hold = ImageRegistry::Default().HoldOf(image);
		if (hold == nullptr)
			return Y_BAD_IMAGE_ID;
		std::string error;
		void* address = YPrivate::find_symbol(hold->Handle(), name, &error);
		if (address == nullptr)
			return Y_MISSING_SYMBOL;
		*location = address;
		return Y_OK;
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
}

status_t get_image_info(image_id image, image_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	return find_loaded(info, Y_BAD_IMAGE_ID,
	                   [image](const LoadedObject&, const Identity& identity, size_t) {
		                   return identity.id == image;
	                   });
}

status_t get_next_image_info(team_id team, int32* cookie, image_info* info)
{
	if (cookie == nullptr || info == nullptr || *cookie < 0)
		return Y_BAD_VALUE;
	if (team != 0 && team != current_team())
		return Y_BAD_TEAM_ID;
	size_t wanted = static_cast<size_t>(*cookie);
	status_t status = find_loaded(
	    info, Y_BAD_VALUE,
	    [wanted](const LoadedObject&, const Identity&, size_t index) { return index == wanted; });
	if (status == Y_OK)
		(*cookie)++;
	return status;
}

status_t find_image_for_address(const void* address, image_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	return find_loaded(info, Y_BAD_ADDRESS,
	                   [address](const LoadedObject& object, const Identity&, size_t) {
		                   return object.Holds(address);
	                   });
}
