// GetArchiveInfo: an archive's title, totals and file-ID list, read from the
// header and the first entry without restoring anything.
#include <algorithm>
#include <exception>

#include "backup/archive_source.h"
#include "backup/backup.h"
#include "backup/platform/platform.h"
#include "backup/records.h"
#include "backup/text_lines.h"

namespace stovrane {

void TStovrane::GetArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileIDs,
                               std::string& Title) {
  Title.clear();
  if (FBusy) return;  // the running operation's state stays untouched
  const bool StreamMode = ArchiveName == StreamArchiveName;
  FTotalSize = 0;
  FFileCount = 0;
  FFilesProcessed = 0;
  if (!StreamMode && !Platform().FileExists(ArchiveName)) return;

  std::unique_ptr<platform::TStream> Archive;
  int Failure = ecNone;
  try {
    Archive = OpenArchiveSource(StreamMode, ArchiveName);
  } catch (const std::exception&) {
    // A file that cannot be opened differs from a missing input stream,
    // which counts as an unreadable header.
    Failure = StreamMode ? ecInvalidArchiveType : ecCannotReadArchive;
  }

  if (Archive) {
    try {
      const records::THeader Header = records::ReadHeader(*Archive);
      Title = Header.Title;
      FTotalSize = Header.TotalSize;
      FFileCount = Header.FileCount;
      const std::int32_t NameLength = records::ReadInt32(*Archive);
      if (NameLength > 0 && FileIDs != nullptr &&
          records::ReadName(*Archive, NameLength) == records::FileListName) {
        // The list's text counts in the header's total size, so a list that
        // expands beyond it is damaged (and must not exhaust memory).
        const std::size_t MaxListBytes = static_cast<std::size_t>(std::max<std::int32_t>(Header.TotalSize, 0));
        platform::TMemoryStream Text(MaxListBytes + 1);
        records::ReadInt32(*Archive);  // the list's date-time is not shown
        FContinueFlag = true;
        ReadBlock(*Archive, &Text, true);
        if (static_cast<std::size_t>(Text.Size()) > MaxListBytes)
          throw EStovraneError("File-ID list larger than the archive's total size: " + ArchiveName);
        const std::vector<char>& Bytes = Text.Data();
        *FileIDs = SplitLines(std::string_view(Bytes.data(), Bytes.size()));
      }
    } catch (const std::exception&) {
      Failure = ecInvalidArchiveType;
    }
  }
  Archive.reset();  // closes the file; the caller's stream stays open

  if (Failure != ecNone) {
    RecordError(Failure);
    DoError(Failure);
  }
}

}  // namespace stovrane
