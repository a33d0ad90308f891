// The last target folder opened, held for the next entry in the same folder:
// restored files mostly follow one another in their folder, so the folders
// on the way are opened (and checked for links) once, not once per entry.
#pragma once

#include <memory>
#include <string>

#include "stovrane/platform.h"

namespace stovrane {

class TTargetFolderCache {
 public:
  // Base and Below as TPlatform::OpenTargetFolder takes them.
  std::shared_ptr<platform::TTargetFolder> Open(platform::TPlatform& Platform, const std::string& Base,
                                                const std::string& Below) {
    if (!FFolder || FBase != Base || FBelow != Below) {
      FFolder.reset();  // closed before the next one is opened
      FFolder = Platform.OpenTargetFolder(Base, Below);
      FBase = Base;
      FBelow = Below;
    }
    return FFolder;
  }

 private:
  std::shared_ptr<platform::TTargetFolder> FFolder;
  std::string FBase;
  std::string FBelow;
};

}  // namespace stovrane
