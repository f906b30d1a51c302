// IconCache: the process-wide cache that finds and draws the icon of a Model.
// The application makes the one cache of the process and deletes it when it
// quits; code that may run without it (in another application's process, or
// while the program is quitting) tests sIconCache first.
//
// FIXME: only what a Model calls exists yet; the cache's look-ups, drawing and
// locks come with the icon cache itself, and until then no cache is made.
#pragma once

namespace YPrivate {

class Model;

class IconCache
{
public:
	// The process's cache, or null when there is none.
	static IconCache* sIconCache;

	// A Model whose icon came from its node's own attributes goes away.
	void Deleting(const Model* model);

private:
	IconCache() = default;
};

} // namespace YPrivate
