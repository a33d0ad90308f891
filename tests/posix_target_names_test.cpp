/*
 * Checks, case by case, how TargetName combines a stored name, a restore folder and the full-path
 * flag into a target name, and whether it judges that target safe; it then checks
 * WithTrailingDelimiter and FolderOf. An empty folder means the stored place: the flag changes
 * nothing there, and a Windows name is refused. Below a folder, a Windows name is split at
 * backslashes and slashes alike, while a POSIX name keeps a backslash as an ordinary character. A
 * ".." folder makes the target unsafe even when only the file name would be used, but two dots
 * inside a longer name do not.
 */
#include "backup/target_names.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

namespace stovrane::targets {
namespace {

using test::CaseName;
using test::TNamedCase;

// One row per case; Expected is compared only when Safe is true, so refused rows leave it empty.
struct TTargetCase : TNamedCase {
  std::string StoredName;
  std::string Folder;
  bool FullPath;
  std::string Expected;  // the target name
  bool Safe;
};

class TargetNameTest : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(TargetNameTest, BuildsTheTargetAndJudgesItsSafety) {
  const TTargetCase& Case = GetParam();
  const TTargetName Target = TargetName(Case.StoredName, Case.Folder, Case.FullPath);
  EXPECT_EQ(Target.Safe, Case.Safe) << Case.Name;
  // Only a safe target's Name is compared; for a refused target the test makes no claim about
  // Name.
  if (Case.Safe) {
    EXPECT_EQ(Target.Name, Case.Expected) << Case.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TargetNameTest,
    ::testing::Values(
        TTargetCase{"StoredPlace", "/home/u/a.txt", "", false, "/home/u/a.txt", true},
        TTargetCase{"StoredPlaceIgnoresTheFullPathFlag", "/home/u/a.txt", "", true, "/home/u/a.txt", true},
        TTargetCase{"FileNameBelowAFolder", "/home/u/a.txt", "/r/", false, "/r/a.txt", true},
        TTargetCase{"FullPathBelowAFolder", "/home/u/a.txt", "/r/", true, "/r/home/u/a.txt", true},
        TTargetCase{"ABackslashIsPartOfAPOSIXName", "/home/u/we\\ird.txt", "/r/", false, "/r/we\\ird.txt", true},
        TTargetCase{"EmptyAndDotFoldersVanish", "/home/./u//a.txt", "/r/", true, "/r/home/u/a.txt", true},
        TTargetCase{"TwoDotsInsideANameAreNoParentFolder", "/home/a..b", "/r/", true, "/r/home/a..b", true},
        TTargetCase{"WindowsNameFileNamePart", "c:\\data\\a.txt", "/r/", false, "/r/a.txt", true},
        TTargetCase{"WindowsNameFullPathWithoutItsDrive", "c:\\data\\a.txt", "/r/", true, "/r/data/a.txt", true},
        TTargetCase{"WindowsNameWithForwardSlashes", "c:\\data/sub\\a.txt", "/r/", true, "/r/data/sub/a.txt", true},
        TTargetCase{"WindowsNetworkName", "\\\\srv\\share\\a.txt", "/r/", true, "/r/srv/share/a.txt", true},
        TTargetCase{"WindowsNameToItsOriginalPlace", "c:\\data\\a.txt", "", false, "", false},
        TTargetCase{"ParentFolderInAPOSIXName", "/home/../etc/passwd", "", false, "", false},
        TTargetCase{"ParentFolderRefusedAlthoughTheFileNameIsPlain", "/home/../etc/passwd", "/r/", false, "", false},
        TTargetCase{"ParentFolderClimbingOutOfTheFolder", "/x/../../escaped", "/r/", true, "", false},
        TTargetCase{"ParentFolderRightBehindADrive", "c:\\..\\escaped", "/r/", true, "", false},
        TTargetCase{"ParentFoldersInAWindowsName", "c:\\data\\..\\..\\escaped", "/r/", true, "", false},
        TTargetCase{"RelativeWindowsNameWithAParentFolder", "..\\escaped", "/r/", true, "", false},
        TTargetCase{"ZeroByteInsideAName", std::string("/r/ok\0/../x", 11), "/r/", true, "", false}),
    CaseName());

// An empty folder stays empty rather than becoming "/", which keeps it meaning the stored place,
// and an existing separator is not doubled.
TEST(TargetNameTest, FolderGetsOneTrailingSeparator) {
  EXPECT_EQ(WithTrailingDelimiter(""), "");
  EXPECT_EQ(WithTrailingDelimiter("/r"), "/r/");
  EXPECT_EQ(WithTrailingDelimiter("/r/"), "/r/");
}

// A file directly below the root keeps "/" as its folder, and a bare name gives an empty folder.
TEST(TargetNameTest, FolderOfATargetKeepsTheRoot) {
  EXPECT_EQ(FolderOf("/r/s/a.txt"), "/r/s");
  EXPECT_EQ(FolderOf("/a.txt"), "/");
  EXPECT_EQ(FolderOf("a.txt"), "");
}

}  // namespace
}  // namespace stovrane::targets
