// Naming a class in an archive's "class" list so that instantiating finds the
// most specific class this process knows: a class's name goes before its base
// class's, so an archive of an unknown subclass comes back as the nearest
// known one. And making the archives an archive holds (a view's children, a
// menu's items) only as the class their place needs. Internal to the
// interface kit.
#pragma once

#include <memory>

#include "app/Archivable.h"

class YMessage;

namespace interface_private {

// The object the archive describes, when it is a T; whatever else the archive
// makes (a bitmap where a view belongs, say) is deleted at once. Null when
// nothing fitting can be made.
template <class T> std::unique_ptr<T> InstantiateAs(YMessage* archive)
{
	std::unique_ptr<YArchivable> object(instantiate_object(archive));
	T* fitting = dynamic_cast<T*>(object.get());
	if (fitting == nullptr)
		return nullptr;
	object.release();
	return std::unique_ptr<T>(fitting);
}

// Puts `name` into the list before `base` (or before "YView", or last) unless
// it is there already.
void AddArchiveClass(YMessage* into, const char* name, const char* base);

} // namespace interface_private
