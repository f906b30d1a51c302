// The registry behind find_instantiation_func (app/Archivable.h, which
// declares register_instantiation_func): each class that can be made from an
// archive registers its Instantiate function, an add-on from a static
// initialiser that runs when it is loaded.
#pragma once

#include "app/Archivable.h"

// What instantiate_object may do with the add-on an archive names in
// "add_on": make the object from this program's own classes (the add-on names
// this program), load the add-on first, or make nothing.
//
// The check is given a name that is no path (a signature) as the archive has
// it; for a path, instantiate_object opens the file first and gives the
// check the opened file's own path, every link resolved. The check judges
// that path as it is written and does not look it up again: what it allows is
// loaded from the file already open, whatever the path names by then. A name
// that is no path can only be this program.
enum add_on_verdict { Y_ADD_ON_IS_PROGRAM, Y_ADD_ON_LOADABLE, Y_ADD_ON_REFUSED };
typedef add_on_verdict (*add_on_check_hook)(const char* addOn);
// Installs the check; the kit that knows the add-on folders installs it. Until
// one is installed (and with null), every archive naming an add-on is refused.
void set_add_on_check_hook(add_on_check_hook hook);
