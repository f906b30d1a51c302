// Starting the interface kit, and with it the storage kit below it: the layer
// start-up call of a program with windows, made first thing in main. It
// installs what the kit gives the kits below it: the display's hold on the
// main thread in YApplication::Run, the add-on rule of instantiate_object and
// the kit's classes that archives may name, and the display's and the
// workspaces' listeners. Starting again does nothing. A window made before
// the start stops the program with a message saying so.
#pragma once

namespace YPrivate {

void start_interface_kit();

} // namespace YPrivate
