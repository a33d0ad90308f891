// A backup never loses the last good state: archive marks are cleared only
// once the archive is complete and only for what it holds, a mark is never
// written through a link, and an earlier archive stays until the new one is
// complete.
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/archive_mark.h"
#include "support/archive_walker.h"
#include "support/backup_run.h"
#include "support/named_case.h"
#include "support/small_disk.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

void CopyWithAttributes(const std::string& From, const std::string& To) {
  ASSERT_EQ(std::system(("cp -a '" + From + "' '" + To + "'").c_str()), 0) << From;
}

class MarkTest : public BackupRunTest {
 protected:
  void SetUp() override {
    if (!SupportsArchiveMark(Dir.Path().string())) GTEST_SKIP() << "no extended attributes here";
    Stovrane.SetBackupMode(bmIncremental);
  }
  // An incremental run of every .txt file of the source folder into Archive;
  // true when it completed.
  bool Incremental(const std::string& Archive) { return Stovrane.Backup({Src("*.txt")}, Dir / Archive); }
};

// A run that does not complete marks nothing: the next incremental run
// stores every file again, and the run after that none.
enum class TInterruption {
  CancelAtStart,
  CancelInSecondFile,
  CancelAfterLastChunk,
  WriteFailsInSecondFile,
  EndCannotBeWritten
};

struct TInterruptionCase : TNamedCase {
  TInterruption Interruption;
};

class InterruptedRun : public MarkTest, public ::testing::WithParamInterface<TInterruptionCase> {};

TEST_P(InterruptedRun, NextIncrementalRunStoresEveryFile) {
  const TNames Files = CreateSources({{"a.txt", TextBytes(40000)}, {"b.txt", RandomBytes(40000)}, {"c.txt", "c"}});
  const std::int64_t Total = 80001;
  switch (GetParam().Interruption) {
    case TInterruption::CancelAtStart:
      Stovrane.OnProgress = [](TStovrane&, const std::string&, TPercentage, bool& Continue) { Continue = false; };
      break;
    case TInterruption::CancelInSecondFile:
      OnChunk = [&, Seen = 0](const std::string&, bool& Continue) mutable {
        if (++Seen == 4) Continue = false;
      };
      break;
    case TInterruption::CancelAfterLastChunk:
      OnChunk = [&](const std::string&, bool& Continue) {
        if (Stovrane.BytesDone() == Total) Continue = false;
      };
      break;
    case TInterruption::WriteFailsInSecondFile:
      Faults.FailWritesOf = Dir / "first.bck";
      OnChunk = [&, Seen = 0](const std::string&, bool&) mutable {
        if (++Seen == 4) Faults.FailWritesAfter = 0;
      };
      break;
    case TInterruption::EndCannotBeWritten:
      Faults.FailWritesOf = Dir / "first.bck";
      Faults.FailFlush = true;
      break;
  }
  EXPECT_FALSE(Incremental("first.bck"));
  for (const std::string& File : Files) EXPECT_TRUE(HasArchiveMark(Stovrane, File)) << File;

  Faults.FailWritesOf.clear();
  Stovrane.OnProgress = nullptr;
  ASSERT_TRUE(Incremental("second.bck"));
  EXPECT_EQ(StoredNames(Dir / "second.bck"), (TNames{"a.txt", "b.txt", "c.txt"}));
  ASSERT_TRUE(Incremental("third.bck"));
  EXPECT_EQ(StoredNames(Dir / "third.bck"), TNames{});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InterruptedRun,
    ::testing::Values(TInterruptionCase{"CancelAtStart", TInterruption::CancelAtStart},
                      TInterruptionCase{"CancelInSecondFile", TInterruption::CancelInSecondFile},
                      TInterruptionCase{"CancelAfterLastChunk", TInterruption::CancelAfterLastChunk},
                      TInterruptionCase{"WriteFailsInSecondFile", TInterruption::WriteFailsInSecondFile},
                      TInterruptionCase{"EndCannotBeWritten", TInterruption::EndCannotBeWritten}),
    CaseName());

