// End to end: backups written by the stovrane binary and read back by it,
// through files, pipes and volumes.
#include <filesystem>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// One file of the sample tree, with the bytes and modification time the round trip must bring
// back.
struct TSampleFile {
  std::string Name;  // below the test folder
  std::string Bytes;
  std::time_t Time;
};

// Files that cover the chunk boundaries, an empty file, a hidden file and
// three folder levels, each with its own date.
std::vector<TSampleFile> SampleTree() {
  // exact and plus_one lie at 16384 and 16385 bytes; big.bin joins random and text bytes, so both
  // kinds of content cross the boundaries.
  return {{"src/a.txt", TextBytes(1000), LocalTime(2001, 3, 4, 10, 20, 30)},
          {"src/empty", "", LocalTime(1999, 12, 31, 23, 59, 58)},
          {"src/.hidden", "h", LocalTime(2010, 6, 1, 0, 0, 0)},
          {"src/sub/exact", RandomBytes(16384, 2), LocalTime(2020, 2, 29, 12, 0, 2)},
          {"src/sub/plus_one", RandomBytes(16385, 3), LocalTime(2021, 7, 15, 8, 30, 44)},
          {"src/sub/deeper/big.bin", RandomBytes(70000, 4) + TextBytes(50000), LocalTime(2023, 1, 2, 3, 4, 6)}};
}

// SetUp writes the whole sample tree before each test.
class CliRoundTrip : public CliTest {
 protected:
  void SetUp() override {
    for (const TSampleFile& File : SampleTree()) MakeFile(File.Name, File.Bytes, File.Time);
  }
  // Where a sample lands when restored below Folder: with its full path, or flat.
  std::string Restored(const std::string& Folder, const TSampleFile& File, bool FullPath) const {
    // At gives an absolute path; dropping its first character, the leading slash, gives the stored
    // path as it appears under the restore folder.
    const std::string Stored = At(File.Name);
    // A flat restore keeps only the file name; the sample names are all distinct, so none clash.
    return At(Folder) + "/" + (FullPath ? Stored.substr(1) : fs::path(Stored).filename().string());
  }
  void ExpectRestored(const std::string& Folder, bool FullPath) const {
    for (const TSampleFile& File : SampleTree()) {
      const std::string Target = Restored(Folder, File, FullPath);
      // ASSERT ends the test at the first missing file, sparing reads of a file that is not there.
      ASSERT_TRUE(fs::exists(Target)) << Target;
      EXPECT_EQ(ReadFile(Target), File.Bytes) << Target;
      // Dates are compared to the second, as time_t values.
      EXPECT_EQ(ModificationTime(Target), File.Time) << Target;
    }
  }
};

