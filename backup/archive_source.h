// The archive name that selects the caller's streams instead of a file.
#pragma once

#include <string>

#include "stovrane/backup.h"

namespace stovrane {

// Case matters: any other spelling is an ordinary file name.
inline const std::string StreamArchiveName = ":STREAM";

// The exception for an archive that cannot be read on: the error code's
// fixed text and the archive's name.
EStovraneError ArchiveError(int Code, const std::string& ArchiveName);

}  // namespace stovrane
