// The interface kit's start: every hook it installs, in one place.
#include "interface/InterfaceKit.h"

#include "app/Instantiation.h"
#include "interface/Bitmap.h"
#include "interface/Dragger.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ReplicantArchive.h"
#include "interface/View.h"
#include "interface/WindowPrivate.h"
#include "storage/StorageKit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Starts the interface kit once per process and lets other code insist that it has been started.
// start_interface_kit brings up the storage kit, registers the archivable classes, installs the
// hooks and only then sets this flag. require_interface_kit reads the flag and aborts the process
// if it is not set.
std::atomic<bool> sStarted{false};

// The kit's classes that archives may name.
void RegisterClasses()
{
	// Each name must match the class name stored in archives, since the function is looked up by
	// that string.
	register_instantiation_func("YBitmap", YBitmap::Instantiate);
	register_instantiation_func("YView", YView::Instantiate);
	register_instantiation_func("YMenu", YMenu::Instantiate);
	register_instantiation_func("YMenuBar", YMenuBar::Instantiate);
	register_instantiation_func("YPopUpMenu", YPopUpMenu::Instantiate);
	register_instantiation_func("YMenuItem", YMenuItem::Instantiate);
	register_instantiation_func("YSeparatorItem", YSeparatorItem::Instantiate);
	register_instantiation_func("YDragger", YDragger::Instantiate);
}

} // namespace

void YPrivate::start_interface_kit()
{
	// Runs on every call, outside the once-only block below.
	start_storage_kit();
	static std::once_flag sOnce;
	// Callers that arrive while another thread is still in the block wait for it, so
	// start_interface_kit returns only once the kit is up.
	std::call_once(sOnce, [] {
		RegisterClasses();
		interface_private::InstallAddOnCheck();
		interface_private::InstallWindowHooks();
		// Set last, with release order. A thread that reads true with acquire order in
		// require_interface_kit also sees the registrations and hooks made before it.
		sStarted.store(true, std::memory_order_release);
	});
}

void interface_private::require_interface_kit(const char* what)
{
	if (sStarted.load(std::memory_order_acquire))
		return;
	fprintf(stderr,
	        "%s used before the interface kit was started (YPrivate::start_interface_kit)\n", what);
	abort();
}
