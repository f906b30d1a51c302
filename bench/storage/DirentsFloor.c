/*
 * Walks one folder in a single loop, with work choosing the cost per entry, and adds to the
 * caller's totals without clearing them.
 */
#define _GNU_SOURCE
#include "DirentsFloor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int floor_read_folder(const char* folder, enum floor_work work, long* entries, long long* bytes)
{
	DIR* directory = opendir(folder);
	if (directory == NULL)
		return -1;
	char path[4096];
	int prefix = snprintf(path, sizeof(path), "%s/", folder);
	int result = 0;
	struct dirent* record;
	while ((record = readdir(directory)) != NULL) {
		const char* name = record->d_name;
		if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
			continue;
		(*entries)++;
		if (work == FLOOR_ENTRIES)
			continue;
		/* Only the name is rewritten: for "/tmp/a" prefix is 7, so each name starts at path + 7. */
		snprintf(path + prefix, sizeof(path) - (size_t)prefix, "%s", name);
		struct stat st;
		if (work == FLOOR_STAT) {
			if (lstat(path, &st) != 0)
				result = -1;
		} else {
			int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
			if (fd < 0 || fstat(fd, &st) != 0)
				result = -1;
			/* A failed fstat still leaves fd open, so closing depends on fd alone. */
			if (fd >= 0)
				close(fd);
		}
		if (result != 0)
			break;
		*bytes += st.st_size;
	}
	closedir(directory);
	return result;
}
