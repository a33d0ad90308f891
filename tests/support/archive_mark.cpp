/*
 * Reads and clears a file's archive attribute through the Stovrane instance's platform. The
 * current test fails when the attributes cannot be read or written.
 */
#include "support/archive_mark.h"

#include "stovrane/platform.h"
#include "support/test_support.h"

namespace stovrane::test {

bool HasArchiveMark(TStovrane& Stovrane, const std::string& File) {
  return (Stovrane.Platform().FileGetAttr(File) & platform::faArchive) != 0;
}

void ClearArchiveMark(TStovrane& Stovrane, const std::string& File) {
  const int Attr = Stovrane.Platform().FileGetAttr(File);
  ASSERT_GE(Attr, 0) << File;
  ASSERT_TRUE(Stovrane.Platform().FileSetAttr(File, Attr & ~platform::faArchive)) << File;
}

}  // namespace stovrane::test
