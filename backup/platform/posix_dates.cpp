// DOS date-times to and from the system's time through local time
// (localtime_r and timegm of POSIX).
#include <ctime>

#include "stovrane/paths.h"

namespace stovrane::platform {

namespace {

constexpr int FirstDosYear = 1980;
constexpr int LastDosYear = 2107;

bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int DaysInMonth(int Year, int Month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

// The time at which the local clock reads Local, as mktime finds it, but
// without mktime's look at the zone file on every call (a system call per
// restored file): the reading taken as UTC, moved by the zone's offset at
// the result until the offset no longer changes.
bool LocalToUnix(const std::tm& Local, std::time_t& Time) {
  std::tm Reading = Local;
  const std::time_t AsUtc = timegm(&Reading);
  if (AsUtc == static_cast<std::time_t>(-1)) return false;
  Time = AsUtc;
  for (int Step = 0; Step < 2; ++Step) {
    std::tm Zone{};
    if (localtime_r(&Time, &Zone) == nullptr) return false;
    const std::time_t Moved = AsUtc - Zone.tm_gmtoff;
    if (Moved == Time) break;
    Time = Moved;
  }
  return true;
}

}  // namespace

std::int32_t UnixToDosDateTime(std::int64_t UnixTime) {
  const std::time_t Time = static_cast<std::time_t>(UnixTime);
  std::tm Local{};
  if (localtime_r(&Time, &Local) == nullptr) return -1;
  const int Year = Local.tm_year + 1900;
  if (Year < FirstDosYear || Year > LastDosYear) return -1;
  const std::uint32_t Packed =
      static_cast<std::uint32_t>(Year - FirstDosYear) << 25 | static_cast<std::uint32_t>(Local.tm_mon + 1) << 21 |
      static_cast<std::uint32_t>(Local.tm_mday) << 16 | static_cast<std::uint32_t>(Local.tm_hour) << 11 |
      static_cast<std::uint32_t>(Local.tm_min) << 5 | static_cast<std::uint32_t>(Local.tm_sec / 2);
  return static_cast<std::int32_t>(Packed);
}

bool DosDateTimeToUnix(std::int32_t DosDateTime, std::int64_t& UnixTime) {
  const std::uint32_t Packed = static_cast<std::uint32_t>(DosDateTime);
  const int Year = static_cast<int>(Packed >> 25) + FirstDosYear;
  const int Month = static_cast<int>(Packed >> 21 & 15);
  const int Day = static_cast<int>(Packed >> 16 & 31);
  const int Hour = static_cast<int>(Packed >> 11 & 31);
  const int Minute = static_cast<int>(Packed >> 5 & 63);
  const int Second = static_cast<int>(Packed & 31) * 2;
  if (Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) || Hour > 23 || Minute > 59 || Second > 59)
    return false;
  std::tm Local{};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  std::time_t Time = 0;
  if (!LocalToUnix(Local, Time)) return false;
  UnixTime = static_cast<std::int64_t>(Time);
  return true;
}

}  // namespace stovrane::platform