// A disk that fills up: the run fails with code 4, marks nothing, and (when
// the archive is replaced only once complete) leaves the earlier archive and
// no partial file on that disk.
class FullDisk : public MarkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDisk, NextIncrementalRunStoresEveryFile) {
  const std::string DiskFolder = Dir / "disk";
  TSmallDisk Disk(DiskFolder, "64k");
  if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << Disk.Error() << ")";
  TNames Expected;
  for (int File = 0; File < 37; ++File) {
    Expected.push_back("f" + std::to_string(File + 10) + ".txt");
    WriteFile(Src(Expected.back()), RandomBytes(4000, File));
  }
  const std::string Archive = DiskFolder + "/full.bck";
  WriteFile(Archive, "the earlier archive");
  Stovrane.ReplaceArchiveWhenComplete = GetParam();

  EXPECT_FALSE(Stovrane.Backup({Src("*.txt")}, Archive));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
  for (const std::string& Name : Expected) EXPECT_TRUE(HasArchiveMark(Stovrane, Src(Name))) << Name;
  if (GetParam()) {
    EXPECT_EQ(ReadFile(Archive), "the earlier archive");
    EXPECT_EQ(FolderContents(DiskFolder), TNames{"full.bck"});
  }

  ASSERT_TRUE(Incremental("second.bck"));
  EXPECT_EQ(StoredNames(Dir / "second.bck"), Expected);
}

INSTANTIATE_TEST_SUITE_P(ArchiveReplaced, FullDisk, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& Info) {
  return Info.param ? "OnlyWhenComplete" : "InPlace";
});

// The mark records the stored state: whatever makes a file differ from
// what the archive holds leaves it to be stored by the next run.
enum class TChange { SameSizeRewriteWhileStored, CopyWithItsMark, RenamedOntoMarkedFile };

struct TChangeCase : TNamedCase {
  TChange Change;
  TNames StoredNext;  // what the next incremental run stores
};

class MarkedState : public MarkTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(MarkedState, ChangedFileIsStoredAgain) {
  const TNames Files = CreateSources({{"a.txt", TextBytes(40000)}, {"b.txt", "bravo"}});
  if (GetParam().Change == TChange::SameSizeRewriteWhileStored) {
    // The rewrite's time lies within the same two seconds as the first
    // version's, as on a file system with coarse times: only the
    // nanoseconds and the change time tell them apart.
    const auto Written =
        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(LocalTime(2020, 1, 1, 10, 0, 0)));
    fs::last_write_time(Files[0], Written);
    OnChunk = [&Files, Written, Done = false](const std::string& File, bool&) mutable {
      if (File != Files[0] || std::exchange(Done, true)) return;
      WriteFile(Files[0], RandomBytes(40000));
      fs::last_write_time(Files[0], Written + std::chrono::milliseconds(1500));
    };
  }
  ASSERT_TRUE(Incremental("first.bck"));
  EXPECT_EQ(StoredNames(Dir / "first.bck"), (TNames{"a.txt", "b.txt"}));
  OnChunk = nullptr;
  switch (GetParam().Change) {
    case TChange::SameSizeRewriteWhileStored: break;
    case TChange::CopyWithItsMark: CopyWithAttributes(Files[0], Src("copy.txt")); break;
    case TChange::RenamedOntoMarkedFile:
      CopyWithAttributes(Files[1], Src("b.new"));
      WriteFile(Src("b.new"), "BRAVO");
      CopyWithAttributes(Files[1], Src("b.old"));  // the mark and date b.txt had
      ASSERT_EQ(std::system(("touch -r '" + Src("b.old") + "' '" + Src("b.new") + "'").c_str()), 0);
      fs::rename(Src("b.new"), Files[1]);
      break;
  }
  ASSERT_TRUE(Incremental("second.bck"));
  EXPECT_EQ(StoredNames(Dir / "second.bck"), GetParam().StoredNext);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MarkedState,
    ::testing::Values(TChangeCase{"SameSizeRewriteWhileStored", TChange::SameSizeRewriteWhileStored, {"a.txt"}},
                      TChangeCase{"CopyWithItsMark", TChange::CopyWithItsMark, {"copy.txt"}},
                      TChangeCase{"RenamedOntoMarkedFile", TChange::RenamedOntoMarkedFile, {"b.txt"}}),
    CaseName());

