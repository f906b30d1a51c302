// The process's limit of open files, which the node monitor and the copy engine
// raise to hold their many descriptors.
#include "kernel/OS.h"

#include <cerrno>
#include <sys/resource.h>

int32 get_open_file_limit()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
		return status_from_errno(errno);
	if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(Y_INT32_MAX))
		return Y_INT32_MAX;
	return static_cast<int32>(limit.rlim_cur);
}

status_t set_open_file_limit(int32 limit)
{
	if (limit < 1)
		return Y_BAD_VALUE;
	rlimit current;
	if (getrlimit(RLIMIT_NOFILE, &current) != 0)
		return status_from_errno(errno);
	rlimit wanted = current;
	wanted.rlim_cur = static_cast<rlim_t>(limit);
	if (current.rlim_max != RLIM_INFINITY && wanted.rlim_cur > current.rlim_max)
		wanted.rlim_max = wanted.rlim_cur;
	if (setrlimit(RLIMIT_NOFILE, &wanted) != 0)
		return status_from_errno(errno);
	return Y_OK;
}
