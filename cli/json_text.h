// JSON string literals for the machine-readable output of --json.
#pragma once

#include <string>

namespace stovrane::cli {

// Text as a quoted JSON string. Valid UTF-8 passes through; control
// characters are escaped; every other byte (names in a single-byte code
// page) is read as Latin-1 and written as \u00XX, so the output is always
// valid JSON.
std::string JsonString(const std::string& Text);

}  // namespace stovrane::cli
