// The registry behind find_instantiation_func (support/Archivable.h): each
// class that can be made from an archive registers its Instantiate function,
// an add-on from a static initialiser that runs when it is loaded.
#pragma once

#include "app/Archivable.h"

// A later registration of the same class name replaces the earlier one.
void register_instantiation_func(const char* className, instantiation_func func);

// What instantiate_object may do with the add-on an archive names in
// "add_on": make the object from this program's own classes (the add-on names
// this program), load the add-on first, or make nothing.
enum add_on_verdict { Y_ADD_ON_IS_PROGRAM, Y_ADD_ON_LOADABLE, Y_ADD_ON_REFUSED };
typedef add_on_verdict (*add_on_check_hook)(const char* addOn);
// Installs the check; the kit that knows the add-on folders installs it. Until
// one is installed (and with null), every archive naming an add-on is refused.
void set_add_on_check_hook(add_on_check_hook hook);
