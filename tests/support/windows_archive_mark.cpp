// The archive mark is the archive attribute, which every Windows file system keeps.
#include "support/archive_mark.h"

namespace stovrane::test {

bool SupportsArchiveMark(const std::string&) { return true; }

}  // namespace stovrane::test
