#include "stovrane/paths.h"

#include <ctime>
#include <vector>

namespace stovrane::platform {

namespace {

std::size_t NameStart(const std::string& FileName) {
  const std::size_t Delim = FileName.rfind(PathDelim);
  return Delim == std::string::npos ? 0 : Delim + 1;
}

bool IsBlank(char Character) { return static_cast<unsigned char>(Character) <= 32; }

// Glob match of Name against Mask with "*" (any run) and "?" (one character).
bool MatchesWildcards(const std::string& Name, const std::string& Mask) {
  std::size_t N = 0;
  std::size_t M = 0;
  std::size_t StarAt = std::string::npos;  // mask position after the last "*"
  std::size_t StarName = 0;                // name position that "*" has reached
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == '?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == '*') {
      StarAt = ++M;
      StarName = N;
    } else if (StarAt != std::string::npos) {
      M = StarAt;
      N = ++StarName;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  return M == Mask.size();
}

constexpr int FirstDosYear = 1980;
constexpr int LastDosYear = 2107;

bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int DaysInMonth(int Year, int Month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

}  // namespace

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  const std::size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || Dot < NameStart(FileName)) return FileName + Extension;
  return FileName.substr(0, Dot) + Extension;
}

std::string ExpandPath(const std::string& FileName, const std::string& BaseDir) {
  if (FileName.empty()) return FileName;
  const std::string Full = FileName.front() == PathDelim ? FileName : BaseDir + PathDelim + FileName;
  std::vector<std::string> Parts;
  std::size_t Start = 0;
  while (Start <= Full.size()) {
    std::size_t End = Full.find(PathDelim, Start);
    if (End == std::string::npos) End = Full.size();
    const std::string Part = Full.substr(Start, End - Start);
    if (Part == "..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    Start = End + 1;
  }
  std::string Result;
  for (const std::string& Part : Parts) Result += PathDelim + Part;
  if (Result.empty() || FileName.back() == PathDelim) Result += PathDelim;
  return Result;
}

std::string FoldFileNameCase(const std::string& FileName) { return FileName; }

std::string Trim(const std::string& Text) {
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && IsBlank(Text[First])) ++First;
  while (Last > First && IsBlank(Text[Last - 1])) --Last;
  return Text.substr(First, Last - First);
}

bool MatchesMask(const std::string& Name, const std::string& Mask) {
  return Mask == "*.*" || MatchesWildcards(Name, Mask);
}

std::int32_t UnixToDosDateTime(std::int64_t UnixTime) {
  const std::time_t Time = static_cast<std::time_t>(UnixTime);
  std::tm Local{};
  if (localtime_r(&Time, &Local) == nullptr) return -1;
  const int Year = Local.tm_year + 1900;
  if (Year < FirstDosYear || Year > LastDosYear) return -1;
  const std::uint32_t Packed = static_cast<std::uint32_t>(Year - FirstDosYear) << 25 |
                               static_cast<std::uint32_t>(Local.tm_mon + 1) << 21 |
                               static_cast<std::uint32_t>(Local.tm_mday) << 16 |
                               static_cast<std::uint32_t>(Local.tm_hour) << 11 |
                               static_cast<std::uint32_t>(Local.tm_min) << 5 |
                               static_cast<std::uint32_t>(Local.tm_sec / 2);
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
  if (Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) || Hour > 23 || Minute > 59 ||
      Second > 59)
    return false;
  std::tm Local{};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  Local.tm_isdst = -1;
  const std::time_t Time = std::mktime(&Local);
  if (Time == static_cast<std::time_t>(-1)) return false;
  UnixTime = static_cast<std::int64_t>(Time);
  return true;
}

}  // namespace stovrane::platform
