// Small helpers that many parts of the program share.
#pragma once

#include "support/SupportDefs.h"

class YFile;

namespace YPrivate {

// The largest application signature read from a file's "OPAL:APP_SIG".
constexpr size_t kMaxAppSignatureLength = 240;

// Reads an application's signature from its "OPAL:APP_SIG" attribute into
// `signature`, which holds at least kMaxAppSignatureLength + 1 bytes and is
// always terminated: "" when the attribute is empty. The read's error when the
// attribute is missing or cannot be read.
status_t GetAppSignatureFromAttr(YFile* file, char* signature);

} // namespace YPrivate
