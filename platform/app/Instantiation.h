// The registry behind find_instantiation_func (support/Archivable.h): each
// class that can be made from an archive registers its Instantiate function,
// an add-on from a static initialiser that runs when it is loaded.
#pragma once

#include "support/Archivable.h"

// A later registration of the same class name replaces the earlier one.
void register_instantiation_func(const char* className, instantiation_func func);
