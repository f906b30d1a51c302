// Peer credentials through SO_PEERCRED.
#include "app/PeerCredentials.h"

#include "support/Errors.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace YAppPrivate {

// Asks the kernel for the process and user at the other end of a socket. The yes-or-no form builds
// on that and answers false when the query fails or the user ids differ.
status_t peer_credentials(int socket, pid_t* pid, uid_t* uid)
{
	struct ucred credentials;
	socklen_t length = sizeof(credentials);
	if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
		return status_from_errno(errno);
	if (length != sizeof(credentials))
		return Y_ERROR;
	*pid = credentials.pid;
	*uid = credentials.uid;
	return Y_OK;
}

bool peer_is_this_user(int socket, pid_t* pid)
{
	uid_t uid;
	return peer_credentials(socket, pid, &uid) == Y_OK && uid == getuid();
}

} // namespace YAppPrivate
