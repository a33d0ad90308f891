// Path rules of Windows: drives, UNC roots, "\" and "/", A to Z folded, the
// recursion marker anywhere, and the names Windows refuses.
#include <gtest/gtest.h>

#include "stovrane/backup.h"
#include "stovrane/paths.h"

namespace stovrane::platform {
namespace {

// Relative names join "c:\\home", and ".." never climbs past a drive root or a UNC share.
// Separators become "\\", with a trailing one kept, and a root-relative name takes the base's
// drive. "c:rel.txt" resolves in the base folder while "d:rel.txt" goes to the root of d:. The
// case of the name is kept.
TEST(WindowsPaths, ExpandPathKnowsDrivesAndNetworkRoots) {
  const struct {
    std::string FileName;
    std::string Expanded;
  } Cases[] = {
      {"a.txt", "c:\\home\\a.txt"},
      {"..\\..\\..\\a.txt", "c:\\a.txt"},
      {"sub/deep\\..//a.txt", "c:\\home\\sub\\a.txt"},
      {"\\x\\y\\", "c:\\x\\y\\"},
      {"d:\\Data\\.\\File.TXT", "d:\\Data\\File.TXT"},
      {"c:rel.txt", "c:\\home\\rel.txt"},
      {"d:rel.txt", "d:\\rel.txt"},
      {"d:\\..", "d:\\"},
      {"\\\\srv\\share\\a\\..\\..\\b.txt", "\\\\srv\\share\\b.txt"},
      {"", ""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ExpandPath(Case.FileName, "c:\\home"), Case.Expanded) << Case.FileName;
}

// A drive with no separator is itself the folder part, and ChangeFileExt ignores the dot in a
// folder name.
TEST(WindowsPaths, FolderPartEndsAtBackslashSlashOrDrive) {
  EXPECT_EQ(ExtractFilePath("c:\\data\\report.txt"), "c:\\data\\");
  EXPECT_EQ(ExtractFilePath("d:/src/a.c"), "d:/src/");
  EXPECT_EQ(ExtractFilePath("c:a.txt"), "c:");
  EXPECT_EQ(ExtractFileName("c:a.txt"), "a.txt");
  EXPECT_EQ(ChangeFileExt("c:\\my.dir\\x", ".002"), "c:\\my.dir\\x.002");
}

TEST(WindowsPaths, NamesAndMasksCompareWithoutCaseOfAToZ) {
  EXPECT_EQ(FoldFileNameCase("C:\\Data\\Report.TXT"), "c:\\data\\report.txt");
  EXPECT_EQ(FoldFileNameCase("\xc3\x89t\xc3\xa9.TXT"), "\xc3\x89t\xc3\xa9.txt");  // only A to Z change
  EXPECT_TRUE(MatchesMask("Report.TXT", "*.txt"));
  EXPECT_TRUE(MatchesMask("report.txt", "REP?RT.*"));
  // "*.*" also matches a name with no dot, while "*.txt" must match up to the very end of the
  // name.
  EXPECT_TRUE(MatchesMask("README", "*.*"));
  EXPECT_FALSE(MatchesMask("report.txt.bak", "*.txt"));
}

TEST(WindowsPaths, RecursionMarkerIsTheFirstSlashSAnywhere) {
  const struct {
    std::string Spec;
    std::size_t Marker;
  } Cases[] = {
      {"c:\\data\\*.txt /s", 14},
      {"c:\\data\\*.txt/S", 13},
      {"c:\\data\\*.txt /s extra", 14},
      {"d:/src/*.c", 2},  // a path written with "/" is cut at its first "/s"
      {"c:\\data\\*.txt", std::string::npos},
  };
  // Each index points at the "/": in "c:\\data\\*.txt /s" each escaped backslash is one byte,
  // giving 14, and "/S" counts as well.
  for (const auto& Case : Cases) EXPECT_EQ(FindRecursionMarker(Case.Spec), Case.Marker) << Case.Spec;
}

// Device names are refused whatever their case or extension, "com10" and "console" are not device
// names, and a device name followed by spaces before the extension is still refused.
TEST(WindowsPaths, NamesWindowsRefuses) {
  const struct {
    std::string Name;
    bool Valid;
  } Cases[] = {
      {"report.txt", true}, {"CON", false},      {"con", false},  {"aux.txt", false}, {"NUL.tar.gz", false},
      {"com1", false},      {"LPT9.log", false}, {"com10", true}, {"console", true},  {"trailing.", false},
      {"trailing ", false}, {"a:stream", false}, {"a\\b", false}, {"a/b", false},     {"what?", false},
      {"tab\tname", false}, {"..", false},       {".", false},    {"", false},        {".hidden", true},
      {"CON .txt", false},  {"a..b", true},
  };
  for (const auto& Case : Cases) EXPECT_EQ(IsValidEntryName(Case.Name), Case.Valid) << '"' << Case.Name << '"';
}

}  // namespace
}  // namespace stovrane::platform
