// Starting the storage kit. A program calls it (or the interface kit's start,
// which calls it) first thing, before it uses any of the kit's classes: it
// installs what the kit gives the kits below it (the folder paths behind
// entry_refs, the roster's answers) and what its own parts tell each other
// (the attribute notices of the node monitor). Starting again does nothing.
// A folder, a MIME type or the node monitor used before the start stops the
// program with a message saying so.
#pragma once

namespace YPrivate {

void start_storage_kit();

} // namespace YPrivate
