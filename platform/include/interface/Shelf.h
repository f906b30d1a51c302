// A shelf: the place in a view (the desktop, say) where replicants dropped on
// it live, and a file that keeps them from one session to the next. A dropped
// archive of a view is made again in this process and added to the container
// view with a handle to drag or remove it; the shelf writes its replicants
// back to its file when it is saved or deleted.
//
// Archives come from other programs and from the file, so an archive is made
// only from classes this process knows, and the add-ons it names are loaded
// only from the layer's add-on folders; one that names this program is made
// from the program's own classes. An archive that cannot be made is kept and
// written back, and shown as a placeholder when the shelf displays zombies.
//
// The shelf is used with its container's window locked, and is deleted
// before its container.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/Refs.h"
#include "interface/Point.h"

class YDragger;
class YView;

class YShelf
{
public:
	// `allowDragging`: replicants may be dropped on it. With a shelf type,
	// only archives naming that type in string "shelf_type" (or none) come.
	YShelf(YView* container, bool allowDragging = true, const char* shelfType = nullptr);
	// Adds the replicants kept in the file, which it writes back to.
	YShelf(const entry_ref* file, YView* container, bool allowDragging = true,
	       const char* shelfType = nullptr);
	// Writes the file, then deletes the replicants.
	virtual ~YShelf();

	// Writes every replicant's archive to the file (atomically: a new file
	// takes the old one's place). Y_NO_INIT without a file.
	status_t Save();
	// Replicants whose archive cannot be made are shown as placeholders.
	void SetDisplaysZombies(bool on);
	bool DisplaysZombies() const;
	void SetAllowsDragging(bool on);
	bool AllowsDragging() const;

	int32 CountReplicants() const;
	// The view a replicant shows as (a placeholder for a zombie, or null when
	// it is not shown).
	YView* ReplicantAt(int32 index) const;
	// Makes the replicant of an archive and puts it at the point (the
	// container's coordinates). Y_NOT_ALLOWED for an archive of another shelf
	// type or that names an add-on outside the add-on folders, Y_BAD_VALUE for
	// one that is not a view; such an archive is still kept as a zombie.
	status_t AddReplicant(const YMessage* archive, YPoint where);
	status_t DeleteReplicant(YView* replicant);
	status_t DeleteReplicant(int32 index);

private:
	class ShelfFilter;
	friend class ShelfFilter;
	friend class YDragger;

	struct Replicant
	{
		// The archive it was made from: kept for the add-on it names, and
		// written back as it is when it could not be made.
		YMessage archive;
		YView* view = nullptr;
		// A dragger beside the view rather than inside it.
		YDragger* widget = nullptr;
		bool zombie = false;
		YPoint where;
	};

	void _Init(YView* container, bool allowDragging, const char* shelfType);
	void _Load();
	status_t _Add(const YMessage& archive, YPoint where);
	void _ShowZombie(Replicant& replicant);
	int32 _IndexOf(const YView* view) const;
	void _Moved(int32 index, YPoint where);
	status_t _Write(const YMessage& contents);

	YView* fContainer;
	ShelfFilter* fFilter; // owned by the container while the shelf lives
	std::string fPath;
	std::string fType;
	std::vector<std::unique_ptr<Replicant>> fReplicants;
	bool fAllowsDragging;
	bool fDisplaysZombies;
};
