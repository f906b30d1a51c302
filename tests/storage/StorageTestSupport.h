// What the storage tests share: the test program's temporary home
// (TemporaryHome.h), file helpers, and running a system tool without a shell.
#pragma once

#include "Subprocess.h"

#include <string>
#include <vector>

namespace storage_test {

// The temporary home (test_home::Root()).
const std::string& home();
// A fresh folder under base (a folder of the test home by default), removed
// with the home.
std::string make_folder(const std::string& base = std::string());
void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
void remove_tree(const std::string& path);
using test_process::run;
bool is_root();
// Leaves no room among a regular file's extended attributes: one large value
// written through the layer (which the layer may move to its store to make
// room), then tiny ones of another program until the file system refuses
// more. Whatever the layer writes next goes to its store.
void fill_attribute_space(const std::string& path);

} // namespace storage_test
