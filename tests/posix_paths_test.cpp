// Path rules of POSIX: one root, names that keep their case.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace stovrane::platform
