/* The floor the layer's folder reading is measured against: plain C over
 * the host's <dirent.h>, which the layer's own dirent keeps out of the
 * benchmark's C++ side. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum floor_work { FLOOR_ENTRIES, FLOOR_STAT, FLOOR_NODE };

/* Reads the folder with readdir; with FLOOR_STAT also lstat-s each entry's
 * path, with FLOOR_NODE opens it (links not followed), fstat-s and closes it.
 * Counts the entries (without "." and "..") and adds up their sizes. 0 on
 * success, -1 on an error. */
int floor_read_folder(const char* folder, enum floor_work work, long* entries, long long* bytes);

#ifdef __cplusplus
}
#endif
