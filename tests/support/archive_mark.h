// Helpers for tests of the per-file archive mark (kept in an extended
// attribute on this system).
#pragma once

#include <string>

#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane::test {

// True when the file system holding Folder keeps user extended attributes,
// so that the archive mark can be cleared there at all.
bool SupportsArchiveMark(const std::string& Folder);
// The platform the tests of the mark run on: the system's own, but under
// Wine, which reports the archive attribute set on every file whatever was
// cleared, one that keeps the attribute as Windows does.
platform::TPlatform& ArchiveMarkPlatform();
bool HasArchiveMark(TStovrane& Stovrane, const std::string& File);
void ClearArchiveMark(TStovrane& Stovrane, const std::string& File);

}  // namespace stovrane::test
