// The archive mark lives in an extended attribute: file systems without
// them (or that refuse them) keep every file marked.
#include <sys/xattr.h>

#include <filesystem>

#include "support/archive_mark.h"
#include "support/test_support.h"

namespace stovrane::test {

platform::TPlatform& ArchiveMarkPlatform() { return platform::TPlatform::Default(); }

bool SupportsArchiveMark(const std::string& Folder) {
  const std::string Probe = Folder + "/.xattr-probe";
  WriteFile(Probe, "");
  const bool Supported = setxattr(Probe.c_str(), "user.stovrane.probe", "1", 1, 0) == 0;
  std::filesystem::remove(Probe);
  return Supported;
}

}  // namespace stovrane::test
