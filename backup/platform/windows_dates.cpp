// DOS date-times through the system's own conversions: a file time made
// local by FileTimeToLocalFileTime and packed by FileTimeToDosDateTime, and
// back through DosDateTimeToFileTime and LocalFileTimeToFileTime.
#include "backup/platform/windows_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform {

namespace {

// 100-ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t UnixEpochTicks = 116444736000000000;
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr WORD FirstDosYear = 1980;
constexpr WORD LastDosYear = 2107;

std::int64_t TicksOf(const FILETIME& Time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(Time.dwHighDateTime) << 32 | Time.dwLowDateTime);
}

FILETIME FileTimeOfTicks(std::int64_t Ticks) {
  const auto Bits = static_cast<std::uint64_t>(Ticks);
  return {static_cast<DWORD>(Bits & 0xFFFFFFFF), static_cast<DWORD>(Bits >> 32)};
}

}  // namespace

namespace windows {

std::int64_t UnixNs(const FILETIME& Time) { return (TicksOf(Time) - UnixEpochTicks) * 100; }

FILETIME FileTimeOfUnixNs(std::int64_t Ns) {
  const std::int64_t Ticks = Ns / 100 - (Ns % 100 < 0 ? 1 : 0);
  return FileTimeOfTicks(Ticks + UnixEpochTicks);
}

std::int32_t DosDateOf(const FILETIME& Time) {
  FILETIME Local{};
  SYSTEMTIME Parts{};
  WORD Date = 0;
  WORD Clock = 0;
  // Wine packs years outside 1980-2107 instead of failing, as Windows does.
  if (!::FileTimeToLocalFileTime(&Time, &Local) || !::FileTimeToSystemTime(&Local, &Parts) ||
      Parts.wYear < FirstDosYear || Parts.wYear > LastDosYear || !::FileTimeToDosDateTime(&Local, &Date, &Clock))
    return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Date) << 16 | Clock);
}

bool FileTimeOfDos(std::int32_t DosDateTime, FILETIME& Time) {
  const auto Packed = static_cast<std::uint32_t>(DosDateTime);
  const auto Date = static_cast<WORD>(Packed >> 16);
  const auto Clock = static_cast<WORD>(Packed & 0xFFFF);
  FILETIME Local{};
  if (!::DosDateTimeToFileTime(Date, Clock, &Local)) return false;
  // The system accepts fields out of range (a 30th of February); only a
  // value that packs back to itself is a real date-time.
  WORD CheckDate = 0;
  WORD CheckClock = 0;
  if (!::FileTimeToDosDateTime(&Local, &CheckDate, &CheckClock) || CheckDate != Date || CheckClock != Clock)
    return false;
  return ::LocalFileTimeToFileTime(&Local, &Time) != 0;
}

}  // namespace windows

std::int32_t UnixToDosDateTime(std::int64_t UnixTime) {
  return windows::DosDateOf(FileTimeOfTicks(UnixTime * TicksPerSecond + UnixEpochTicks));
}

bool DosDateTimeToUnix(std::int32_t DosDateTime, std::int64_t& UnixTime) {
  FILETIME Time{};
  if (!windows::FileTimeOfDos(DosDateTime, Time)) return false;
  UnixTime = (TicksOf(Time) - UnixEpochTicks) / TicksPerSecond;
  return true;
}

}  // namespace stovrane::platform
