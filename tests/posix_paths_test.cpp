// Path rules of POSIX: one root, names that keep their case; local times in
// a zone with summer time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "stovrane/paths.h"

namespace stovrane::platform {
namespace {

TEST(PathFunctions, ExpandPathNormalisesAsText) {
  const struct {
    std::string FileName;
    std::string Expanded;
  } Cases[] = {
      {"a.txt", "/home/u/a.txt"},
      {"./a.txt", "/home/u/a.txt"},
      {"../a.txt", "/home/a.txt"},
      {"sub//deep/../a.txt", "/home/u/sub/a.txt"},
      {"/x/./y/", "/x/y/"},
      {"/../..", "/"},
      {"/x/..", "/"},
      {"sub/.", "/home/u/sub"},
      {"", ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ExpandPath(Case.FileName, "/home/u"), Case.Expanded) << Case.FileName;
  }
}

TEST(PathFunctions, MatchesMask) {
  const struct {
    std::string Name;
    std::string Mask;
    bool Matches;
  } Cases[] = {
      {"readme", "*.*", true},       {".hidden", "*.*", true}, {"a.txt", "*.txt", true}, {"a.TXT", "*.txt", false},
      {"a.txt.bak", "*.txt", false}, {"abc", "a?c", true},     {"ac", "a?c", false},     {"aXbYc", "a*b*c", true},
      {"aXbY", "a*b*c", false},      {"data", "data", true},   {"a[1]", "a[1]", true},   {"", "*", true},
      {"abab", "*ab", true},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(MatchesMask(Case.Name, Case.Mask), Case.Matches) << Case.Name << " ~ " << Case.Mask;
  }
}

// Local time in a zone with summer time for the life of one test.
class SummerTimeZone : public ::testing::Test {
 protected:
  SummerTimeZone() {
    if (const char* Zone = std::getenv("TZ")) FSaved = Zone;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  ~SummerTimeZone() override {
    if (FSaved)
      ::setenv("TZ", FSaved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> FSaved;
};

// Every half past the hour of a year, winter, summer and the two changes
// between them: a DOS date-time is the instant that mktime finds for it.
TEST_F(SummerTimeZone, DosDateTimeIsTheInstantMktimeFinds) {
  for (int Day = 1; Day <= 365; ++Day) {
    for (int Hour = 0; Hour < 24; ++Hour) {
      std::tm Local{};
      Local.tm_year = 2021 - 1900;
      Local.tm_mday = Day;  // mktime carries the days into months
      Local.tm_hour = Hour;
      Local.tm_min = 30;
      Local.tm_isdst = -1;
      std::tm Normal = Local;
      Normal.tm_hour = 12;
      std::mktime(&Normal);  // the calendar date of the day, without a change of hour
      const std::int32_t Dos = static_cast<std::int32_t>(41u << 25 | static_cast<unsigned>(Normal.tm_mon + 1) << 21 |
                                                         static_cast<unsigned>(Normal.tm_mday) << 16 |
                                                         static_cast<unsigned>(Hour) << 11 | 30u << 5);
      Local.tm_mon = Normal.tm_mon;
      Local.tm_mday = Normal.tm_mday;
      const std::time_t Expected = std::mktime(&Local);
      std::int64_t Time = 0;
      ASSERT_TRUE(DosDateTimeToUnix(Dos, Time)) << Day << " " << Hour;
      // 02:30 on the last Sunday of October comes twice: either is right.
      if (Normal.tm_mon == 9 && Normal.tm_mday == 31 && Hour == 2)
        EXPECT_EQ(UnixToDosDateTime(Time), Dos);
      else
        EXPECT_EQ(Time, Expected) << Day << " " << Hour;
    }
  }
}

}  // namespace
}  // namespace stovrane::platform
