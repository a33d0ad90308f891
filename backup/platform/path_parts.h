// The part of path normalisation that both systems share.
#pragma once

#include <string>
#include <vector>

namespace stovrane::platform {

// The names of Path from Start on, split at PathDelim, with empty and "."
// names dropped (".." stays).
std::vector<std::string> PathNames(const std::string& Path, std::size_t Start = 0);

// PathNames with each ".." taking away the name before it (never more
// than Start's root).
std::vector<std::string> ResolvedParts(const std::string& Path, std::size_t Start);

}  // namespace stovrane::platform
