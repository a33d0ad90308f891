// The target folders last opened, held for the entries that follow: restored
// files mostly follow one another in their folder and its neighbours, so each
// folder on the way is opened (and checked for links) once, not once per entry.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "stovrane/platform.h"

namespace stovrane {

class TTargetFolderCache {
 public:
  // Base and Below as TPlatform::OpenTargetFolder takes them.
  std::shared_ptr<platform::TTargetFolder> Open(platform::TPlatform& Platform, const std::string& Base,
                                                const std::string& Below);

 private:
  struct TLevel {
    std::string Name;
    std::shared_ptr<platform::TTargetFolder> Folder;
  };
  // Folders held open on the way down; a deeper path keeps only its last
  // folder, so that a hostile depth cannot use up the process's descriptors.
  static constexpr std::size_t MaxLevels = 32;

  std::shared_ptr<platform::TTargetFolder> FBase;
  std::string FBaseName;
  std::vector<TLevel> FLevels;  // the folders of the last Below, from the top
  std::shared_ptr<platform::TTargetFolder> FLast;
  std::string FLastBelow;
};

}  // namespace stovrane
