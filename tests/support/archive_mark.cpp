#include "support/archive_mark.h"

#include <sys/xattr.h>

#include "stovrane/platform.h"
#include "support/test_support.h"

namespace stovrane::test {

bool SupportsArchiveMark(const std::string& Folder) {
  const std::string Probe = Folder + "/.xattr-probe";
  WriteFile(Probe, "");
  const bool Supported = setxattr(Probe.c_str(), "user.stovrane.probe", "1", 1, 0) == 0;
  std::filesystem::remove(Probe);
  return Supported;
}

bool HasArchiveMark(TStovrane& Stovrane, const std::string& File) {
  return (Stovrane.Platform().FileGetAttr(File) & platform::faArchive) != 0;
}

void ClearArchiveMark(TStovrane& Stovrane, const std::string& File) {
  const int Attr = Stovrane.Platform().FileGetAttr(File);
  ASSERT_GE(Attr, 0) << File;
  ASSERT_TRUE(Stovrane.Platform().FileSetAttr(File, Attr & ~platform::faArchive)) << File;
}

}  // namespace stovrane::test
