#include "archive_info_text.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

#include "byte_text.h"
#include "stovrane/backup.h"
#include "stovrane/paths.h"

namespace stovrane::demo {

std::int64_t RoundedKilobytes(std::int64_t TotalSize) {
  // Dividing by a power of two is exact in a double for any size a header can
  // hold, and nearbyint rounds a half to the even neighbour.
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(TotalSize) / 1024.0));
}

QString CountLine(std::int32_t FileCount, std::int64_t TotalSize) {
  return QString("%1 files, %2 KB total").arg(FileCount).arg(RoundedKilobytes(TotalSize));
}

QString FileIdMemoLine(const std::string& FileIdLine, const QLocale& Locale) {
  TFileIdEntry Entry;
  std::int64_t UnixTime = 0;
  if (!ParseFileIdLine(FileIdLine, Entry) || !platform::DosDateTimeToUnix(Entry.DosDateTime, UnixTime))
    return FromBytes(FileIdLine);
  const QDate Date = QDateTime::fromSecsSinceEpoch(UnixTime).date();
  return QString("%1 from %2, %3 bytes")
      .arg(FromBytes(Entry.Path), Locale.toString(Date, QLocale::ShortFormat))
      .arg(Entry.Size);
}

QString FileIdMemoText(const std::vector<std::string>& FileIds, const QLocale& Locale) {
  if (FileIds.empty()) return "No extended file information in this archive";
  QStringList Lines;
  Lines.reserve(static_cast<qsizetype>(FileIds.size()));
  for (const std::string& Line : FileIds) Lines << FileIdMemoLine(Line, Locale);
  return Lines.join('\n');
}

}  // namespace stovrane::demo
