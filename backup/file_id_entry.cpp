// The host's reading of a file-ID line: path, DOS date-time and size.
#include <charconv>

#include "backup/records.h"
#include "stovrane/backup.h"

namespace stovrane {

bool ParseFileIdLine(const std::string& Line, TFileIdEntry& Entry) {
  records::TFileIdFields Fields;
  if (!records::SplitFileIdLine(Line, Fields)) return false;
  const char* First = Fields.Size.data();
  const char* Last = First + Fields.Size.size();
  std::int64_t Size = 0;
  const auto [End, Error] = std::from_chars(First, Last, Size);
  if (First == Last || Error != std::errc() || End != Last || Size < 0) return false;
  Entry = {Fields.Path, Fields.DosDateTime, Size};
  return true;
}

}  // namespace stovrane
