/*
 * Formats byte counts, durations and packed DOS date-times as short text, each written into a
 * fixed 32-byte buffer through snprintf.
 */
#include "cli/text_format.h"

#include <array>
#include <cstdio>

namespace stovrane::cli {

std::string FormatBytes(std::int64_t Bytes) {
  static constexpr std::array<const char*, 5> Units = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  // Counts below 1024, negative ones included, are shown exactly in bytes.
  if (Bytes < 1024) return std::to_string(Bytes) + " B";
  double Value = static_cast<double>(Bytes) / 1024.0;
  std::size_t Unit = 0;
  // Divides by 1024 until the value is below 1024 or the unit is PiB: 1572864 gives 1536 KiB, then
  // 1.5 MiB.
  while (Value >= 1024.0 && Unit + 1 < Units.size()) {
    Value /= 1024.0;
    ++Unit;
  }
  std::array<char, 32> Text{};
  std::snprintf(Text.data(), Text.size(), "%.1f %s", Value, Units[Unit]);
  return Text.data();
}

std::string FormatDuration(std::int64_t Seconds) {
  if (Seconds < 0) Seconds = 0;
  std::array<char, 32> Text{};
  const long long Hours = Seconds / 3600;
  const int Minutes = static_cast<int>(Seconds / 60 % 60);
  const int Secs = static_cast<int>(Seconds % 60);
  // Hours appear only from one hour up: 3723 gives "1:02:03" and 754 gives "12:34".
  if (Hours > 0)
    std::snprintf(Text.data(), Text.size(), "%lld:%02d:%02d", Hours, Minutes, Secs);
  else
    std::snprintf(Text.data(), Text.size(), "%d:%02d", Minutes, Secs);
  return Text.data();
}

std::optional<std::string> FormatDosDateTime(std::int32_t DosDateTime, char Separator) {
  // Unsigned, so the shifts take the top bits without sign extension. The year is the top 7 bits
  // over 1980, then come month (4 bits), day (5), hour (5) and minute (6), with the seconds halved
  // in the low 5 bits.
  const auto Packed = static_cast<std::uint32_t>(DosDateTime);
  const unsigned Year = 1980 + (Packed >> 25);
  const unsigned Month = (Packed >> 21) & 0x0F;
  const unsigned Day = (Packed >> 16) & 0x1F;
  const unsigned Hour = (Packed >> 11) & 0x1F;
  const unsigned Minute = (Packed >> 5) & 0x3F;
  const unsigned Second = (Packed & 0x1F) * 2;
  // Day is only checked to be nonzero, so 31 passes in any month.
  if (Month < 1 || Month > 12 || Day < 1 || Hour > 23 || Minute > 59 || Second > 59) return std::nullopt;
  std::array<char, 32> Text{};
  std::snprintf(Text.data(), Text.size(), "%04u-%02u-%02u%c%02u:%02u:%02u", Year, Month, Day, Separator, Hour, Minute,
                Second);
  return std::string(Text.data());
}

}  // namespace stovrane::cli
