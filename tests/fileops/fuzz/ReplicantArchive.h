// The progress window's panel archive as the fuzz target and its corpus
// writer build it by hand: the dragger holding the container, each with the
// shell's signature, the one made from it and archived again being the real
// thing. And the application object a process needs to make it.
#pragma once

#include "fileops/FSStatusWindow.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/Rect.h"
#include "services/ShellHooks.h"

namespace replicant_fuzz {

inline YMessage panel_archive(YRect frame, YRect bounds)
{
	YMessage container(Y_ARCHIVED_OBJECT);
	container.AddString("class", "FSStatusWindow::ContainerView");
	container.AddString("add_on", YPrivate::kOrchardSignature);
	container.AddRect("_frame", bounds);
	container.AddRect("bounds", bounds);
	YMessage dragger(Y_ARCHIVED_OBJECT);
	dragger.AddString("class", "FSStatusWindow::CustomDragger");
	dragger.AddString("class", "YDragger");
	dragger.AddString("add_on", YPrivate::kOrchardSignature);
	dragger.AddRect("_frame", frame);
	dragger.AddMessage("_views", &container);
	return dragger;
}

// The panel is made only in the shell's process, and only once its classes
// are known.
inline void start_shell_application()
{
	YPrivate::FSStatusWindow::RegisterArchivedClasses();
	static YApplication* application = new YApplication(YPrivate::kOrchardSignature);
	(void)application;
}

} // namespace replicant_fuzz
