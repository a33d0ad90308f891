// What stovrane backup selects beyond the specifications: hidden folders,
// exclusions (patterns, cache folders, other file systems), and the count
// of the folders it passed over, for the summary.
#pragma once

#include <string>
#include <vector>

#include "cli/path_pattern.h"
#include "stovrane/backup.h"

namespace stovrane::cli {

struct TSelectionOptions {
  bool SkipHidden = false;
  std::vector<std::string> Excludes;
  std::vector<std::string> ExcludeFrom;  // pattern files, one pattern a line
  bool ExcludeCaches = false;
  bool OneFileSystem = false;
};

// Folders a run did not enter and special files it did not store, by reason.
struct TPassedOverCounts {
  int HiddenFolders = 0;
  int FolderLinks = 0;
  int OtherFileSystems = 0;
  int SpecialFiles = 0;
};

// Whether Folder holds a CACHEDIR.TAG that begins with the tag's signature.
bool HoldsCacheTag(const std::string& Folder);

// Sets up the component's selection rules for one run. NamePassedOver gets
// "hidden folder PATH" and the like for each folder passed over.
class TBackupSelection {
 public:
  TBackupSelection(const TSelectionOptions& Options, std::function<void(const std::string&)> NamePassedOver);
  void Configure(TStovrane& Stovrane);
  const TPassedOverCounts& Counts() const { return FCounts; }
  // "Passed over 2 hidden folders, 1 folder link; -v names each"; empty when none.
  std::string Summary() const;

 private:
  bool Selects(const std::string& Path, bool IsFolder);
  void PassOver(const std::string& What, const std::string& Path, int& Count);

  TSelectionOptions FOptions;
  TPathPatterns FExcludes;
  std::function<void(const std::string&)> FNamePassedOver;
  TPassedOverCounts FCounts;
};

}  // namespace stovrane::cli
