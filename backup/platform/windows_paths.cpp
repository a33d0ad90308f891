// Path rules of Windows: drive letters and UNC roots, "\" and "/" both
// separate folders, A to Z folded for comparisons, and the names Windows
// refuses (device names, trailing dots and blanks, reserved characters).
#include <algorithm>
#include <array>
#include <vector>

#include "backup/platform/path_parts.h"
#include "stovrane/paths.h"

namespace stovrane::platform {

namespace {

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

bool IsDriveLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

bool HasDrive(const std::string& Name) { return Name.size() >= 2 && IsDriveLetter(Name[0]) && Name[1] == ':'; }

bool IsUnc(const std::string& Name) { return Name.size() >= 2 && IsSeparator(Name[0]) && IsSeparator(Name[1]); }

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// Length of the root of an absolute name: "x:\" or "\\server\share\";
// 0 for a name that is not absolute.
std::size_t RootLength(const std::string& Name) {
  if (HasDrive(Name)) return Name.size() >= 3 && IsSeparator(Name[2]) ? 3 : 0;
  if (!IsUnc(Name)) return 0;
  std::size_t At = 2;
  for (int Part = 0; Part < 2 && At <= Name.size(); ++Part) {
    while (At < Name.size() && !IsSeparator(Name[At])) ++At;
    ++At;
  }
  return std::min(At, Name.size());
}

// Name with a root, made from FileName and the absolute BaseDir.
std::string Absolute(const std::string& FileName, const std::string& BaseDir) {
  if (RootLength(FileName) > 0) return FileName;
  if (HasDrive(FileName)) {  // "x:name": relative to the folder of that drive
    const bool SameDrive = HasDrive(BaseDir) && LowerAscii(BaseDir[0]) == LowerAscii(FileName[0]);
    return (SameDrive ? BaseDir : FileName.substr(0, 2)) + PathDelim + FileName.substr(2);
  }
  if (!FileName.empty() && IsSeparator(FileName[0])) return BaseDir.substr(0, RootLength(BaseDir)) + FileName;
  return BaseDir + PathDelim + FileName;
}

constexpr std::array<const char*, 4> DeviceNames = {"con", "prn", "aux", "nul"};

// CON, NUL, COM1 ... LPT9, with any extension: names of devices everywhere.
bool IsDeviceName(const std::string& Name) {
  std::string Stem = FoldFileNameCase(Name.substr(0, Name.find('.')));
  while (!Stem.empty() && Stem.back() == ' ') Stem.pop_back();
  if (std::find(DeviceNames.begin(), DeviceNames.end(), Stem) != DeviceNames.end()) return true;
  return Stem.size() == 4 && (Stem.compare(0, 3, "com") == 0 || Stem.compare(0, 3, "lpt") == 0) && Stem[3] >= '1' &&
         Stem[3] <= '9';
}

}  // namespace

std::string ExpandPath(const std::string& FileName, const std::string& BaseDir) {
  if (FileName.empty()) return FileName;
  std::string Full = Absolute(FileName, BaseDir);
  std::replace(Full.begin(), Full.end(), '/', PathDelim);
  const std::size_t Root = RootLength(Full);
  std::string Result = Full.substr(0, Root);
  if (!Result.empty() && Result.back() != PathDelim) Result += PathDelim;
  const std::vector<std::string> Parts = ResolvedParts(Full, Root);
  for (std::size_t Index = 0; Index < Parts.size(); ++Index) {
    if (Index > 0) Result += PathDelim;
    Result += Parts[Index];
  }
  if (!Parts.empty() && IsSeparator(FileName.back())) Result += PathDelim;
  return Result;
}

std::string FoldFileNameCase(const std::string& FileName) {
  std::string Folded = FileName;
  std::transform(Folded.begin(), Folded.end(), Folded.begin(), LowerAscii);
  return Folded;
}

bool IsValidEntryName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  const auto Reserved = [](char C) {
    return static_cast<unsigned char>(C) < 32 || std::string_view("<>:\"/\\|?*").find(C) != std::string_view::npos;
  };
  if (std::any_of(Name.begin(), Name.end(), Reserved)) return false;
  return Name.back() != '.' && Name.back() != ' ' && !IsDeviceName(Name);
}

}  // namespace stovrane::platform
