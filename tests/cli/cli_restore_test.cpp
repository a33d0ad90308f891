// End to end: how stovrane restore tells files it could not restore from
// files it restored.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

struct TPlacementRun {
  std::vector<std::string> Options;
  int ExitStatus;
  std::vector<std::string> Written;  // below out; "{S}" stands for the stored folders of src
  std::string Message;               // on standard error
};

// Where restore writes: --to keeps the stored folders, --flat drops them
// unless two files would share a name, --strip drops leading folders,
// patterns pick files, and a run without a target is refused.
TEST_F(CliTest, RestoreWritesWhereTheOptionsSay) {
  MakeFile("src/a/x.txt", "a-x");
  MakeFile("src/b/x.txt", "b-x");
  MakeFile("src/b/y.log", "b-y");
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "-r", "src"}).ExitStatus, 0);
  const std::string Stored = At("src").substr(1);
  const std::size_t Depth = static_cast<std::size_t>(std::count(Stored.begin(), Stored.end(), '/')) + 1;
  const std::vector<TPlacementRun> Runs = {
      {{"--to", "out"}, 0, {"{S}/a/x.txt", "{S}/b/x.txt", "{S}/b/y.log"}, ""},
      {{"--to", "out", "--full-path"}, 0, {"{S}/a/x.txt", "{S}/b/x.txt", "{S}/b/y.log"}, ""},
      {{"--to", "out", "--strip", std::to_string(Depth)}, 0, {"a/x.txt", "b/x.txt", "b/y.log"}, ""},
      {{"--to", "out", "--flat"}, 1, {}, "out/x.txt would receive both"},
      {{"--to", "out", "--flat", "**/x.txt"}, 1, {}, "out/x.txt would receive both"},
      {{"--to", "out", "--flat", "**/b/*"}, 0, {"x.txt", "y.log"}, ""},
      {{"--to", "out", "--flat", "*.log", "/" + Stored + "/a"}, 0, {"x.txt", "y.log"}, ""},
      {{"--to", "out", "src/b/"}, 0, {"{S}/b/x.txt", "{S}/b/y.log"}, ""},
      {{}, 2, {}, "--in-place"},
      {{"--in-place", "--to", "out"}, 2, {}, "--in-place"},
  };
  for (const TPlacementRun& Case : Runs) {
    std::vector<std::string> Arguments = {"restore", "x.bck"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    std::string Label;
    for (const std::string& Option : Case.Options) Label += Option + " ";
    const TProgramResult Restore = Run(Arguments);
    EXPECT_EQ(Restore.ExitStatus, Case.ExitStatus) << Label << Restore.Err;
    EXPECT_NE(Restore.Err.find(Case.Message), std::string::npos) << Label << Restore.Err;
    std::vector<std::string> Written;
    if (fs::exists(At("out")))
      for (const auto& Entry : fs::recursive_directory_iterator(At("out")))
        if (Entry.is_regular_file()) Written.push_back(fs::relative(Entry.path(), At("out")).string());
    std::vector<std::string> Expected;
    for (std::string Name : Case.Written) {
      if (Name.rfind("{S}", 0) == 0) Name = Stored + Name.substr(3);
      Expected.push_back(Name);
    }
    std::sort(Written.begin(), Written.end());
    EXPECT_EQ(Written, Expected) << Label;
    fs::remove_all(At("out"));
  }
}

TEST_F(CliTest, InPlaceRestoreWritesBackToTheStoredPaths) {
  MakeFile("src/a.txt", "original");
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "src"}).ExitStatus, 0);
  MakeFile("src/a.txt", "changed");
  const TProgramResult Restore = Run({"restore", "x.bck", "--in-place"});
  ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
  EXPECT_NE(Restore.Out.find("to their stored paths"), std::string::npos) << Restore.Out;
  EXPECT_EQ(ReadFile(At("src/a.txt")), "original");
}

// With the catalogue (the default) links, empty folders and modes come
// back, from a file and from standard input; --flat gives back files alone.
TEST_F(CliTest, RestoreGivesBackLinksFoldersAndModes) {
  MakeFile("src/key", "secret");
  fs::permissions(At("src/key"), fs::perms(0600));
  fs::create_symlink("key", At("src/link"));
  fs::create_directories(At("src/empty"));
  const TProgramResult Backup = Run({"backup", "-o", "-", "-r", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  MakeFile("x.bck", Backup.Out);
  const std::string Stored = At("src").substr(1);
  const struct {
    std::vector<std::string> Arguments;
    std::string Input;
    bool Everything;
  } Cases[] = {
      {{"restore", "x.bck", "--to", "out"}, "", true},
      {{"restore", "-", "--to", "out"}, Backup.Out, true},
      {{"restore", "x.bck", "--to", "out", "--flat"}, "", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arguments[1] + (Case.Everything ? "" : " --flat"));
    fs::remove_all(At("out"));
    const TProgramResult Restore = Run(Case.Arguments, Case.Input);
    ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
    const std::string Key = Case.Everything ? At("out/" + Stored + "/key") : At("out/key");
    EXPECT_EQ(ReadFile(Key), "secret");
    EXPECT_EQ(fs::status(Key).permissions() == fs::perms(0600), Case.Everything);
    EXPECT_EQ(fs::is_symlink(At("out/" + Stored + "/link")), Case.Everything);
    EXPECT_EQ(fs::is_directory(At("out/" + Stored + "/empty")), Case.Everything);
  }
}

// From standard input there is no second reading: the clash stops the run
// at the second file, naming both.
TEST_F(CliTest, FlatClashOnStandardInputStopsAtTheSecondFile) {
  MakeFile("src/a/x.txt", "a-x");
  MakeFile("src/b/x.txt", "b-x");
  const TProgramResult Backup = Run({"backup", "-o", "-", "-r", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  const TProgramResult Restore = Run({"restore", "-", "--to", "out", "--flat"}, Backup.Out);
  EXPECT_EQ(Restore.ExitStatus, 1);
  EXPECT_NE(Restore.Err.find("out/x.txt would receive both"), std::string::npos) << Restore.Err;
  EXPECT_EQ(std::distance(fs::directory_iterator(At("out")), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace stovrane::test