bool HasMarkAttribute(const std::string& File) {
  return lgetxattr(File.c_str(), "user.stovrane.archived", nullptr, 0) >= 0;
}

TEST_F(MarkTest, LinkNeverMarksTheFileItPointsTo) {
  const std::string Outside = Dir / "outside/target.txt";
  WriteFile(Outside, "outside the selection");
  fs::create_directories(Src(""));
  fs::create_symlink(Outside, Src("link.txt"));

  ASSERT_TRUE(Incremental("first.bck"));
  EXPECT_EQ(StoredNames(Dir / "first.bck"), TNames{"link.txt"});
  EXPECT_FALSE(HasMarkAttribute(Outside));
  ASSERT_TRUE(Incremental("second.bck"));
  EXPECT_EQ(StoredNames(Dir / "second.bck"), TNames{"link.txt"}) << "a link carries no mark: stored each time";

  // Selected itself, the target is marked under its own name.
  ASSERT_TRUE(Stovrane.Backup({Src("*.txt"), Outside}, Dir / "third.bck"));
  EXPECT_TRUE(HasMarkAttribute(Outside));
  EXPECT_FALSE(HasArchiveMark(Stovrane, Outside));
}

// With ReplaceArchiveWhenComplete an earlier archive of the same name stays
// as it was until the new one is complete; nothing else is left beside it.
enum class TEnding { Completed, Cancelled, WriteFails, NameCannotBeWritten, EndCannotBeWritten, RenameFails };

struct TEndingCase : TNamedCase {
  TEnding Ending;
};

class ArchiveReplacement : public BackupRunTest, public ::testing::WithParamInterface<TEndingCase> {};

TEST_P(ArchiveReplacement, EarlierArchiveStaysUntilTheNewOneIsComplete) {
  CreateSources({{"a.txt", RandomBytes(40000)}, {"b.txt", "bravo"}});
  const std::string Folder = Dir / "archives";
  const std::string Archive = Folder + "/week.bck";
  WriteFile(Archive, "the earlier archive");
  Stovrane.ReplaceArchiveWhenComplete = true;
  Faults.FailWritesOf = Archive;  // names the temporary file too
  switch (GetParam().Ending) {
    case TEnding::Completed: break;
    case TEnding::Cancelled: OnChunk = [](const std::string&, bool& Continue) { Continue = false; }; break;
    case TEnding::WriteFails: Faults.FailWritesAfter = 1000; break;  // in a.txt's first chunk
    case TEnding::NameCannotBeWritten: Faults.FailWritesAfter = 20; break;
    case TEnding::EndCannotBeWritten: Faults.FailFlush = true; break;
    case TEnding::RenameFails: Faults.FailRename = true; break;
  }
  bool Completed = false;
  try {
    Completed = Stovrane.Backup({Src("*.txt")}, Archive);
  } catch (const EStovraneError& Failure) {
    EXPECT_EQ(GetParam().Ending, TEnding::NameCannotBeWritten) << Failure.what();
  }
  EXPECT_EQ(Completed, GetParam().Ending == TEnding::Completed);
  EXPECT_FALSE(Stovrane.Busy());
  EXPECT_EQ(FolderContents(Folder), TNames{"week.bck"});
  if (Completed)
    EXPECT_EQ(StoredNames(Archive), (TNames{"a.txt", "b.txt"}));
  else
    EXPECT_EQ(ReadFile(Archive), "the earlier archive");
}

INSTANTIATE_TEST_SUITE_P(Endings, ArchiveReplacement,
                         ::testing::Values(TEndingCase{"Completed", TEnding::Completed},
                                           TEndingCase{"Cancelled", TEnding::Cancelled},
                                           TEndingCase{"WriteFails", TEnding::WriteFails},
                                           TEndingCase{"NameCannotBeWritten", TEnding::NameCannotBeWritten},
                                           TEndingCase{"EndCannotBeWritten", TEnding::EndCannotBeWritten},
                                           TEndingCase{"RenameFails", TEnding::RenameFails}),
                         CaseName());

}  // namespace
}  // namespace stovrane::test
