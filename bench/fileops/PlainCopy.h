// The plain C copies the benchmarks measure the engine against.
#pragma once

#include <string>

// One file's bytes: in the kernel (copy_file_range) or through a 128 KiB
// buffer; no attributes or times.
bool plain_copy_file(const std::string& source, const std::string& target, bool inKernel);
// A folder of regular files as cp -a copies it: for each file its bytes in
// the kernel, its extended attributes, its mode and its times; then the
// folder's mode and times.
bool plain_copy_folder(const std::string& source, const std::string& target);
