// Helpers for tests of the per-file archive mark (kept in an extended
// attribute on this system).
#pragma once

#include <string>

#include "stovrane/backup.h"

namespace stovrane::test {

// True when the file system holding Folder keeps user extended attributes,
// so that the archive mark can be cleared there at all.
bool SupportsArchiveMark(const std::string& Folder);
bool HasArchiveMark(TStovrane& Stovrane, const std::string& File);
void ClearArchiveMark(TStovrane& Stovrane, const std::string& File);

}  // namespace stovrane::test
