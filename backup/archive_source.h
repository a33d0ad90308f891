// The archive name that selects the caller's streams instead of a file.
#pragma once

#include <string>

#include "stovrane/backup.h"
#include "stovrane/stream.h"

namespace stovrane {

// The exception for an archive that cannot be read on: the error code's
// fixed text and the archive's name.
EStovraneError ArchiveError(int Code, const std::string& ArchiveName);

// The count of bytes behind the end marker just read from Archive: any is
// damage (a name length damaged into 0, or a tail added later). Always 0 for
// the caller's stream, which is left where the marker ends.
std::int64_t BytesAfterEndMarker(bool StreamMode, platform::TStream& Archive);

}  // namespace stovrane
