#include "services/PositionPassingMenuItem.h"

#include "services/ContainerWindowMark.h"

#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/Window.h"

namespace YPrivate {

PositionPassingMenuItem::PositionPassingMenuItem(YMenu* menu, YMessage* message)
    : YMenuItem(menu, message)
{
}

PositionPassingMenuItem::PositionPassingMenuItem(const char* label, YMessage* message,
                                                 char shortcut, uint32 modifiers)
    : YMenuItem(label, message, shortcut, modifiers)
{
}

status_t PositionPassingMenuItem::Invoke(YMessage* message)
{
	if (Menu() == nullptr || !IsEnabled())
		return Y_ERROR;
	YMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return Y_BAD_VALUE;
	YMessage copy(*model);

	YMenu* top = Menu();
	while (top->Supermenu() != nullptr)
		top = top->Supermenu();
	// A folder window places what it makes itself; any other menu (a pop-up)
	// tells where it showed.
	if (!IsContainerWindow(top->Window()) && top->LockLooper()) {
		if (YWindow* window = top->Window())
			copy.AddPoint(kInvokeOrigin, window->Frame().LeftTop());
		top->UnlockLooper();
	}

	// The base adds "index", "when" and "source" and sends the copy through
	// the item's invoker (or, without a target, to the window of its menu
	// bar).
	return YMenuItem::Invoke(&copy);
}

} // namespace YPrivate
