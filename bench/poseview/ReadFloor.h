/* The floor of opening a folder: what the least program that lists a folder
 * with each entry's stat and type must do, in plain C. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the folder with readdir, lstat and one getxattr of the type attribute
 * per entry; the entries read, or -1 when the folder cannot be opened. */
long read_folder_floor(const char* folder, long long* sizes);

#ifdef __cplusplus
}
#endif
