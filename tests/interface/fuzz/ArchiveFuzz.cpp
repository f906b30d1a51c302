// Fuzz target: archives of the interface kit's objects, as a drop from another
// process or a shelf's file brings them. Any flattened message that reads is
// prepared as a replicant and made into an object (views with their children,
// menus with their items and submenus, bitmaps, draggers), which is archived
// again and deleted: nothing made may crash, leak or run code from outside
// the add-on folders.
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/Dragger.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ReplicantArchive.h"
#include "interface/View.h"
#include "app/Archivable.h"

#include <cstdlib>
#include <memory>

namespace {

// Every class of the kit that can be made from an archive (naming them also
// brings their registrations into this program).
const instantiation_func kClasses[] = {
    YView::Instantiate,     YBitmap::Instantiate,        YMenu::Instantiate,
    YMenuItem::Instantiate, YSeparatorItem::Instantiate, YPopUpMenu::Instantiate,
    YMenuBar::Instantiate,  YDragger::Instantiate,
};

bool Start()
{
	// No add-on folder of the user's: nothing an input names can be loaded.
	setenv("XDG_DATA_HOME", "/nonexistent/orchard-archive-fuzz", 1);
	interface_private::InstallAddOnCheck();
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static bool sStarted = Start();
	(void)sStarted;
	YMessage archive;
	if (archive.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) != Y_OK)
		return 0;
	YMessage prepared;
	interface_private::PrepareReplicantArchive(archive, &prepared);

	image_id image = 0;
	std::unique_ptr<YArchivable> made(instantiate_object(&archive, &image));
	if (image > 0)
		abort(); // no add-on can be loaded here
	if (made != nullptr) {
		YMessage again;
		made->Archive(&again, true);
	}
	for (instantiation_func instantiate : kClasses)
		std::unique_ptr<YArchivable>(instantiate(&archive));
	YBitmap bitmap(&archive);
	if (bitmap.IsValid()) {
		YRect bounds = bitmap.Bounds();
		if (bounds.IntegerWidth() < 0 || bounds.IntegerHeight() < 0)
			abort();
		YMessage again;
		if (bitmap.Archive(&again) != Y_OK)
			abort();
	}
	return 0;
}
