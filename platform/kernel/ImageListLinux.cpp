// The loaded objects of this process, from the host loader (dl_iterate_phdr,
// dlopen, dlinfo).
#include "kernel/ImageList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <unistd.h>

namespace YPrivate {

namespace {

// The program's own file: the loader names it "".
const std::string& program_path()
{
	static const std::string sPath = [] {
		char path[PATH_MAX];
		ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
		return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
	}();
	return sPath;
}

void extend(uintptr_t* start, uintptr_t* end, uintptr_t segmentStart, uintptr_t segmentEnd)
{
	if (*start == *end) {
		*start = segmentStart;
		*end = segmentEnd;
		return;
	}
	*start = std::min(*start, segmentStart);
	*end = std::max(*end, segmentEnd);
}

int add_object(dl_phdr_info* info, size_t, void* listPointer)
{
	auto* list = static_cast<std::vector<LoadedObject>*>(listPointer);
	const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
	LoadedObject object;
	object.isProgram = list->empty() && name[0] == '\0';
	if (object.isProgram)
		object.path = program_path();
	else if (strchr(name, '/') != nullptr)
		object.path = name;
	else
		return 0;
	object.base = info->dlpi_addr;
	for (int index = 0; index < info->dlpi_phnum; index++) {
		const ElfW(Phdr)& header = info->dlpi_phdr[index];
		if (header.p_type != PT_LOAD || header.p_memsz == 0)
			continue;
		uintptr_t start = info->dlpi_addr + header.p_vaddr;
		uintptr_t end = start + header.p_memsz;
		object.segments.emplace_back(start, end);
		if ((header.p_flags & PF_W) != 0)
			extend(&object.dataStart, &object.dataEnd, start, end);
		else
			extend(&object.textStart, &object.textEnd, start, end);
	}
	list->push_back(std::move(object));
	return 0;
}

std::string loader_error()
{
	const char* message = dlerror();
	return message != nullptr ? message : "";
}

std::string descriptor_name(int descriptor)
{
	return "/proc/self/fd/" + std::to_string(descriptor);
}

// Whether the loader still has an object it knows by the descriptor's name.
// The name is not given to the loader after this unless the descriptor is
// open, so closing the descriptor once this is false leaves no stale name.
bool name_still_loaded(int descriptor)
{
	void* handle = dlopen(descriptor_name(descriptor).c_str(), RTLD_LAZY | RTLD_NOLOAD);
	if (handle == nullptr)
		return false;
	dlclose(handle);
	return true;
}

// Descriptors of objects that outlived their last unload (objects the loader
// may not unload, or still in use elsewhere), closed once their name is free.
std::mutex sKeptLock;
std::vector<int>& kept_descriptors()
{
	static std::vector<int>* sKept = new std::vector<int>;
	return *sKept;
}

} // namespace

bool LoadedObject::Holds(const void* address) const
{
	auto at = reinterpret_cast<uintptr_t>(address);
	return std::any_of(segments.begin(), segments.end(), [at](const auto& segment) {
		return at >= segment.first && at < segment.second;
	});
}

std::vector<LoadedObject> list_loaded_objects()
{
	std::vector<LoadedObject> list;
	dl_iterate_phdr(add_object, &list);
	return list;
}

void* open_shared_object_at(int descriptor, std::string* error)
{
	dlerror();
	void* handle = dlopen(descriptor_name(descriptor).c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		*error = loader_error();
	return handle;
}

void close_shared_object_at(void* handle, int descriptor)
{
	dlclose(handle);
	std::vector<int> check;
	{
		std::lock_guard lock(sKeptLock);
		check.swap(kept_descriptors());
	}
	check.push_back(descriptor);
	// The loader is asked with no lock of ours held: it runs the objects'
	// destructors under locks of its own.
	std::vector<int> keep;
	for (int kept : check) {
		if (name_still_loaded(kept))
			keep.push_back(kept);
		else
			close(kept);
	}
	std::lock_guard lock(sKeptLock);
	std::vector<int>& list = kept_descriptors();
	list.insert(list.end(), keep.begin(), keep.end());
}

void* find_symbol(void* handle, const char* name, std::string* error)
{
	dlerror();
	void* address = dlsym(handle, name);
	if (address == nullptr)
		*error = loader_error();
	return address;
}

bool describe_shared_object(void* handle, uintptr_t* base, std::string* path)
{
	link_map* map = nullptr;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
		return false;
	*base = map->l_addr;
	*path = map->l_name != nullptr ? map->l_name : "";
	return true;
}

} // namespace YPrivate
