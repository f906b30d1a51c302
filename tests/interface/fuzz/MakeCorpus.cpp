// Writes the starting corpus of the archive fuzz target: archives of views
// with children, menus with items and submenus, bitmaps, draggers, and
// damaged or hostile ones. Run once by hand when the formats change; the
// files are kept in the repository.
#include "../../fuzz-driver/CorpusFile.h"
#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/Dragger.h"
#include "interface/InterfaceKit.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"

#include <fstream>
#include <limits>
#include <string>

namespace {

// Set once by main from its argument, before the first Write, which puts each file in this folder.
std::string folder;

void Write(const char* name, const YMessage& message)
{
	fuzz_corpus::WriteMessage(folder, name, message);
}

// Archives deeply (the true), so children, items and submenus go in with the object. The message
// is returned by value, so main can alter it without touching the object.
YMessage ArchiveOf(const YArchivable& object)
{
	YMessage archive(Y_ARCHIVED_OBJECT);
	object.Archive(&archive, true);
	return archive;
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	if (argc != 2)
		return 2;
	folder = argv[1];

	YBitmap small(YRect(0, 0, 3, 3), Y_RGBA32);
	YMessage bitmap = ArchiveOf(small);
	Write("bitmap", bitmap);
	// A copy is damaged, because the intact bitmap archive is used again below as a wrong-typed
	// child and submenu.
	YMessage infinite = bitmap;
	infinite.ReplaceRect("_frame", YRect(0, 0, std::numeric_limits<float>::infinity(), 1e20f));
	Write("bitmap-infinite", infinite);

	YView parent(YRect(0, 0, 99, 99), "parent", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
	parent.AddChild(new YView(YRect(5, 5, 20, 20), "child", Y_FOLLOW_NONE, 0));
	YMessage views = ArchiveOf(parent);
	Write("view-with-child", views);
	// Goes in after the plain archive is written. The addition stays in views, so the menu file
	// below nests a view that itself carries the bitmap.
	views.AddMessage("_views", &bitmap);
	Write("view-with-bitmap-child", views);

	YMenu menu("menu");
	menu.AddItem(new YMenuItem("Open", new YMessage('open'), 'O'));
	menu.AddSeparatorItem();
	YMenu* submenu = new YMenu("sub");
	submenu->AddItem(new YMenuItem("Inner", nullptr));
	menu.AddItem(submenu);
	YMessage menus = ArchiveOf(menu);
	Write("menu", menus);
	menus.AddMessage("_items", &views);
	Write("menu-with-view-item", menus);

	YMessage item = ArchiveOf(YMenuItem("Item", nullptr));
	item.AddMessage("_submenu", &bitmap);
	Write("item-with-bitmap-submenu", item);

	Write("pop-up-menu", ArchiveOf(YPopUpMenu("pop-up")));
	Write("menu-bar", ArchiveOf(YMenuBar(YRect(0, 0, 199, 19), "bar")));
	YView* target = new YView(YRect(0, 0, 9, 9), "target", 0, 0);
	YDragger dragger(YRect(0, 0, 7, 7), target);
	// Archived while the target still exists; the target is deleted by hand only afterwards.
	Write("dragger", ArchiveOf(dragger));
	delete target;

	YMessage named = ArchiveOf(YView(YRect(0, 0, 9, 9), "named", 0, 0));
	named.AddString("add_on", "/nonexistent/add-on.so");
	Write("view-naming-an-add-on", named);
	// Replaces the path instead of adding a second string, so each of the two files names a single
	// add_on.
	named.ReplaceString("add_on", "application/x-vnd.Other-App");
	Write("view-naming-an-application", named);
	return 0;
}
