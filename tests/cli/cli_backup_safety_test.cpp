// End to end: what stovrane backup does with sources it cannot store, with
// the component's selection rules and volume limits, and with an earlier
// archive of the same name when a run fails or is cancelled.
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli_fixture.h"
#include "support/small_disk.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class CliBackupSafety : public CliTest {
 protected:
  // Names of the files a restore of Archive below "out" writes, flat.
  std::vector<std::string> Restored(const std::string& Archive) const {
    const TProgramResult Result = Run({"restore", Archive, "--to", "out", "--flat", "--yes"});
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Err;
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(At("out"))) Names.push_back(Entry.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // Names in the test folder that an unfinished archive would have.
  std::vector<std::string> UnfinishedArchives() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir.Path()))
      if (Contains(Entry.path().filename(), "-unfinished-")) Names.push_back(Entry.path().filename());
    return Names;
  }
};

TEST_F(CliBackupSafety, SlashSWithoutABlankIsAPath) {
  MakeFile("dir/s", "the file s");
  MakeFile("dir/sub/deep.txt", "not selected");
  TProgramResult Result = Run({"backup", "-o", "a.bck", "dir/s"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Err;
  EXPECT_EQ(Restored("a.bck"), std::vector<std::string>{"s"});

  Result = Run({"backup", "-o", "b.bck", "dir/*.txt/s"});
  EXPECT_EQ(Result.ExitStatus, 3) << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "warning: dir/*.txt/s: matches no file")) << Result.Err;
}

TEST_F(CliBackupSafety, EveryAcceptedVolumeSizeWorks) {
  const std::string Bytes = RandomBytes(70000);
  MakeFile("src/big.bin", Bytes);
  for (const std::string Size : {"16489", "16k", "17k", "20000", "64k", "1M"}) {
    SCOPED_TRACE(Size);
    fs::remove_all(At("out"));
    const TProgramResult Result = Run({"backup", "-o", "span.bck", "--volume-size", Size, "--yes", "src/big.bin"});
    if (Size == "16k") {  // 16384: below the smallest size, refused before anything is written
      EXPECT_EQ(Result.ExitStatus, 2) << Result.Err;
      EXPECT_TRUE(Contains(Result.Err, "at least 16489 bytes")) << Result.Err;
      continue;
    }
    ASSERT_EQ(Result.ExitStatus, 0) << Result.Err;
    EXPECT_EQ(Restored("span.bck"), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(ReadFile(At("out/big.bin")), Bytes);
  }
}

// Permissions bind only for an ordinary user: as root the run is made as nobody.
TEST_F(CliBackupSafety, UnreadableFileAndFolderAreNamedAndTheRestStored) {
  MakeFile("src/a.txt", "alpha");
  MakeFile("src/secret.txt", "locked");
  MakeFile("src/closed/inside.txt", "in a folder that cannot be searched");
  fs::permissions(At("src/secret.txt"), fs::perms::none);
  fs::permissions(At("src/closed"), fs::perms::none);
  fs::permissions(Dir.Path(), fs::perms::all);
  fs::permissions(At("tmp"), fs::perms::all);
  TChildOptions Child = Options({"backup", "-o", "a.bck", "src/* /s", "missing.txt", "*.none /s"});
  Child.Unprivileged = true;
  const TProgramResult Result = RunProgram(Child);
  fs::permissions(At("src/closed"), fs::perms::owner_all);
  EXPECT_EQ(Result.ExitStatus, 3) << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "warning: " + At("src/secret.txt") + ": not stored: ")) << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "warning: " + At("src/closed/") + ": not searched: Permission denied"))
      << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "warning: missing.txt: matches no file")) << Result.Err;
  // Met again by the last specification, the folder is named once.
  EXPECT_EQ(Result.Err.find("closed/"), Result.Err.rfind("closed/")) << Result.Err;
  EXPECT_TRUE(Contains(Result.Out, "Stored 1 of 1 files")) << Result.Out;
  EXPECT_EQ(Restored("a.bck"), std::vector<std::string>{"a.txt"});
}

// A full disk fails the run with status 1; the earlier archive stays.
TEST_F(CliBackupSafety, FullDiskKeepsTheEarlierArchive) {
  TSmallDisk Disk(At("disk"), "64k");
  if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << Disk.Error() << ")";
  MakeFile("disk/week.bck", "the earlier archive");
  MakeFile("src/big.bin", RandomBytes(200000));
  const TProgramResult Result = Run({"backup", "-o", "disk/week.bck", "src"});
  EXPECT_EQ(Result.ExitStatus, 1) << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "Cannot write to archive")) << Result.Err;
  EXPECT_EQ(ReadFile(At("disk/week.bck")), "the earlier archive");
  std::vector<std::string> OnDisk;
  for (const auto& Entry : fs::directory_iterator(At("disk"))) OnDisk.push_back(Entry.path().filename());
  EXPECT_EQ(OnDisk, std::vector<std::string>{"week.bck"});
}

// Each signal that ends a session stops the run cleanly: the earlier archive
// stays, and neither the unfinished archive nor the file-ID list's
// temporary file is left behind.
class CliSignal : public CliBackupSafety, public ::testing::WithParamInterface<int> {};

TEST_P(CliSignal, StopsCleanlyAndKeepsTheEarlierArchive) {
  MakeFile("week.bck", "the earlier archive");
  // Long names listed with -v fill the unread output pipe: the run then
  // waits inside the storing pass until we read.
  for (int File = 0; File < 800; ++File) MakeFile("src/" + std::string(100, 'n') + std::to_string(File), "x");
  TChildProcess Child(Options({"backup", "-o", "week.bck", "-v", "--file-ids", "src"}));
  for (auto Deadline = std::chrono::steady_clock::now() + 30s;
       UnfinishedArchives().empty() && std::chrono::steady_clock::now() < Deadline;)
    std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(UnfinishedArchives().empty());
  ASSERT_FALSE(TemporaryFiles().empty());
  Child.Signal(GetParam());
  const TProgramResult Result = Child.Finish();
  EXPECT_EQ(Result.ExitStatus, 130) << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "backup cancelled; week.bck was left as it was")) << Result.Err;
  EXPECT_EQ(ReadFile(At("week.bck")), "the earlier archive");
  EXPECT_TRUE(UnfinishedArchives().empty());
  EXPECT_TRUE(TemporaryFiles().empty()) << "the file-ID list's temporary file is removed";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& Info) {
                           return std::string(sigabbrev_np(Info.param));
                         });

}  // namespace
}  // namespace stovrane::test
