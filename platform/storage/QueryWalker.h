// Internal: evaluates a query's predicate over the entries below a folder of
// one volume. The walk runs on several threads that read folders with
// getdents64 and stat an entry or read its attributes only when the predicate
// asks for them; it stays on the volume (the mount points below the folder
// are skipped) and passes over folders it cannot read.
#pragma once

#include "storage/QueryPredicate.h"

#include <string>
#include <unordered_set>

namespace YPrivate {

struct QueryFolder
{
	std::string path; // canonical
	inode_t node;
};

class QueryWalker
{
public:
	// What a walk tells; called from the walk's threads at once.
	class Visitor
	{
	public:
		virtual ~Visitor() = default;
		// A folder is about to be read, open as fd (live queries watch it
		// first, so that nothing created meanwhile goes unseen). Its node is
		// the one opened, which a folder that took its path since its parent
		// was read may have changed.
		virtual void FolderFound(const QueryFolder& folder, int fd)
		{
			(void)folder;
			(void)fd;
		}
		virtual void EntryMatched(const QueryFolder& folder, const char* name, inode_t node) = 0;
		virtual bool Canceled() const { return false; }
	};

	// The predicate is borrowed; it must outlive the walker.
	QueryWalker(device_t device, const QueryPredicate& predicate);

	device_t Device() const { return fDevice; }

	// Walks the entries below root (root itself is not evaluated) with up to
	// `threads` threads, the caller's among them.
	void Walk(const QueryFolder& root, int threads, Visitor& visitor) const;

	// Evaluates one entry of a folder: false when it does not match or is
	// gone. Gives the entry's inode and whether it is a folder the walk would
	// enter (on the volume, not a mount point).
	bool Evaluate(const QueryFolder& folder, const char* name, inode_t* node,
	              bool* enterable) const;

	// How many threads a walk of a whole volume uses.
	static int DefaultThreads();

private:
	class Walk;
	friend class Walk;

	bool _Skipped(const std::string& path) const;

	device_t fDevice;
	const QueryPredicate& fPredicate;
	// Mount points on the volume's tree, where other file systems (or other
	// views of this one) begin.
	std::unordered_set<std::string> fMountPoints;
};

std::string join_query_path(const std::string& folder, const char* name);

} // namespace YPrivate
