// Unique names for new files: temporary files of restores, unique archives.
#pragma once

#include <string>

namespace stovrane::platform {

// Eight random letters and digits.
std::string RandomSuffix();

}  // namespace stovrane::platform
