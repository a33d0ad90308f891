// The texts the Restore page shows for an archive: the count line and one
// memo line per file-ID line.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace stovrane::demo {

// TotalSize / 1024 rounded to the nearest whole number, a half to the even one.
std::int64_t RoundedKilobytes(std::int64_t TotalSize);

// "<count> files, <KB> KB total".
QString CountLine(std::int32_t FileCount, std::int64_t TotalSize);

// "<name> from <short date>, <size> bytes". A line that is not a well-formed
// file-ID line is shown as it stands, without date and size.
QString FileIdMemoLine(const std::string& FileIdLine, const QLocale& Locale);

// The memo's whole text: one line per file-ID line, or the note that the
// archive carries no file-ID list.
QString FileIdMemoText(const std::vector<std::string>& FileIds, const QLocale& Locale);

}  // namespace stovrane::demo
