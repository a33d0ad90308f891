// The archive name that selects the caller's streams instead of a file.
#pragma once

#include <string>

#include "backup/backup.h"

namespace stovrane {

// The exception for an archive that cannot be read on: the error code's
// fixed text and the archive's name.
EStovraneError ArchiveError(int Code, const std::string& ArchiveName);

}  // namespace stovrane
