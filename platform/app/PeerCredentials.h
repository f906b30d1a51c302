// Who is at the other end of a local socket, as the kernel vouches for it.
#pragma once

#include "support/SupportDefs.h"

#include <sys/types.h>

namespace YAppPrivate {

status_t peer_credentials(int socket, pid_t* pid, uid_t* uid);
// Whether the peer is this user; a connection from anyone else is refused.
bool peer_is_this_user(int socket, pid_t* pid);

} // namespace YAppPrivate
