// Human-readable texts of sizes, durations and DOS date-times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stovrane::cli {

// "512 B", "1.5 KiB", "3.2 MiB", "1.0 GiB".
std::string FormatBytes(std::int64_t Bytes);
// "0:07", "12:34", "1:02:03".
std::string FormatDuration(std::int64_t Seconds);
// A DOS date-time (local time, packed) as "2001-03-04 10:20:30", with
// Separator between date and time; nothing when the value is no valid date.
std::optional<std::string> FormatDosDateTime(std::int32_t DosDateTime, char Separator = ' ');

}  // namespace stovrane::cli