TEST_F(CliRoundTrip, FolderTreeComesBackByteIdenticalWithDates) {
  const TProgramResult Backup = Run({"backup", "-o", "tree.bck", "-r", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  // Six files, counting the empty one and the hidden one.
  EXPECT_NE(Backup.Out.find("Stored 6 of 6 files"), std::string::npos) << Backup.Out;

  const TProgramResult Restore = Run({"restore", "tree.bck", "--to", "out", "--full-path"});
  ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
  EXPECT_NE(Restore.Out.find("Restored 6 of 6 files"), std::string::npos) << Restore.Out;
  ExpectRestored("out", true);
}

TEST_F(CliRoundTrip, ArchiveOnStandardOutputPipesIntoRestoreAndList) {
  // With "-o -" the archive goes to standard output, so the summary must go to standard error.
  const TProgramResult Backup = Run({"backup", "-o", "-", "--file-ids", "--title", "Piped", "-r", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  EXPECT_NE(Backup.Err.find("Stored 6 of 6 files"), std::string::npos) << "the summary keeps off the archive";

  // The archive bytes from the backup are fed in as standard input.
  const TProgramResult Restore = Run({"restore", "-", "--to", "flat", "--flat"}, Backup.Out);
  ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
  ExpectRestored("flat", false);

  const TProgramResult List = Run({"list", "-"}, Backup.Out);
  ASSERT_EQ(List.ExitStatus, 0) << List.Err;
  EXPECT_NE(List.Out.find("Title:      Piped"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("Files:      6"), std::string::npos) << List.Out;
  // A listing row is the date-time, the size right-aligned, two blanks, and the stored name.
  EXPECT_NE(List.Out.find("2001-03-04 10:20:30          1000  " + At("src/a.txt")), std::string::npos) << List.Out;
}

TEST_F(CliRoundTrip, VolumesAreWrittenAndReadWithYes) {
  // 40k is 40 × 1024 = 40960 bytes per volume; --yes answers the requests for further disks.
  const TProgramResult Backup = Run({"backup", "-o", "span.bck", "--volume-size", "40k", "--yes", "-r", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  std::vector<std::string> Volumes = {"span.bck"};
  // Collects the further volumes, built as "span.00" plus the number starting at 2, until the
  // first missing one.
  for (int Volume = 2; fs::exists(At("span.00" + std::to_string(Volume))); ++Volume)
    Volumes.push_back("span.00" + std::to_string(Volume));
  // The random bytes do not shrink, so the tree must spread over at least three volumes.
  ASSERT_GE(Volumes.size(), 3u);
  for (const std::string& Volume : Volumes) EXPECT_LE(fs::file_size(At(Volume)), 40u * 1024) << Volume;
  EXPECT_NE(Backup.Out.find("(" + std::to_string(Volumes.size()) + " volumes)"), std::string::npos) << Backup.Out;

  const TProgramResult Restore = Run({"restore", "span.bck", "--to", "out", "--full-path", "--yes"});
  ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
  ExpectRestored("out", true);
  EXPECT_EQ(Run({"test", "span.bck", "--yes"}).ExitStatus, 0);

  // Without --yes and without a terminal nobody can answer the disk request.
  const TProgramResult Unanswered = Run({"restore", "span.bck", "--to", "out2"});
  // Options leaves Terminal false by default, so without --yes the request for the next volume
  // cannot be answered and the run exits with 1.
  EXPECT_EQ(Unanswered.ExitStatus, 1);
  EXPECT_NE(Unanswered.Err.find("no terminal"), std::string::npos) << Unanswered.Err;

  // Removing the last volume makes the test command report that volume's number as missing.
  fs::remove(At(Volumes.back()));
  const TProgramResult Missing = Run({"test", "span.bck", "--yes"});
  EXPECT_EQ(Missing.ExitStatus, 1);
  EXPECT_NE(Missing.Err.find("volume " + std::to_string(Volumes.size()) + " of the archive was not found"),
            std::string::npos)
      << Missing.Err;
}

TEST_F(CliRoundTrip, IncrementalRunStoresOnlyTheFileChangedSinceTheLast) {
  // The first incremental backup takes every file; exact is then rewritten with a later date.
  ASSERT_EQ(Run({"backup", "-o", "first.bck", "--incremental", "--file-ids", "-r", "src"}).ExitStatus, 0);
  MakeFile("src/sub/exact", "changed", LocalTime(2024, 5, 6, 7, 8, 10));

  const TProgramResult Second = Run({"backup", "-o", "second.bck", "--incremental", "--file-ids", "-r", "src"});
  ASSERT_EQ(Second.ExitStatus, 0) << Second.Err;
  const TProgramResult List = Run({"list", "--json", "second.bck"});
  ASSERT_EQ(List.ExitStatus, 0) << List.Err;
  // Only the changed file is stored in the second archive.
  EXPECT_NE(List.Out.find("\"file_count\":1,"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("\"files\":[{\"name\":" + std::string("\"") + At("src/sub/exact") +
                          "\",\"date_time\":\"2024-05-06T07:08:10\",\"size\":7"),
            std::string::npos)
      << List.Out;
  // The first and last occurrence being the same means "type":"file" appears once; folders walked
  // may be listed with another type.
  EXPECT_EQ(List.Out.find("\"type\":\"file\""), List.Out.rfind("\"type\":\"file\""))
      << "one file listed (and the folders walked): " << List.Out;
}

TEST_F(CliRoundTrip, SpecificationsComeFromStandardInput) {
  // One file, a CRLF, an empty line, then a folder with /s: a.txt plus the three files below sub
  // gives 4.
  const std::string Specs = At("src/a.txt") + "\r\n\n" + At("src/sub") + " /s\n";
  const TProgramResult Backup = Run({"backup", "-o", "listed.bck", "--from", "-"}, Specs);
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  EXPECT_NE(Backup.Out.find("Stored 4 of 4 files"), std::string::npos) << Backup.Out;
}

TEST_F(CliRoundTrip, DryRunShowsEachDecisionAndWritesNothing) {
  ASSERT_EQ(Run({"backup", "-o", "tree.bck", "-r", "src"}).ExitStatus, 0);
  MakeFile("out/a.txt", "mine");
  // no-overwrite makes the existing out/a.txt a skip, while the other flat names would be
  // restored.
  const TProgramResult DryRun =
      Run({"restore", "tree.bck", "--to", "out", "--flat", "--mode", "no-overwrite", "--dry-run"});
  ASSERT_EQ(DryRun.ExitStatus, 0) << DryRun.Err;
  EXPECT_NE(DryRun.Out.find("would skip    out/a.txt\n"), std::string::npos) << DryRun.Out;
  EXPECT_NE(DryRun.Out.find("would restore out/plus_one\n"), std::string::npos) << DryRun.Out;
  EXPECT_EQ(ReadFile(At("out/a.txt")), "mine");
  // The dry run created nothing: out still holds only the one file written before it.
  EXPECT_EQ(std::distance(fs::directory_iterator(At("out")), fs::directory_iterator()), 1);
}

TEST_F(CliRoundTrip, ListWithoutFileIdsAndVerboseRunsNameEachFile) {
  const TProgramResult Backup = Run({"backup", "-v", "-o", "tree.bck", "src/sub/*"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  EXPECT_NE(Backup.Out.find(At("src/sub/exact") + "\n"), std::string::npos) << Backup.Out;
  EXPECT_NE(Backup.Out.find(At("src/sub/plus_one") + "\n"), std::string::npos) << Backup.Out;

  // Without --file-ids, the files are listed from the catalogue; without that too, none are.
  const TProgramResult List = Run({"list", "tree.bck"});
  ASSERT_EQ(List.ExitStatus, 0) << List.Err;
  EXPECT_NE(List.Out.find("Files:      2\n"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("16385  " + At("src/sub/plus_one") + "\n"), std::string::npos) << List.Out;
  // With neither a catalogue nor --file-ids the archive carries no file list.
  ASSERT_EQ(Run({"backup", "-o", "bare.bck", "--no-catalogue", "src/sub/*"}).ExitStatus, 0);
  const TProgramResult Bare = Run({"list", "bare.bck"});
  EXPECT_NE(Bare.Out.find("No file list in this archive"), std::string::npos) << Bare.Out;

  const TProgramResult Restore = Run({"restore", "tree.bck", "--to", "out", "--flat", "-v"});
  ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
  for (const char* Line : {"out/exact\n", "out/plus_one\n"})
    EXPECT_NE(Restore.Out.find(Line), std::string::npos) << Restore.Out;
}

TEST_F(CliRoundTrip, ThreadCountChangesNeitherTheArchiveNorWhatIsPrinted) {
  std::vector<std::string> Archives;
  std::vector<std::string> Printed;
  for (const char* Threads : {"1", "3"}) {
    // The same archive name is written in both passes and read back right after each backup.
    const TProgramResult Backup = Run({"backup", "--threads", Threads, "--no-catalogue", "-o", "t.bck", "-r", "src"});
    ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
    Archives.push_back(ReadFile(At("t.bck")));
    Printed.push_back(Backup.Out);
    const TProgramResult Restore = Run({"restore", "--threads", Threads, "t.bck", "--to", "out", "--full-path"});
    ASSERT_EQ(Restore.ExitStatus, 0) << Restore.Err;
    ExpectRestored("out", true);
    fs::remove_all(At("out"));
  }
  // One and three threads must give byte-identical archives and identical printed output.
  EXPECT_EQ(Archives[0], Archives[1]);
  EXPECT_EQ(Printed[0], Printed[1]);

  const TProgramResult Negative = Run({"test", "--threads", "-1", "t.bck"});
  // A negative thread count is a usage error, exit status 2.
  EXPECT_EQ(Negative.ExitStatus, 2) << Negative.Err;
}

}  // namespace
}  // namespace stovrane::test
