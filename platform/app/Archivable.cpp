// YArchivable's bodies: the class name in an archive, and a registry of the
// Instantiate functions of this process's classes. Classes register
// themselves (an add-on does so from a static initialiser when it is loaded),
// so making an object from an archive never looks up symbols by guessed names.
#include "app/Archivable.h"

#include "app/Instantiation.h"
#include "app/Message.h"
#include "kernel/Image.h"
#include "support/Errors.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>

namespace {

std::mutex sLock;
add_on_check_hook sAddOnCheck = nullptr;

std::map<std::string, instantiation_func>& registry()
{
	static std::map<std::string, instantiation_func>* functions =
	    new std::map<std::string, instantiation_func>;
	return *functions;
}

std::string demangled_name(const std::type_info& type)
{
	int status = 0;
	char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
	std::string result = status == 0 && name != nullptr ? name : type.name();
	free(name);
	return result;
}

} // namespace

void register_instantiation_func(const char* className, instantiation_func func)
{
	if (className == nullptr || func == nullptr)
		return;
	std::lock_guard<std::mutex> guard(sLock);
	registry()[className] = func;
}

void set_add_on_check_hook(add_on_check_hook hook)
{
	std::lock_guard<std::mutex> guard(sLock);
	sAddOnCheck = hook;
}

YArchivable::YArchivable() {}

YArchivable::YArchivable(YMessage* from)
{
	Y_UNUSED(from);
}

YArchivable::~YArchivable() {}

status_t YArchivable::Archive(YMessage* into, bool deep) const
{
	Y_UNUSED(deep);
	if (into == nullptr)
		return Y_BAD_VALUE;
	std::string name = demangled_name(typeid(*this));
	// Each level of a class that archives calls this once; the class is named once.
	const char* present;
	for (int32 i = 0; into->FindString("class", i, &present) == Y_OK; i++) {
		if (name == present)
			return Y_OK;
	}
	return into->AddString("class", name.c_str());
}

YArchivable* YArchivable::Instantiate(YMessage* from)
{
	Y_UNUSED(from);
	return nullptr;
}

bool validate_instantiation(YMessage* from, const char* className)
{
	if (from == nullptr || className == nullptr)
		return false;
	const char* name;
	for (int32 i = 0; from->FindString("class", i, &name) == Y_OK; i++) {
		if (strcmp(name, className) == 0)
			return true;
	}
	return false;
}

instantiation_func find_instantiation_func(const char* className, const char* signature)
{
	// Applications of the layer are executables, which cannot be loaded into
	// another process: only classes this process knows can be made.
	Y_UNUSED(signature);
	if (className == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> guard(sLock);
	auto found = registry().find(className);
	return found != registry().end() ? found->second : nullptr;
}

YArchivable* instantiate_object(YMessage* from, image_id* id)
{
	if (id != nullptr)
		*id = Y_ERROR;
	if (from == nullptr)
		return nullptr;
	// An archive may come from anywhere (a drop from another process): the
	// code it names is run only when the check allows it. An add-on is loaded
	// first, so that its classes register.
	const char* addOn;
	if (from->FindString("add_on", &addOn) == Y_OK) {
		add_on_check_hook check;
		{
			std::lock_guard<std::mutex> guard(sLock);
			check = sAddOnCheck;
		}
		if (check == nullptr)
			return nullptr;
		if (addOn[0] != '/') {
			// A signature, which names no file: only this program's own
			// classes can answer it.
			if (check(addOn) != Y_ADD_ON_IS_PROGRAM)
				return nullptr;
		} else {
			// The check judges the file that was opened, and that same open
			// file is loaded: a link re-pointed after the check changes nothing.
			YPrivate::AddOnFile file;
			if (file.Open(addOn) != Y_OK)
				return nullptr;
			add_on_verdict verdict = check(file.Path().c_str());
			if (verdict == Y_ADD_ON_REFUSED)
				return nullptr;
			if (verdict == Y_ADD_ON_LOADABLE) {
				image_id image = file.Load();
				if (image < 0)
					return nullptr;
				if (id != nullptr)
					*id = image;
			}
		}
	}
	const char* name;
	for (int32 i = 0; from->FindString("class", i, &name) == Y_OK; i++) {
		instantiation_func func = find_instantiation_func(name);
		if (func != nullptr)
			return func(from);
	}
	return nullptr;
}
