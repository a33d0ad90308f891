#include "cli/path_pattern.h"

#include "cli/name_glob.h"

namespace stovrane::cli {

namespace {

const std::string AnyFolders = "**";

// Length of the drive ("c:") that begins Path on Windows; 0 elsewhere.
std::size_t DriveLength(const std::string& Path) {
  const bool Drive = platform::PathDelim == '\\' && Path.size() >= 2 && Path[1] == ':' &&
                     ((Path[0] >= 'a' && Path[0] <= 'z') || (Path[0] >= 'A' && Path[0] <= 'Z'));
  return Drive ? 2 : 0;
}

// Whether Path starts at a root: a separator, or a drive on Windows.
bool IsRooted(const std::string& Path) {
  return DriveLength(Path) > 0 || (!Path.empty() && IsFolderSeparator(Path.front()));
}

// The folder and file names of Path, without its drive.
std::vector<std::string> SplitPath(const std::string& Path) {
  std::vector<std::string> Parts;
  std::size_t Start = DriveLength(Path);
  while (Start <= Path.size()) {
    const std::size_t End = Path.find_first_of(FolderSeparators, Start);
    const std::string Part = Path.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    if (!Part.empty() && Part != ".") Parts.push_back(Part);
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Parts;
}

// Whether Pattern's parts from P on match Names from N on, "**" taking any
// number of names (none included).
bool MatchParts(const std::vector<std::string>& Pattern, std::size_t P, const std::vector<std::string>& Names,
                std::size_t N) {
  for (; P < Pattern.size(); ++P, ++N) {
    if (Pattern[P] == AnyFolders) {
      for (std::size_t Skip = N; Skip <= Names.size(); ++Skip)
        if (MatchParts(Pattern, P + 1, Names, Skip)) return true;
      return false;
    }
    if (N == Names.size() || !GlobMatches(Pattern[P], Names[N])) return false;
  }
  return N == Names.size();
}

}  // namespace

TPathPattern::TPathPattern(const std::string& Pattern) {
  FFoldersOnly = !Pattern.empty() && IsFolderSeparator(Pattern.back());
  FParts = SplitPath(Pattern);
  FDrive = Pattern.substr(0, DriveLength(Pattern));
  if (!IsRooted(Pattern)) FParts.insert(FParts.begin(), AnyFolders);
}

bool TPathPattern::Matches(const std::string& Path, bool IsFolder) const {
  if (FFoldersOnly && !IsFolder) return false;
  if (!FDrive.empty() && !GlobMatches(FDrive, Path.substr(0, DriveLength(Path)))) return false;
  return MatchParts(FParts, 0, SplitPath(Path), 0);
}

bool TPathPatterns::Matches(const std::string& Path, bool IsFolder) const {
  for (const TPathPattern& Pattern : FPatterns)
    if (Pattern.Matches(Path, IsFolder)) return true;
  return false;
}

bool TPathPatterns::MatchesFileOrFolder(const std::string& Path) const {
  if (Matches(Path, false)) return true;
  for (std::size_t Slash = Path.find_first_of(FolderSeparators, 1); Slash != std::string::npos;
       Slash = Path.find_first_of(FolderSeparators, Slash + 1))
    if (Matches(Path.substr(0, Slash), true)) return true;
  return false;
}

}  // namespace stovrane::cli
