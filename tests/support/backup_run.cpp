/*
 * Sets up and inspects backup-run tests: the constructor puts the component on the Faults platform
 * and hands progress events to OnChunk, and the helpers create source files below Src and list,
 * sorted, what an archive or a folder holds.
 */
#include "support/backup_run.h"

#include <algorithm>
#include <filesystem>

#include "support/archive_walker.h"

namespace stovrane::test {

BackupRunTest::BackupRunTest() {
  Stovrane.SetPlatform(&Faults);
  // Only events that name a file reach OnChunk; Continue is passed through, so OnChunk clearing it
  // stops the run.
  Stovrane.OnProgress = [this](TStovrane&, const std::string& File, TPercentage, bool& Continue) {
    if (OnChunk && !File.empty()) OnChunk(File, Continue);
  };
}

TNames BackupRunTest::CreateSources(const std::vector<std::pair<std::string, std::string>>& Files) const {
  TNames Paths;
  for (const auto& [Name, Bytes] : Files) {
    WriteFile(Src(Name), Bytes);
    Paths.push_back(Src(Name));
  }
  return Paths;
}

TNames BackupRunTest::StoredNames(const std::string& Archive) const {
  TNames Names;
  for (const TWalkedEntry& Entry : WalkArchiveFile(Archive).Entries)
    if (Entry.Complete)
      Names.push_back(Entry.Name.rfind(Src(""), 0) == 0 ? Entry.Name.substr(Src("").size()) : Entry.Name);
  std::sort(Names.begin(), Names.end());
  return Names;
}

TNames BackupRunTest::FolderContents(const std::string& Folder) {
  TNames Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

}  // namespace stovrane::test
