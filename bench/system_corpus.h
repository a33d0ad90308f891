// A corpus of real files copied from this machine's own system folders:
// documentation, headers, message catalogues and a few large libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/tree.h"

namespace stovrane::bench {

// Copies regular files (no links, no names beginning with a dot) from
// /usr/share/doc, /usr/include, /usr/share/locale and the largest shared
// libraries of /usr/lib/x86_64-linux-gnu into Root, keeping their folders,
// until about Budget bytes. Returns what was copied.
TTreeSize CopySystemCorpus(const std::filesystem::path& Root, std::int64_t Budget);

// Every regular file below Root, whole, in a stable order.
std::vector<std::string> ReadAllFiles(const std::filesystem::path& Root);

}  // namespace stovrane::bench
