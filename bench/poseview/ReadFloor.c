/*
 * Adds each entry's own size and type attribute length to the caller's running total, which is
 * never reset here.
 */
#include "ReadFloor.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

long read_folder_floor(const char* folder, long long* sizes)
{
	DIR* dir = opendir(folder);
	if (dir == NULL)
		return -1;
	char path[4096];
	char type[256];
	long count = 0;
	struct dirent* entry;
	while ((entry = readdir(dir)) != NULL) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		snprintf(path, sizeof(path), "%s/%s", folder, entry->d_name);
		struct stat st;
		if (lstat(path, &st) != 0)
			continue;
		*sizes += st.st_size;
		ssize_t length = lgetxattr(path, "user.OPAL:TYPE", type, sizeof(type));
		/* A missing attribute, or a value over 256 bytes, gives -1: nothing is added, yet the
		   entry still counts. */
		if (length > 0)
			*sizes += length;
		count++;
	}
	closedir(dir);
	return count;
}
