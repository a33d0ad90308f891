/*
 * Tests the path helpers and the packing of local time into 32-bit DOS date-times. Each path case
 * pairs an input with its expected folder part (kept with its trailing delimiter), its name part,
 * and the result of replacing its extension with .002. The date-time cases check rounding to two
 * seconds, the range from 1980 to 2107 with -1 for times outside it, and the refusal of field
 * values no calendar allows.
 */
#include "stovrane/paths.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/test_support.h"

namespace stovrane::platform {
namespace {

using test::LocalTime;

struct TPathCase {
  std::string FileName;
  std::string Path;
  std::string Name;
  std::string WithExt002;
};

TEST(PathFunctions, SplitAndChangeExtension) {
  // Only a dot in the last name counts as an extension, so /my.dir/x gains .002, and b.tar.gz
  // loses only .gz.
  const TPathCase Cases[] = {
      {"/data/report.txt", "/data/", "report.txt", "/data/report.002"},
      {"report.txt", "", "report.txt", "report.002"},
      {"/data/", "/data/", "", "/data/.002"},
      {"/my.dir/x", "/my.dir/", "x", "/my.dir/x.002"},
      {"x", "", "x", "x.002"},
      {"/a/b.tar.gz", "/a/", "b.tar.gz", "/a/b.tar.002"},
      {"/", "/", "", "/.002"},
  };
  for (const TPathCase& Case : Cases) {
    SCOPED_TRACE(Case.FileName);
    EXPECT_EQ(ExtractFilePath(Case.FileName), Case.Path);
    EXPECT_EQ(ExtractFileName(Case.FileName), Case.Name);
    EXPECT_EQ(ChangeFileExt(Case.FileName, ".002"), Case.WithExt002);
  }
}

TEST(PathFunctions, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xe9x\xe9"), "\xe9x\xe9");  // bytes above 127 are text
}

TEST(DosDateTime, PacksLocalTimeAndBack) {
  const std::int64_t Time = LocalTime(2001, 3, 4, 10, 20, 30);
  EXPECT_EQ(UnixToDosDateTime(Time), 711217807);
  EXPECT_EQ(UnixToDosDateTime(Time + 1), 711217807);  // two-second steps
  std::int64_t Back = 0;
  ASSERT_TRUE(DosDateTimeToUnix(711217807, Back));
  EXPECT_EQ(Back, Time);
}

TEST(DosDateTime, RangeIs1980To2107) {
  EXPECT_NE(UnixToDosDateTime(LocalTime(1980, 1, 1, 0, 0, 0)), -1);
  EXPECT_EQ(UnixToDosDateTime(LocalTime(1979, 12, 31, 23, 59, 58)), -1);
  const std::int32_t Last = UnixToDosDateTime(LocalTime(2107, 12, 31, 23, 59, 58));
  EXPECT_LT(Last, 0);  // years from 2044 on set the sign bit
  std::int64_t Back = 0;
  ASSERT_TRUE(DosDateTimeToUnix(Last, Back));
  EXPECT_EQ(Back, LocalTime(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(UnixToDosDateTime(LocalTime(2108, 1, 1, 0, 0, 0)), -1);
}

TEST(DosDateTime, InvalidValuesAreRefused) {
  const auto Pack = [](int Year, int Month, int Day, int Hour, int Minute, int Seconds2) {
    // Fields from high bits down: years since 1980 in 7 bits from bit 25, month from bit 21, day
    // from 16, hour from 11, minute from 5, and seconds halved in the low 5 bits; the unsigned
    // shift lets a year's bits reach the sign bit.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Year - 1980) << 25 | Month << 21 | Day << 16 |
                                     Hour << 11 | Minute << 5 | Seconds2);
  };
  // 2001 is not a leap year, April has 30 days, and a seconds field of 30 would mean 60 seconds.
  const std::int32_t Invalid[] = {
      -1,  // no time at all
      0,   // month 0, day 0
      Pack(2001, 13, 1, 0, 0, 0),
      Pack(2001, 2, 29, 0, 0, 0),
      Pack(2001, 4, 31, 0, 0, 0),
      Pack(2001, 1, 1, 24, 0, 0),
      Pack(2001, 1, 1, 0, 60, 0),
      Pack(2001, 1, 1, 0, 0, 30),
  };
  for (const std::int32_t Value : Invalid) {
    std::int64_t Time = 0;
    EXPECT_FALSE(DosDateTimeToUnix(Value, Time)) << Value;
  }
  std::int64_t LeapDay = 0;
  // 2000 is a leap year, so its 29th of February is accepted where 2001's is refused.
  EXPECT_TRUE(DosDateTimeToUnix(Pack(2000, 2, 29, 0, 0, 0), LeapDay));
}

}  // namespace
}  // namespace stovrane::platform
