// Whether one file or folder name matches one glob part: "*", "?" and
// "[...]" ("[!...]" negated, "a-z" ranges). Case-sensitive on POSIX, not on
// Windows, as each system's own names.
#pragma once

#include <string>

namespace stovrane::cli {

bool GlobMatches(const std::string& Pattern, const std::string& Name);

}  // namespace stovrane::cli
