/*
 * Splits file names into their folder part and their own name, changes extensions, trims blanks,
 * and breaks paths into names, with ".." resolved by ResolvedParts. Masks are matched with "*" and
 * "?" after both sides are case-folded.
 */
#include "stovrane/paths.h"

#include "backup/platform/path_parts.h"

namespace stovrane::platform {

namespace {

std::size_t NameStart(const std::string& FileName) {
  // The name starts after the last folder delimiter: "a/b.txt" gives 2, and a name with no
  // delimiter starts at 0.
  const std::size_t Delim = FileName.find_last_of(FolderPartEnds);
  return Delim == std::string::npos ? 0 : Delim + 1;
}

// Every control character and the space count as blank.
bool IsBlank(char Character) { return static_cast<unsigned char>(Character) <= 32; }

// Glob match of Name against Mask with "*" (any run) and "?" (one character).
bool MatchesWildcards(const std::string& Name, const std::string& Mask) {
  // On a mismatch after a "*", matching backtracks so the star takes one more character. For
  // "abxc" against "a*c", the star first takes nothing, fails at "b", then takes "b", fails at
  // "x", then takes "bx" and matches "c".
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

}  // namespace

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  const std::size_t Dot = FileName.rfind('.');
  // A dot inside the folder part is not an extension: "d.x/f" becomes "d.x/f" followed by
  // Extension.
  if (Dot == std::string::npos || Dot < NameStart(FileName)) return FileName + Extension;
  return FileName.substr(0, Dot) + Extension;
}

std::vector<std::string> PathNames(const std::string& Path, std::size_t Start) {
  std::vector<std::string> Names;
  // The "<=" makes the text after the last delimiter count as a name. An empty Path still yields
  // no names, since empty names are dropped.
  while (Start <= Path.size()) {
    std::size_t End = Path.find(PathDelim, Start);
    if (End == std::string::npos) End = Path.size();
    std::string Name = Path.substr(Start, End - Start);
    if (!Name.empty() && Name != ".") Names.push_back(std::move(Name));
    Start = End + 1;
  }
  return Names;
}

std::vector<std::string> ResolvedParts(const std::string& Path, std::size_t Start) {
  std::vector<std::string> Parts;
  for (std::string& Name : PathNames(Path, Start)) {
    if (Name != "..")
      Parts.push_back(std::move(Name));
    else if (!Parts.empty())
      Parts.pop_back();
  }
  return Parts;
}

std::string Trim(const std::string& Text) {
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && IsBlank(Text[First])) ++First;
  while (Last > First && IsBlank(Text[Last - 1])) --Last;
  return Text.substr(First, Last - First);
}

bool MatchesMask(const std::string& Name, const std::string& Mask) {
  // "*.*" matches any name, including one with no dot.
  return Mask == "*.*" || MatchesWildcards(FoldFileNameCase(Name), FoldFileNameCase(Mask));
}

}  // namespace stovrane::platform
