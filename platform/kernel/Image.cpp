// Add-on images and the list of loaded objects. Every object gets an image id
// the first time it is seen; an add-on keeps the id load_add_on() gave it.
// Nothing here holds the registry's lock while calling the host's loader, which
// has locks of its own and runs the objects' constructors under them.
#include "kernel/Image.h"

#include "kernel/ImageList.h"
#include "kernel/OS.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using YPrivate::LoadedObject;

namespace {

struct AddOn
{
	void* handle;
	uintptr_t base;
	std::string path;
};

struct Identity
{
	image_id id;
	image_type type;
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

	image_id AddAddOn(void* handle, uintptr_t base, const std::string& path)
	{
		std::lock_guard lock(fLock);
		image_id id = fNextId++;
		fAddOns.emplace(id, AddOn{handle, base, path});
		return id;
	}

	// Takes the add-on out of the registry; its handle, or null.
	void* TakeAddOn(image_id id)
	{
		std::lock_guard lock(fLock);
		auto found = fAddOns.find(id);
		if (found == fAddOns.end())
			return nullptr;
		void* handle = found->second.handle;
		fAddOns.erase(found);
		return handle;
	}

	bool AddOnPath(image_id id, std::string* path)
	{
		std::lock_guard lock(fLock);
		auto found = fAddOns.find(id);
		if (found == fAddOns.end())
			return false;
		*path = found->second.path;
		return true;
	}

	// The ids of the listed objects. An object keeps its id for as long as it
	// stays where it was loaded.
	std::vector<Identity> Identify(const std::vector<LoadedObject>& objects)
	{
		std::lock_guard lock(fLock);
		std::vector<Identity> identities;
		for (const LoadedObject& object : objects) {
			Identity identity{0, object.isProgram ? Y_APP_IMAGE : Y_LIBRARY_IMAGE};
			for (const auto& [id, addOn] : fAddOns) {
				if (addOn.base == object.base && addOn.path == object.path) {
					identity = {id, Y_ADD_ON_IMAGE};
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
	strncpy(info->name, object.path.c_str(), sizeof(info->name) - 1);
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

image_id load_add_on(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return Y_BAD_VALUE;
	struct stat status;
	if (stat(path, &status) != 0)
		return status_from_errno(errno);
	if (!S_ISREG(status.st_mode))
		return Y_NOT_AN_EXECUTABLE;
	if (access(path, R_OK) != 0)
		return status_from_errno(errno);

	try {
		// A bare file name would send the loader searching the library folders.
		std::string file = strchr(path, '/') != nullptr ? path : std::string("./") + path;
		std::string error;
		void* handle = YPrivate::open_shared_object(file.c_str(), &error);
		if (handle == nullptr)
			return status_from_load_error(error);
		uintptr_t base = 0;
		std::string loadedPath = file;
		YPrivate::describe_shared_object(handle, &base, &loadedPath);
		return ImageRegistry::Default().AddAddOn(handle, base, loadedPath);
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
}

status_t unload_add_on(image_id image)
{
	void* handle = ImageRegistry::Default().TakeAddOn(image);
	if (handle == nullptr)
		return Y_BAD_IMAGE_ID;
	YPrivate::close_shared_object(handle);
	return Y_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
	Y_UNUSED(symbolType);
	if (name == nullptr || location == nullptr)
		return Y_BAD_VALUE;
	try {
		std::string path;
		if (!ImageRegistry::Default().AddOnPath(image, &path))
			return Y_BAD_IMAGE_ID;
		// A reference of our own keeps the object loaded while it is searched,
		// even when another thread unloads the add-on meanwhile.
		void* handle = YPrivate::reopen_shared_object(path.c_str());
		if (handle == nullptr)
			return Y_BAD_IMAGE_ID;
		std::string error;
		void* address = YPrivate::find_symbol(handle, name, &error);
		YPrivate::close_shared_object(handle);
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
