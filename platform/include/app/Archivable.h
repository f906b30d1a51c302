// An object that can be stored in a message (its archive) and made again from
// one, in this process or another: replicants and archived bitmaps travel so.
// An archive names its class in the string field "class" (and the add-on that
// holds it in "add_on"); instantiate_object finds the class's Instantiate
// function by that name.
#pragma once

#include "support/SupportDefs.h"

class YMessage;

class YArchivable
{
public:
	YArchivable();
	// Restores what Archive stored; the archive stays the caller's.
	explicit YArchivable(YMessage* from);
	virtual ~YArchivable();

	// Adds the object's fields (and with `deep` those of the objects it owns)
	// to `into`, with its class name.
	virtual status_t Archive(YMessage* into, bool deep = true) const;
	// Each class that can be archived has one: a new object made from the
	// archive, or null when the archive is not of that class.
	static YArchivable* Instantiate(YMessage* from);
};

typedef YArchivable* (*instantiation_func)(YMessage*);

// Makes a class known by the name its archives give in "class" (a program's
// own replicants register so, an add-on from a static initialiser that runs
// when it is loaded). A later registration of the same name replaces the
// earlier one.
void register_instantiation_func(const char* className, instantiation_func func);

// Whether the archive is of the named class.
bool validate_instantiation(YMessage* from, const char* className);
// The Instantiate function of a class known to this process (or to the
// application of `signature`), or null.
instantiation_func find_instantiation_func(const char* className, const char* signature = nullptr);
// Makes the object an archive describes; null when its class cannot be found
// or refuses the archive. `id` receives the image that holds the class.
YArchivable* instantiate_object(YMessage* from, image_id* id = nullptr);
