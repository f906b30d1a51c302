// Writes one flattened message as a file of a fuzz target's corpus; used by
// the corpus writers that are run by hand.
#pragma once

#include "app/Message.h"

#include <fstream>
#include <string>

namespace fuzz_corpus {

inline void WriteMessage(const std::string& folder, const char* name, const YMessage& message)
{
	std::string bytes(size_t(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), ssize_t(bytes.size()));
	std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

} // namespace fuzz_corpus
