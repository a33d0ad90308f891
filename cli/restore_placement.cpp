/*
 * Maps the name the component chose for a restored file to where this run writes it, and to the
 * stored path that patterns are tested against. StoredPathOf cuts off the --to prefix and puts a
 * separator in front. PlacedName splits that stored path into names, drops the first Strip of them
 * (or all but the last with --flat) and joins the rest below To.
 */
#include "cli/restore_placement.h"

#include <vector>

#include "cli/path_pattern.h"

namespace stovrane::cli {

namespace {

std::string FolderPrefix(const std::string& To) {
  // Gives To a trailing separator unless it already has one, so its length is exactly the prefix
  // to cut from Target.
  return To.empty() || IsFolderSeparator(To.back()) ? To : To + platform::PathDelim;
}

std::vector<std::string> Parts(const std::string& Path) {
  std::vector<std::string> Found;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    const std::size_t End = Path.find_first_of(FolderSeparators, Start);
    // Empty parts from a leading or doubled separator are skipped.
    if (End != Start) Found.push_back(Path.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Found;
}

}  // namespace

std::string StoredPathOf(const std::string& Target, const TPlacement& Placement) {
  if (Placement.InPlace) return Target;
  return platform::PathDelim + Target.substr(FolderPrefix(Placement.To).size());
}

std::optional<std::string> PlacedName(const std::string& Target, const TPlacement& Placement) {
  if (Placement.InPlace || (!Placement.Flat && Placement.Strip == 0)) return Target;
  const std::vector<std::string> Below = Parts(StoredPathOf(Target, Placement));
  for (const std::string& Part : Below)
    if (Part == "..") return Target;
  // E.g. for /a/b/c.txt, --flat drops 2 and leaves c.txt, --strip 1 leaves b/c.txt, and --strip 3
  // leaves nothing, so nullopt is returned.
  const std::size_t Dropped = Placement.Flat ? Below.size() - 1 : static_cast<std::size_t>(Placement.Strip);
  if (Below.empty() || Dropped >= Below.size()) return std::nullopt;
  std::string Name = FolderPrefix(Placement.To);
  for (std::size_t Index = Dropped; Index < Below.size(); ++Index) {
    if (Index > Dropped) Name += platform::PathDelim;
    Name += Below[Index];
  }
  return Name;
}

}  // namespace stovrane::cli
