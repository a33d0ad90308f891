// Opening the archive that GetArchiveInfo and Restore read, and the
// exception for one that cannot be read on.
#include "backup/archive_source.h"

#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

EStovraneError ArchiveError(int Code, const std::string& ArchiveName) {
  return EStovraneError(ErrorText(Code) + ": " + ArchiveName);
}

std::int64_t BytesAfterEndMarker(bool StreamMode, platform::TStream& Archive) {
  if (StreamMode) return 0;
  return Archive.Size() - Archive.Position();
}

std::unique_ptr<platform::TStream> TStovrane::OpenArchiveSource(bool StreamMode, const std::string& ArchiveName) {
  if (!StreamMode) return Platform().OpenRead(ArchiveName);
  if (InStream == nullptr) throw EStovraneError("No input stream is set for the archive " + StreamArchiveName);
  return std::make_unique<platform::TStdInStream>(*InStream);
}

}  // namespace stovrane
