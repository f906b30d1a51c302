// Pop-up menus: showing one at a point and waiting for the choice, or not.
#include "interface/PopUpMenu.h"

#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/ArchiveClasses.h"
#include "interface/InputState.h"
#include "interface/MenuItem.h"
#include "interface/MenuSession.h"
#include "interface/MenuWindow.h"

using namespace interface_private;

namespace {

// While a window thread waits for a pop-up, it draws its own window this often.
const bigtime_t kCallerUpdateInterval = 50000;

} // namespace

YPopUpMenu::YPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : YMenu(name, layout), fAutoDestruct(false)
{
	SetRadioMode(radioMode);
	if (labelFromMarked)
		SetLabelFromMarked(true);
}

YPopUpMenu::YPopUpMenu(YMessage* archive) : YMenu(archive), fAutoDestruct(false) {}

YPopUpMenu::~YPopUpMenu() {}

YArchivable* YPopUpMenu::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YPopUpMenu"))
		return nullptr;
	return new YPopUpMenu(archive);
}

status_t YPopUpMenu::Archive(YMessage* into, bool deep) const
{
	status_t status = YMenu::Archive(into, deep);
	if (status == Y_OK)
		AddArchiveClass(into, "YPopUpMenu", "YMenu");
	return status;
}

void YPopUpMenu::SetAsyncAutoDestruct(bool on)
{
	fAutoDestruct = on;
}

bool YPopUpMenu::AsyncAutoDestruct() const
{
	return fAutoDestruct;
}

YMenuItem* YPopUpMenu::Go(YPoint where, bool deliversMessage, bool openAnyway, bool async)
{
	return Go(where, deliversMessage, openAnyway, nullptr, async);
}

YMenuItem* YPopUpMenu::Go(YPoint where, bool deliversMessage, bool openAnyway, YRect clickToOpen,
                          bool async)
{
	return Go(where, deliversMessage, openAnyway, &clickToOpen, async);
}

YMenuItem* YPopUpMenu::Go(YPoint where, bool deliversMessage, bool openAnyway,
                          const YRect* clickToOpen, bool async)
{
	// A menu shows in one place at a time, and a submenu only from its item.
	if (Window() != nullptr || Parent() != nullptr || fSession != nullptr || Superitem() != nullptr)
		return nullptr;
	input_state state = get_input_state();
	// Without openAnyway, a button released before the menu could open
	// means it is not wanted any more.
	if (!openAnyway && state.buttons == 0)
		return nullptr;

	MenuSession::Options options;
	if (clickToOpen != nullptr)
		options.clickToOpen = *clickToOpen;
	options.deliver = deliversMessage;
	options.autoDestruct = async && fAutoDestruct;
	std::shared_ptr<MenuResult> result;
	if (!async) {
		result = std::make_shared<MenuResult>();
		result->done = create_sem(0, "pop-up menu");
		if (result->done < 0)
			return nullptr;
		options.result = result;
	}

	// The window is locked by this thread until it runs.
	MenuWindow* window = new MenuWindow(true);
	window->AttachMenu(this, YRect(where, where), MenuWindow::kAtPoint);
	MenuSession::Start(this, window, true, options, state.screen_where, state.buttons);
	// Show starts the window's thread and lets go of one lock: the one taken
	// here keeps the window this thread's until Show is done with it.
	window->Lock();
	window->Show();
	window->Unlock();
	if (async)
		return nullptr;

	// A window that waits keeps its own contents drawn.
	YWindow* caller = dynamic_cast<YWindow*>(YLooper::LooperForThread(find_thread(nullptr)));
	if (caller != nullptr) {
		while (acquire_sem_etc(result->done, 1, Y_RELATIVE_TIMEOUT, kCallerUpdateInterval) ==
		       Y_TIMED_OUT)
			caller->UpdateIfNeeded();
	} else {
		while (acquire_sem(result->done) == Y_INTERRUPTED) {
		}
	}
	delete_sem(result->done);
	YMenuItem* chosen = result->chosen;
	// Invoked here rather than by the menu's thread, which must never wait
	// for this thread's queue.
	if (chosen != nullptr && deliversMessage)
		chosen->Invoke();
	return chosen;
}
