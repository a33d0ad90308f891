// The archive name that selects the caller's streams instead of a file.
#pragma once

#include <string>

namespace stovrane {

// Case matters: any other spelling is an ordinary file name.
inline const std::string StreamArchiveName = ":STREAM";

}  // namespace stovrane
