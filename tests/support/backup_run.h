// A component on the fault-injecting platform with sources below one
// folder, for tests of what a backup run leaves behind.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane::test {

using TNames = std::vector<std::string>;

class BackupRunTest : public ComponentTest {
 protected:
  BackupRunTest();

  std::string Src(const std::string& Name) const { return Dir / ("src/" + Name); }
  // Creates the source files; returns their paths.
  TNames CreateSources(const std::vector<std::pair<std::string, std::string>>& Files) const;
  // Names below the source folder of the entries stored whole, sorted (the
  // file system lists a folder in its own order).
  TNames StoredNames(const std::string& Archive) const;
  // Names in Folder, sorted.
  static TNames FolderContents(const std::string& Folder);

  TFaultyPlatform Faults;
  // Called with every progress event of a chunk; may clear Continue.
  std::function<void(const std::string& File, bool& Continue)> OnChunk;
};

}  // namespace stovrane::test
