// OpenWithRelations: what the column texts ask of the open-with window's
// pose view (a panel, above the pose view): how an application relates to
// the documents the window was opened for. That view implements it; a text
// of the relation column in any other view keeps a relation of 0 and no
// description.
#pragma once

#include "support/String.h"
#include "support/SupportDefs.h"

namespace YPrivate {

class Model;

// Relations, least to best.
enum {
	kHandlesNone = 0,
	kHandlesAnyFile = 1,
	kHandlesSupertype = 2,
	kHandlesType = 3,
	kPreferredForType = 4
};

class OpenWithRelations
{
public:
	virtual ~OpenWithRelations() = default;

	virtual int32 OpenWithRelation(const Model* application) const = 0;
	// The relation in words ("Handles any file", ...).
	virtual void OpenWithRelationDescription(const Model* application,
	                                         YString* description) const = 0;
};

} // namespace YPrivate
