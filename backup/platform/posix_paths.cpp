// Path rules of POSIX: one root "/", names that keep their case, and any
// name without "/" or a zero byte.
#include "backup/platform/path_parts.h"
#include "stovrane/paths.h"

namespace stovrane::platform {

std::string ExpandPath(const std::string& FileName, const std::string& BaseDir) {
  if (FileName.empty()) return FileName;
  const std::string Full = FileName.front() == PathDelim ? FileName : BaseDir + PathDelim + FileName;
  const std::vector<std::string> Parts = ResolvedParts(Full, 0);
  std::string Result;
  for (const std::string& Part : Parts) Result += PathDelim + Part;
  if (Result.empty() || FileName.back() == PathDelim) Result += PathDelim;
  return Result;
}

std::string FoldFileNameCase(const std::string& FileName) { return FileName; }

bool IsValidEntryName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace stovrane::platform
