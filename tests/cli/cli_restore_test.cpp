// End to end: how stovrane restore tells files it could not restore from
// files it restored.
#include <filesystem>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// A file whose folder cannot be made is named with the reason and makes the
// run fail; the other files are restored, and -v lists only those.
TEST_F(CliTest, FilesNotRestoredAreNamedWithTheirReasonAndTheRunFails) {
  MakeFile("src/sub/a.txt", "a");
  MakeFile("src/b.txt", "b");
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "-r", "src"}).ExitStatus, 0);
  const std::string Stored = At("src").substr(1);  // the stored folders below out
  MakeFile("out/" + Stored + "/sub", "a file where a folder should be");

  const TProgramResult Restore = Run({"restore", "x.bck", "--to", "out", "--full-path", "-v"});
  EXPECT_EQ(Restore.ExitStatus, 1);
  EXPECT_NE(Restore.Err.find("out/" + Stored + "/sub/a.txt was not restored: "), std::string::npos) << Restore.Err;
  EXPECT_NE(Restore.Err.find("Not a directory"), std::string::npos) << Restore.Err;
  EXPECT_EQ(ReadFile(At("out/" + Stored + "/b.txt")), "b");
  EXPECT_NE(Restore.Out.find("out/" + Stored + "/b.txt\n"), std::string::npos) << Restore.Out;
  EXPECT_EQ(Restore.Out.find("sub/a.txt"), std::string::npos) << "only restored files are listed: " << Restore.Out;
  EXPECT_NE(Restore.Out.find("Restored 1 of 2 files"), std::string::npos) << Restore.Out;
}

TEST_F(CliTest, EmptyRestoreFolderIsAUsageErrorAndTouchesNothing) {
  MakeFile("src/a.txt", "original");
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "src"}).ExitStatus, 0);
  MakeFile("src/a.txt", "changed since");
  const TProgramResult Restore = Run({"restore", "x.bck", "--to", ""});
  EXPECT_EQ(Restore.ExitStatus, 2);
  EXPECT_NE(Restore.Err.find("--to"), std::string::npos) << Restore.Err;
  EXPECT_EQ(ReadFile(At("src/a.txt")), "changed since");
}

}  // namespace
}  // namespace stovrane::test
