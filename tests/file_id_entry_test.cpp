// ParseFileIdLine: the host's reading of one file-ID line.
#include <gtest/gtest.h>

#include "stovrane/backup.h"

namespace stovrane {
namespace {

TEST(FileIdEntry, SplitsPathDateAndSize) {
  TFileIdEntry Entry;
  // Only the TAB ends the path, so an '=' before it stays part of the name.
  ASSERT_TRUE(ParseFileIdLine("/data/a=b.txt\t711217807=5", Entry));
  EXPECT_EQ(Entry.Path, "/data/a=b.txt");
  EXPECT_EQ(Entry.DosDateTime, 711217807);
  EXPECT_EQ(Entry.Size, 5);
  // A date-time of -1 and a size beyond 32 bits are both accepted.
  ASSERT_TRUE(ParseFileIdLine("/big\t-1=4294967296", Entry));
  EXPECT_EQ(Entry.DosDateTime, -1);
  EXPECT_EQ(Entry.Size, 4294967296);
}

TEST(FileIdEntry, RefusesLinesOfAnotherForm) {
  // Each line breaks the form once: a space instead of the TAB, no '=', a date-time that is not a
  // number, an empty, non-numeric or negative size, or trailing text.
  for (const char* Line : {"/a 711217807=5", "/a\t711217807", "/a\tx=5", "/a\t1=", "/a\t1=x", "/a\t1=-5", "/a\t1=5 "}) {
    TFileIdEntry Entry;
    EXPECT_FALSE(ParseFileIdLine(Line, Entry)) << Line;
  }
}

}  // namespace
}  // namespace stovrane
