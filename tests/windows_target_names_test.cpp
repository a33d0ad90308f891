// Where Restore writes a stored name on Windows: names made on Windows go
// back to their place, names made on Linux only below a folder, and a
// name Windows refuses is refused for that file.
#include <gtest/gtest.h>

#include "backup/target_names.h"
#include "support/named_case.h"

namespace stovrane::targets {
namespace {

using test::CaseName;
using test::TNamedCase;

struct TTargetCase : TNamedCase {
  std::string StoredName;
  std::string Folder;
  bool FullPath;
  std::string Expected;  // the target name
  bool Safe;
};

class WindowsTargetNameTest : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(WindowsTargetNameTest, BuildsTheTargetAndJudgesItsSafety) {
  const TTargetCase& Case = GetParam();
  const TTargetName Target = TargetName(Case.StoredName, Case.Folder, Case.FullPath);
  EXPECT_EQ(Target.Safe, Case.Safe) << Case.Name;
  if (Case.Safe) {
    EXPECT_EQ(Target.Name, Case.Expected) << Case.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsTargetNameTest,
    ::testing::Values(
        TTargetCase{"StoredPlace", "c:\\data\\report.txt", "", false, "c:\\data\\report.txt", true},
        TTargetCase{"FullPathBelowAFolder", "c:\\data\\report.txt", "d:\\r\\", true, "d:\\r\\data\\report.txt", true},
        TTargetCase{"LinuxNameBelowAFolder", "/home/u/a.txt", "d:\\r\\", true, "d:\\r\\home\\u\\a.txt", true},
        TTargetCase{"LinuxNameToItsOriginalPlace", "/home/u/a.txt", "", false, "", false},
        TTargetCase{"DeviceName", "/home/u/CON", "d:\\r\\", true, "", false},
        TTargetCase{"DeviceNameWithAnExtension", "/home/u/aux.txt", "d:\\r\\", false, "", false},
        TTargetCase{"DeviceNameAsAFolder", "/home/nul/a.txt", "d:\\r\\", true, "", false},
        TTargetCase{"TrailingDot", "/home/u/name.", "d:\\r\\", true, "", false},
        TTargetCase{"TrailingBlank", "/home/u/name ", "d:\\r\\", true, "", false},
        TTargetCase{"AlternateDataStream", "c:\\data\\a.txt:hidden", "d:\\r\\", true, "", false},
        TTargetCase{"BackslashInALinuxName", "/home/u/a\\..\\..\\b", "d:\\r\\", true, "", false},
        TTargetCase{"ParentFolder", "c:\\data\\..\\..\\escaped", "d:\\r\\", true, "", false}),
    CaseName());

TEST(WindowsTargetNameTest, FolderOfATargetKeepsTheDriveRoot) {
  EXPECT_EQ(FolderOf("c:\\r\\s\\a.txt"), "c:\\r\\s");
  EXPECT_EQ(FolderOf("c:\\a.txt"), "c:\\");
  EXPECT_EQ(FolderOf("c:\\r/s/a.txt"), "c:\\r/s");  // "/" separates folders here too
  EXPECT_EQ(WithTrailingDelimiter("c:\\r"), "c:\\r\\");
}

}  // namespace
}  // namespace stovrane::targets
