// Unique names for new files: temporary files of restores, unique archives.
#pragma once

#include <string>

namespace stovrane::platform {

// Eight random letters and digits.
std::string RandomSuffix();

// A fresh hidden name for a temporary file that will take the name Name:
// ".", at most the first 100 bytes of Name (to stay within the system's
// limit for one name), ".", then eight random letters and digits.
std::string TemporaryNameFor(const std::string& Name);

}  // namespace stovrane::platform
