#include "services/IconCache.h"

namespace YPrivate {

IconCache* IconCache::sIconCache = nullptr;

void IconCache::Deleting(const Model*)
{
	// FIXME: forget the node icons cached for the Model, once the cache
	// keeps any.
}

} // namespace YPrivate
