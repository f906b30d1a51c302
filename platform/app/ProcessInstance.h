// Tells this process from any other, including a later one that reuses its
// process id: a random number drawn once per process.
#pragma once

#include "support/SupportDefs.h"

namespace YAppPrivate {

uint64 process_instance();
// Whether (team, instance) names this process; instance 0 matches any.
bool is_this_process(team_id team, uint64 instance);

} // namespace YAppPrivate
