/*
 * Checks TargetName against a table of stored names, each with a destination folder and a
 * full-path flag, expecting either an exact target or a refusal. Parent-folder segments are
 * refused whether or not they would climb out. Two plain tests pin down the trailing-separator and
 * folder-of helpers.
 */
#include "backup/target_names.h"

#include <gtest/gtest.h>

namespace stovrane::targets {
namespace {

struct TTargetCase {
  const char* Description;
  std::string StoredName;
  std::string Folder;
  bool FullPath;
  std::string Expected;  // the target name
  // Whether TargetName should accept the name; when it is false, Expected is not compared.
  bool Safe;
};

// GoogleTest calls PrintTo when it prints a parameter, so a failure shows the description instead
// of a byte dump of the struct.
void PrintTo(const TTargetCase& Case, std::ostream* Out) { *Out << Case.Description; }

class TargetNameTest : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(TargetNameTest, BuildsTheTargetAndJudgesItsSafety) {
  const TTargetCase& Case = GetParam();
  const TTargetName Target = TargetName(Case.StoredName, Case.Folder, Case.FullPath);
  EXPECT_EQ(Target.Safe, Case.Safe) << Case.Description;
  // Only accepted targets have their name compared, which is why refused cases carry an empty
  // Expected.
  if (Case.Safe) {
    EXPECT_EQ(Target.Name, Case.Expected) << Case.Description;
  }
}

// With an empty folder, the stored name is used as it stands: the full-path flag has no effect,
// and a Windows name is refused. With a folder, the flag chooses between the bare file name and
// the whole path without its root, drive or leading backslashes. The zero-byte case passes an
// explicit length of 11, so the string keeps what follows the zero.
INSTANTIATE_TEST_SUITE_P(
    Names, TargetNameTest,
    ::testing::Values(
        TTargetCase{"stored place", "/home/u/a.txt", "", false, "/home/u/a.txt", true},
        TTargetCase{"stored place ignores the full-path flag", "/home/u/a.txt", "", true, "/home/u/a.txt", true},
        TTargetCase{"file name below a folder", "/home/u/a.txt", "/r/", false, "/r/a.txt", true},
        TTargetCase{"full path below a folder", "/home/u/a.txt", "/r/", true, "/r/home/u/a.txt", true},
        TTargetCase{"a backslash is part of a POSIX name", "/home/u/we\\ird.txt", "/r/", false, "/r/we\\ird.txt",
                    true},
        TTargetCase{"empty and dot folders vanish", "/home/./u//a.txt", "/r/", true, "/r/home/u/a.txt", true},
        TTargetCase{"two dots inside a name are no parent folder", "/home/a..b", "/r/", true, "/r/home/a..b", true},
        TTargetCase{"Windows name, file name part", "c:\\data\\a.txt", "/r/", false, "/r/a.txt", true},
        TTargetCase{"Windows name, full path without its drive", "c:\\data\\a.txt", "/r/", true, "/r/data/a.txt",
                    true},
        TTargetCase{"Windows name with forward slashes", "c:\\data/sub\\a.txt", "/r/", true, "/r/data/sub/a.txt",
                    true},
        TTargetCase{"Windows network name", "\\\\srv\\share\\a.txt", "/r/", true, "/r/srv/share/a.txt", true},
        TTargetCase{"Windows name to its original place", "c:\\data\\a.txt", "", false, "", false},
        TTargetCase{"parent folder in a POSIX name", "/home/../etc/passwd", "", false, "", false},
        TTargetCase{"parent folder refused although the file name is plain", "/home/../etc/passwd", "/r/", false, "",
                    false},
        TTargetCase{"parent folder climbing out of the folder", "/x/../../escaped", "/r/", true, "", false},
        TTargetCase{"parent folder right behind a drive", "c:\\..\\escaped", "/r/", true, "", false},
        TTargetCase{"parent folders in a Windows name", "c:\\data\\..\\..\\escaped", "/r/", true, "", false},
        TTargetCase{"relative Windows name with a parent folder", "..\\escaped", "/r/", true, "", false},
        TTargetCase{"zero byte inside a name", std::string("/r/ok\0/../x", 11), "/r/", true, "", false}));

// An empty folder stays empty, and a separator is added only when it is missing.
TEST(TargetNameTest, FolderGetsOneTrailingSeparator) {
  EXPECT_EQ(WithTrailingDelimiter(""), "");
  EXPECT_EQ(WithTrailingDelimiter("/r"), "/r/");
  EXPECT_EQ(WithTrailingDelimiter("/r/"), "/r/");
}

// The root of an absolute path is kept as "/", while a bare name has no folder and gives an empty
// string.
TEST(TargetNameTest, FolderOfATargetKeepsTheRoot) {
  EXPECT_EQ(FolderOf("/r/s/a.txt"), "/r/s");
  EXPECT_EQ(FolderOf("/a.txt"), "/");
  EXPECT_EQ(FolderOf("a.txt"), "");
}

}  // namespace
}  // namespace stovrane::targets
