/*
 * Open hands back a folder for Base and Below while keeping the base folder and one held folder
 * per level of the last Below, each opened from its parent. A new call keeps the leading levels it
 * shares with the last one and opens only the rest. A path deeper than MaxLevels is opened from
 * the deepest held level in one step, and that folder is held only as FLast.
 */
#include "backup/target_folder_cache.h"

#include <algorithm>

#include "backup/platform/path_parts.h"
#include "stovrane/paths.h"

namespace stovrane {

namespace {

// Names from First on, joined with the separator.
std::string JoinedFrom(const std::vector<std::string>& Names, std::size_t First) {
  std::string Path;
  for (std::size_t Index = First; Index < Names.size(); ++Index) {
    if (!Path.empty()) Path += platform::PathDelim;
    Path += Names[Index];
  }
  return Path;
}

}  // namespace

std::shared_ptr<platform::TTargetFolder> TTargetFolderCache::Open(platform::TPlatform& Platform,
                                                                  const std::string& Base, const std::string& Below) {
  // The same Base and Below as last time give back the same folder.
  if (FLast && FBaseName == Base && FLastBelow == Below) return FLast;
  FLast.reset();  // closed before the next one is opened
  // A new Base drops every held level, since they were opened below the old base.
  if (!FBase || FBaseName != Base) {
    FLevels.clear();
    FBase.reset();
    FBase = Platform.OpenTargetFolder(Base, "");
    FBaseName = Base;
  }
  const std::vector<std::string> Names = platform::PathNames(Below);
  std::size_t Kept = 0;
  while (Kept < FLevels.size() && Kept < Names.size() && FLevels[Kept].Name == Names[Kept]) ++Kept;
  while (FLevels.size() > Kept) FLevels.pop_back();  // the deepest closed first
  while (FLevels.size() < std::min(Names.size(), MaxLevels)) {
    const std::string& Name = Names[FLevels.size()];
    const auto& Parent = FLevels.empty() ? FBase : FLevels.back().Folder;
    FLevels.push_back({Name, Parent->OpenBelow(Name)});
  }
  const auto& Deepest = FLevels.empty() ? FBase : FLevels.back().Folder;
  // With 40 names, 32 levels are held and the other 8 are opened from the 32nd in one step.
  FLast = Names.size() > MaxLevels ? std::shared_ptr(Deepest->OpenBelow(JoinedFrom(Names, MaxLevels))) : Deepest;
  FLastBelow = Below;
  return FLast;
}

}  // namespace stovrane
