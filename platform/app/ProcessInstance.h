// Tells this process from any other, including a later one that reuses its
// process id: a random number drawn once per process. Both it and the process
// id are kept, so that asking costs no system call; a child made by fork
// draws its own.
#pragma once

#include "support/SupportDefs.h"

namespace YAppPrivate {

// This process's id.
team_id this_team();
uint64 process_instance();
// Whether (team, instance) names this process; instance 0 matches any.
bool is_this_process(team_id team, uint64 instance);

} // namespace YAppPrivate
