// Opening the archive that GetArchiveInfo and Restore read.
#include "backup/archive_source.h"

#include "backup/backup.h"
#include "backup/platform/platform.h"

namespace stovrane {

std::unique_ptr<platform::TStream> TStovrane::OpenArchiveSource(bool StreamMode, const std::string& ArchiveName) {
  if (!StreamMode) return Platform().OpenRead(ArchiveName);
  if (InStream == nullptr) throw EStovraneError("No input stream is set for the archive " + StreamArchiveName);
  return std::make_unique<platform::TStdInStream>(*InStream);
}

}  // namespace stovrane
