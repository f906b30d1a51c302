// ContainerWindowMark: how menus and views, below the shell, tell a folder
// window (the shell's YContainerWindow, the window of a pose view) from the
// other windows: the folder window carries this mark. It holds nothing.
#pragma once

#include "interface/Window.h"

namespace YPrivate {

class ContainerWindowMark
{
public:
	virtual ~ContainerWindowMark() = default;
};

// Whether the window is a folder window; false for null.
inline bool IsContainerWindow(const YWindow* window)
{
	return dynamic_cast<const ContainerWindowMark*>(window) != nullptr;
}

} // namespace YPrivate
