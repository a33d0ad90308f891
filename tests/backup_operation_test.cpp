// Backup: what a run writes, counts and reports on its main paths, after a
// cancel, on every failure, into a caller's stream, and what it leaves
// behind (no temporary file, Busy cleared, archive marks).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stovrane/paths.h"
#include "stovrane/platform.h"
#include "support/archive_mark.h"
#include "support/archive_walker.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"
#include "support/working_dir.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

// One logged OnProgress call; the defaulted == lets whole event lists be compared.
struct TProgressEventSeen {
  std::string Filename;
  int Percent;
  bool operator==(const TProgressEventSeen&) const = default;
};

class BackupTest : public ComponentTest {
 protected:
  BackupTest() {
    // Runs on the faulty platform so each test can make opens, writes, flushes or temporary files
    // fail.
    Stovrane.SetPlatform(&Faults);
    // Every event is logged first, then passed to OnEvent, which may set Continue to false to
    // cancel the run.
    Stovrane.OnProgress = [this](TStovrane&, const std::string& Filename, TPercentage Percent, bool& Continue) {
      Events.push_back({Filename, Percent});
      if (OnEvent) OnEvent(Filename, Percent, Continue);
    };
  }

  // Src("") is the source folder with a trailing separator, used as a name prefix below.
  std::string Src(const std::string& Name) const { return Dir / ("src/" + Name); }
  std::string ArchiveName() const { return Dir / "out.bck"; }

  // Creates the source files and returns one specification line per file.
  TNames CreateSources(const std::vector<std::pair<std::string, std::string>>& Files) {
    // One line per file, in the order given.
    TNames Lines;
    for (const auto& [Name, Bytes] : Files) {
      WriteFile(Src(Name), Bytes);
      Lines.push_back(Src(Name));
    }
    return Lines;
  }

  bool Run(const TNames& Lines) { return Stovrane.Backup(Lines, ArchiveName()); }

  // The entries' names below the source folder; a cut-short entry is marked.
  TNames EntryNames(const TWalkedArchive& Archive) const {
    TNames Names;
    for (const TWalkedEntry& Entry : Archive.Entries) {
      // Only names under the source folder are shortened; others such as "FILE:LIST" stay whole.
      const std::string Name = Entry.Name.rfind(Src(""), 0) == 0 ? Entry.Name.substr(Src("").size()) : Entry.Name;
      Names.push_back(Entry.Complete ? Name : Name + " (cut short)");
    }
    return Names;
  }

  // The expected file-ID list: per file its name, a tab, FileAge, '=', the size, and CRLF. It
  // reflects the files as they are when called, so tests build it before a run changes anything.
  std::string FileIdText(const TNames& Files) {
    std::string Text;
    for (const std::string& File : Files)
      Text += File + "\t" + std::to_string(Stovrane.Platform().FileAge(File)) + "=" +
              std::to_string(fs::file_size(File)) + "\r\n";
    return Text;
  }

  TFaultyPlatform Faults;
  std::vector<TProgressEventSeen> Events;
  // Optional per-test reaction to an event, run after it is logged.
  std::function<void(const std::string& Filename, int Percent, bool& Continue)> OnEvent;
};

// Runs here start with an empty name at 0 percent and end with an empty name at 100.
const TProgressEventSeen StartEvent{"", 0};
const TProgressEventSeen EndEvent{"", 100};

class EmptySelection : public BackupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptySelection, GivesCompleteArchive) {
  // The parameter turns the file-ID list on or off.
  Stovrane.SaveFileID = GetParam();
  // A missing file and an empty line select nothing, yet the archive is still complete, with its
  // end marker.
  ASSERT_TRUE(Run({Src("missing.txt"), ""}));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  EXPECT_EQ(Archive.TotalSize, 0);
  EXPECT_EQ(Archive.FileCount, 0);
  EXPECT_TRUE(Archive.EndMarker);
  EXPECT_EQ(EntryNames(Archive), GetParam() ? TNames{"FILE:LIST"} : TNames{});
  if (GetParam()) {
    // An empty list is an entry with no records.
    EXPECT_TRUE(Archive.Entries[0].RecordLengths.empty());
  }
  EXPECT_EQ(Stovrane.FileCount(), 0);
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFileIdList, EmptySelection, ::testing::Bool());

TEST_F(BackupTest, StoresEveryFileWholeAndCountsIt) {
  const std::string Text = TextBytes(40000);
  // 16384 random bytes fill one chunk that stays raw, so its single record length is -16384; the
  // empty file gets an entry without records.
  const std::string Noise = RandomBytes(16384);
  const TNames Lines = CreateSources({{"empty", ""}, {"noise.bin", Noise}, {"text.txt", Text}});
  Stovrane.BackupTitle = "weekly";

  ASSERT_TRUE(Run(Lines));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  EXPECT_EQ(Archive.Title, "weekly");
  EXPECT_EQ(Archive.TotalSize, 40000 + 16384);
  EXPECT_EQ(Archive.FileCount, 3);
  EXPECT_TRUE(Archive.EndMarker);
  ASSERT_EQ(EntryNames(Archive), (TNames{"empty", "noise.bin", "text.txt"}));
  EXPECT_TRUE(Archive.Entries[0].RecordLengths.empty());
  EXPECT_EQ(Archive.Entries[1].RecordLengths, (std::vector<std::int32_t>{-16384}));
  EXPECT_EQ(Archive.Entries[1].Data, Noise);
  EXPECT_EQ(Archive.Entries[2].Data, Text);
  // BytesWritten is rebuilt as 4 per entry's block plus each record's 4-byte length and absolute
  // stored length.
  std::int64_t BlockBytes = 0;
  for (const TWalkedEntry& Entry : Archive.Entries) {
    EXPECT_EQ(Entry.DateTime, Stovrane.Platform().FileAge(Entry.Name)) << Entry.Name;
    BlockBytes += 4;
    for (std::int32_t Length : Entry.RecordLengths) BlockBytes += 4 + std::abs(Length);
  }

  EXPECT_EQ(Stovrane.FileCount(), 3);
  EXPECT_EQ(Stovrane.FilesProcessed(), 3);
  EXPECT_EQ(Stovrane.TotalSize(), 40000 + 16384);
  EXPECT_EQ(Stovrane.BytesDone(), 40000 + 16384);
  EXPECT_EQ(Stovrane.BytesWritten(), BlockBytes);
  // CurrentFile keeps the last file stored.
  EXPECT_EQ(Stovrane.CurrentFile(), Src("text.txt"));
  EXPECT_FALSE(Stovrane.Busy());
  ASSERT_GE(Events.size(), 2u);
  EXPECT_EQ(Events.front(), StartEvent);
  EXPECT_EQ(Events.back(), EndEvent);
  EXPECT_TRUE(Host.Errors.empty());
}

// Abort while idle has no lasting effect: the next operations start afresh.
TEST_F(BackupTest, AbortWhileIdleDoesNotCancelTheNextOperations) {
  const std::string Text = TextBytes(50000);
  const TNames Lines = CreateSources({{"text.txt", Text}});

  // Abort with no operation running.
  Stovrane.Abort();
  ASSERT_TRUE(Run(Lines));
  EXPECT_TRUE(WalkArchiveFile(ArchiveName()).EndMarker);

  // The same holds before a restore.
  Stovrane.Abort();
  EXPECT_TRUE(Stovrane.Restore(ArchiveName(), Dir / "restored"));
  EXPECT_EQ(ReadFile(Dir / "restored/text.txt"), Text);
}

// A copy of part of a real folder tree, recursed into, with the file-ID list.
TEST_F(BackupTest, RealFolderTreeConcatenatesToFileBytes) {
  // Copies up to 40 real package folders, skipping symbolic links, to run on an irregular tree.
  const fs::path Docs = "/usr/share/doc";
  if (!fs::is_directory(Docs)) GTEST_SKIP() << "no " << Docs;
  std::vector<fs::path> Packages{fs::directory_iterator(Docs), fs::directory_iterator()};
  std::sort(Packages.begin(), Packages.end());
  Packages.resize(std::min<std::size_t>(Packages.size(), 40));
  fs::create_directories(Src(""));
  for (const fs::path& Package : Packages)
    fs::copy(Package, Src("") + Package.filename().string(),
             fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  TNames Expected;
  for (const auto& Item : fs::recursive_directory_iterator(Src("")))
    if (Item.is_regular_file()) Expected.push_back(platform::FoldFileNameCase(Item.path().string()));
  ASSERT_FALSE(Expected.empty());
  Stovrane.SaveFileID = true;
  Stovrane.CompressionLevel = clDefault;

  // The pattern "*.* /s" under the source folder selects every file in it and its subfolders.
  ASSERT_TRUE(Stovrane.Backup({Src("") + "*.* /s"}, ArchiveName()));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  ASSERT_TRUE(Archive.EndMarker);
  // One entry more than files, for the list that comes first.
  ASSERT_EQ(Archive.Entries.size(), Expected.size() + 1);
  ASSERT_EQ(Archive.Entries[0].Name, "FILE:LIST");
  TNames Stored;
  std::int64_t Total = 0;
  for (std::size_t Index = 1; Index < Archive.Entries.size(); ++Index) {
    const TWalkedEntry& Entry = Archive.Entries[Index];
    // Each stored name must still open as its source file and give identical bytes.
    EXPECT_EQ(Entry.Data, ReadFile(Entry.Name)) << Entry.Name;
    Stored.push_back(Entry.Name);
    Total += Entry.DataSize;
  }
  EXPECT_EQ(Archive.Entries[0].Data, FileIdText(Stored));
  // TotalSize includes the list's own bytes, while FileCount counts only source files.
  EXPECT_EQ(Archive.TotalSize, Total + static_cast<std::int64_t>(Archive.Entries[0].Data.size()));
  EXPECT_EQ(Archive.FileCount, static_cast<std::int32_t>(Expected.size()));
  std::sort(Stored.begin(), Stored.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Stored, Expected);
}

TEST_F(BackupTest, FileDeletedAfterSizePassHasNoEntryButCounts) {
  const TNames Lines = CreateSources({{"a.txt", TextBytes(40000)}, {"b.txt", "gone soon"}});
  OneThreadOnWindows(Stovrane);
  OnEvent = [&](const std::string& Filename, int, bool&) {
    // When a.txt's progress arrives, b.txt is deleted after the size pass measured it.
    if (Filename == Lines[0]) fs::remove(Lines[1]);
  };
  ASSERT_TRUE(Run(Lines));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  EXPECT_EQ(EntryNames(Archive), (TNames{"a.txt"}));
  // The header keeps the size-pass counts: 2 files and 40000 + 9 bytes of "gone soon".
  EXPECT_EQ(Archive.FileCount, 2);
  EXPECT_EQ(Archive.TotalSize, 40000 + 9);
  // Only a.txt counts as processed.
  EXPECT_EQ(Stovrane.FilesProcessed(), 1);
}

TEST_F(BackupTest, CancelAtStartEventLeavesHeaderOnly) {
  const TNames Lines = CreateSources({{"a.txt", "a"}});
  // Cancels at the first event, the start event.
  OnEvent = [](const std::string&, int, bool& Continue) { Continue = false; };
  EXPECT_FALSE(Run(Lines));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  // The header, already written with its file count, remains; no entry and no end marker follow.
  EXPECT_EQ(Archive.FileCount, 1);
  EXPECT_TRUE(Archive.Entries.empty());
  EXPECT_FALSE(Archive.EndMarker);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Host.Errors.empty());
  // Even a cancelled run ends with the 100 percent event.
  EXPECT_EQ(Events, (std::vector<TProgressEventSeen>{StartEvent, EndEvent}));
}

// How a run with the file-ID list ends; the temporary file is gone in every case.
enum class TListRunEnd { Completed, CancelledWhileStoringList, FailedOnLaterFile };

struct TListRunCase : TNamedCase {
  TListRunEnd End;
  TNames Entries;
  int FilesProcessed;  // never counting the list
};

class FileIdListRun : public BackupTest, public ::testing::WithParamInterface<TListRunCase> {};

TEST_P(FileIdListRun, ListComesFirstAndTemporaryFileIsRemoved) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}, {"b.txt", TextBytes(20000)}});
  Stovrane.SaveFileID = true;
  std::vector<std::string> ListProgressNames;
  // Events named after the temporary file mark the list being stored; the cancel case stops there.
  OnEvent = [&](const std::string& Filename, int, bool& Continue) {
    if (!Faults.TempFiles.empty() && Filename == Faults.TempFiles[0]) {
      ListProgressNames.push_back(Filename);
      if (GetParam().End == TListRunEnd::CancelledWhileStoringList) Continue = false;
    }
  };
  if (GetParam().End == TListRunEnd::FailedOnLaterFile) {
    // FailOpenFromCall 2 lets the first open of b.txt, which measures it, succeed and fails the
    // later one that stores it.
    Faults.FailOpenOf = Lines[1];
    Faults.FailOpenFromCall = 2;
  }
  // Built before the run, from the files as they then stand.
  const std::string ListText = FileIdText(Lines);

  EXPECT_EQ(Run(Lines), GetParam().End == TListRunEnd::Completed);
  ASSERT_EQ(Faults.TempFiles.size(), 1u);
  // The list is reported under its temporary file's name, once.
  EXPECT_EQ(ListProgressNames, TNames{Faults.TempFiles[0]});
  EXPECT_EQ(fs::path(Faults.TempFiles[0]).filename().string().rfind("FID", 0), 0u);
  // Gone whether the run completed, was cancelled or failed.
  EXPECT_FALSE(fs::exists(Faults.TempFiles[0]));
  const TWalkedArchive Archive = WalkArchiveFile(ArchiveName());
  ASSERT_FALSE(Archive.Entries.empty());
  EXPECT_EQ(Archive.Entries[0].Name, "FILE:LIST");
  EXPECT_EQ(Archive.Entries[0].Data, ListText);
  // 5 bytes of "alpha", 20000 of b.txt and the list: the header counts the list even when a run
  // ends early.
  EXPECT_EQ(Archive.TotalSize, 5 + 20000 + static_cast<std::int32_t>(ListText.size()));
  EXPECT_EQ(Archive.FileCount, 2);
  EXPECT_EQ(EntryNames(Archive), GetParam().Entries);
  EXPECT_EQ(Stovrane.FilesProcessed(), GetParam().FilesProcessed);
}

// In the failed case b.txt's entry is begun and cut short; a cancel while storing the list leaves
// only the list entry.
INSTANTIATE_TEST_SUITE_P(
    Ends, FileIdListRun,
    ::testing::Values(
        TListRunCase{"Completed", TListRunEnd::Completed, {"FILE:LIST", "a.txt", "b.txt"}, 2},
        TListRunCase{"CancelledWhileStoringList", TListRunEnd::CancelledWhileStoringList, {"FILE:LIST"}, 0},
        TListRunCase{
            "FailedOnLaterFile", TListRunEnd::FailedOnLaterFile, {"FILE:LIST", "a.txt", "b.txt (cut short)"}, 1}),
    CaseName());

// Failures recorded as error codes: reported once, archive left as written.
enum class TFault {
  ArchiveFolderMissing,
  NoOutputStream,
  OpenFailsWhenStoring,
  TempFileFails,
  TempFileAndArchiveFail,
  // Writes to the archive fail when buffered data is flushed at the end.
  FlushFails
};

struct TFailureCase : TNamedCase {
  TFault Fault;
  int Code;
  bool Walkable;   // the archive exists and can be walked
  TNames Entries;  // what the walk finds (the end marker is never reported
                   // as written: the flush failure stands for its loss)
};

class BackupFailure : public BackupTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(BackupFailure, RecordsCodeReportsOnceAndReleasesRun) {
  const TFailureCase& Case = GetParam();
  const TNames Lines = CreateSources({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
  // Some faults point the archive at a folder that does not exist.
  std::string Archive = ArchiveName();
  switch (Case.Fault) {
    case TFault::OpenFailsWhenStoring:
      Faults.FailOpenOf = Lines[1];
      Faults.FailOpenFromCall = 2;
      break;
    // Falls through to also fail the temporary file; the later archive failure's code 4 replaces
    // the temporary file's 7.
    case TFault::TempFileAndArchiveFail: Archive = Dir / "missing/out.bck"; [[fallthrough]];
    case TFault::TempFileFails:
      Stovrane.SaveFileID = true;
      Faults.FailTempFile = true;
      break;
    case TFault::ArchiveFolderMissing: Archive = Dir / "missing/out.bck"; break;
    // ":STREAM" with no OutStream set cannot be written.
    case TFault::NoOutputStream: Archive = ":STREAM"; break;
    case TFault::FlushFails:
      // Data written before the flush stays, but the end marker is lost.
      Faults.FailWritesOf = Archive;
      Faults.FailFlush = true;
      break;
  }

  EXPECT_FALSE(Stovrane.Backup(Lines, Archive));
  EXPECT_EQ(Stovrane.ErrorCode(), Case.Code);
  // Exactly one error text, for the final code.
  EXPECT_EQ(Host.Errors, TNames{ErrorText(Case.Code)});
  EXPECT_FALSE(Stovrane.Busy());
  // The end event comes even after a failure.
  EXPECT_EQ(Events.back(), EndEvent);
  EXPECT_EQ(fs::exists(Archive), Case.Walkable);
  if (!Case.Walkable) return;
  const TWalkedArchive Walked = WalkArchiveFile(Archive);
  // Whenever the archive exists, its header holds both files.
  EXPECT_EQ(Walked.FileCount, 2);
  EXPECT_EQ(EntryNames(Walked), Case.Entries);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BackupFailure,
    ::testing::Values(
        TFailureCase{"ArchiveCannotBeCreated", TFault::ArchiveFolderMissing, 4, false, {}},
        TFailureCase{"StreamTargetWithoutStream", TFault::NoOutputStream, 4, false, {}},
        TFailureCase{
            "FileCannotBeOpenedWhenStored", TFault::OpenFailsWhenStoring, 1, true, {"a.txt", "b.txt (cut short)"}},
        TFailureCase{"TemporaryFileCannotBeMade", TFault::TempFileFails, 7, true, {}},
        TFailureCase{"LaterFailureReplacesCode", TFault::TempFileAndArchiveFail, 4, false, {}},
        TFailureCase{"BufferedEndCannotBeWritten", TFault::FlushFails, 4, true, {"a.txt", "b.txt"}}),
    CaseName());

// Failures that leave Backup as exceptions still release the run.
struct TExceptionCase : TNamedCase {
  bool FailSizePass;  // else the first entry name cannot be written
};

class BackupException : public BackupTest, public ::testing::WithParamInterface<TExceptionCase> {};

TEST_P(BackupException, LeavesNoTemporaryFileAndBusyCleared) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
  // With the list on, a temporary file may exist when the exception leaves.
  Stovrane.SaveFileID = true;
  if (GetParam().FailSizePass) {
    // Without FailOpenFromCall the first open fails, during the size pass, before any temporary
    // file or archive is made.
    Faults.FailOpenOf = Lines[1];
  } else {
    Faults.FailWritesOf = ArchiveName();
    Faults.FailWritesAfter = 12;  // the header with an empty title
  }
  EXPECT_THROW(Run(Lines), EStovraneError);
  EXPECT_FALSE(Stovrane.Busy());
  // No temporary file remains in either case.
  for (const std::string& Temp : Faults.TempFiles) EXPECT_FALSE(fs::exists(Temp)) << Temp;
  EXPECT_EQ(Faults.TempFiles.empty(), GetParam().FailSizePass);
  EXPECT_EQ(fs::exists(ArchiveName()), !GetParam().FailSizePass);
  // Exceptions propagate rather than being reported through Host.
  EXPECT_TRUE(Host.Errors.empty());

  // With the faulty platform detached, a new run succeeds, so the failed one left the component
  // free for further calls.
  Stovrane.SetPlatform(nullptr);
  EXPECT_TRUE(Run(Lines));
}

INSTANTIATE_TEST_SUITE_P(Paths, BackupException,
                         ::testing::Values(TExceptionCase{"UnreadableFileInSizePass", true},
                                           TExceptionCase{"EntryNameCannotBeWritten", false}),
                         CaseName());

class UnusableMaxSize : public BackupTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(UnusableMaxSize, FailsBeforeAnythingIsCreated) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}});
  // Each of -1, 1 and 16488 is refused for a file target.
  Stovrane.MaxSize = GetParam();
  EXPECT_FALSE(Run(Lines));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
  EXPECT_EQ(Host.Errors, TNames{ErrorText(ecCannotWriteArchive)});
  EXPECT_FALSE(fs::exists(ArchiveName()));
  // Refused before even the start event.
  EXPECT_TRUE(Events.empty());
  EXPECT_FALSE(Stovrane.Busy());
}

INSTANTIATE_TEST_SUITE_P(Limits, UnusableMaxSize, ::testing::Values(-1, 1, 16488));

TEST_F(BackupTest, StreamTargetWrittenFromPositionAndLeftOpen) {
  const TNames Lines = CreateSources({{"a.txt", TextBytes(20000)}});
  ASSERT_TRUE(Run(Lines));
  const std::string FileArchive = ReadFile(ArchiveName());

  std::stringstream Out;
  // "prefix" leaves the stream at position 6, where the archive must begin.
  Out << "prefix";
  Stovrane.OutStream = &Out;
  // For a stream target this limit is not refused, though 1 fails a file target.
  Stovrane.MaxSize = 1;  // a single volume whatever the limit
  // A stray ":STREAM" file would land in Dir, where the last check would find it.
  TWorkingDir Cwd(Dir.Path());
  ASSERT_TRUE(Stovrane.Backup(Lines, ":STREAM"));
  EXPECT_TRUE(Out.good());
  // Written from position 6, exactly as many bytes as the file archive.
  EXPECT_EQ(Out.tellp(), static_cast<std::streamoff>(6 + FileArchive.size()));
  // Appending after the run shows the stream was left open and usable.
  Out << "!";
  EXPECT_EQ(Out.str(), "prefix" + FileArchive + "!");
  EXPECT_FALSE(fs::exists(Dir / ":STREAM"));
}

TEST_F(BackupTest, StreamNameInOtherCaseIsAFile) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}});
  std::stringstream Out;
  Stovrane.OutStream = &Out;
  TWorkingDir Cwd(Dir.Path());
  // Only ":STREAM" in that case selects the stream; ":stream" names a file in the working folder.
  ASSERT_TRUE(Stovrane.Backup(Lines, ":stream"));
  EXPECT_EQ(EntryNames(WalkArchiveFile(Dir / ":stream")), TNames{"a.txt"});
  // OutStream is left untouched.
  EXPECT_TRUE(Out.str().empty());
}

TEST_F(BackupTest, EarlierArchiveOfSameNameIsNotStoredIntoItself) {
  CreateSources({{"a.txt", "alpha"}});
  // An older out.bck inside the very folder being backed up.
  WriteFile(Src("out.bck"), "an earlier archive");
  TWorkingDir Cwd(Src(""));
  // The relative name resolves in the working folder, which is also the source folder; the old
  // archive is not stored.
  ASSERT_TRUE(Stovrane.Backup({"*.* /s"}, "out.bck"));
  EXPECT_EQ(EntryNames(WalkArchiveFile(Src("out.bck"))), TNames{"a.txt"});
}

TEST_F(BackupTest, CallWhileBusyIsRefused) {
  const TNames Lines = CreateSources({{"a.txt", "alpha"}});
  // Starts true so a refused call shows up as false.
  bool InnerResult = true;
  bool Tried = false;
  OnEvent = [&](const std::string&, int Percent, bool&) {
    // Only the first 0-percent event tries, so the inner call is made once.
    if (Percent != 0 || std::exchange(Tried, true)) return;
    EXPECT_TRUE(Stovrane.Busy());
    // A call while busy is refused with false and creates nothing.
    InnerResult = Stovrane.Backup(Lines, Dir / "inner.bck");
  };
  EXPECT_TRUE(Run(Lines));
  EXPECT_FALSE(InnerResult);
  EXPECT_FALSE(fs::exists(Dir / "inner.bck"));
  EXPECT_EQ(EntryNames(WalkArchiveFile(ArchiveName())), TNames{"a.txt"});
}

TEST_F(BackupTest, IncrementalStoresOnlyFilesWrittenSinceLastBackup) {
  // The mark needs extended attributes; without them the test cannot run.
  if (!SupportsArchiveMark(Dir.Path().string())) GTEST_SKIP() << "no extended attributes here";
  CreateSources({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
  // a.txt is made read-only to show that clearing the mark leaves read-only in place.
  fs::permissions(Src("a.txt"), fs::perms::owner_write, fs::perm_options::remove);
  Stovrane.SetBackupMode(bmIncremental);
  const TNames Lines = {Src("*.txt")};

  ASSERT_TRUE(Run(Lines));
  TNames First = EntryNames(WalkArchiveFile(ArchiveName()));
  std::sort(First.begin(), First.end());
  EXPECT_EQ(First, (TNames{"a.txt", "b.txt"}));
  EXPECT_EQ(Stovrane.Platform().FileGetAttr(Src("a.txt")) & (platform::faReadOnly | platform::faArchive),
            platform::faReadOnly);

  ASSERT_TRUE(Run(Lines));
  // Second run: no file changed, so nothing is stored and FileCount is 0.
  EXPECT_EQ(EntryNames(WalkArchiveFile(ArchiveName())), TNames{});
  EXPECT_EQ(Stovrane.FileCount(), 0);

  // Rewriting b.txt sets its mark again, so only b.txt is stored.
  WriteFile(Src("b.txt"), "bravo, written again");
  ASSERT_TRUE(Run(Lines));
  EXPECT_EQ(EntryNames(WalkArchiveFile(ArchiveName())), TNames{"b.txt"});
}

// The archive mark is cleared only for a file whose current contents the
// archive holds in full, and only once the archive is complete: after a
// cancel or a failure every file is stored again next time.
enum class TMarkRun {
  Completed,
  OpenFailsWhenStored,
  CancelMidFile,
  CancelAtLastChunk,
  ChangedWhileStored,
  BlockEndCannotBeWritten
};

struct TMarkCase : TNamedCase {
  TMarkRun Run;
  bool FirstMarked;   // a.txt keeps its mark
  bool SecondMarked;  // b.txt keeps its mark
};

class ArchiveMark : public BackupTest, public ::testing::WithParamInterface<TMarkCase> {};

TEST_P(ArchiveMark, ClearedOnlyForFilesStoredWhole) {
  if (!SupportsArchiveMark(Dir.Path().string())) GTEST_SKIP() << "no extended attributes here";
  // a.txt's 40000 bytes make chunks of 16384, 16384 and 7232, so BytesDone passes 16384 and
  // reaches 40000.
  const TNames Lines = CreateSources({{"a.txt", TextBytes(40000)}, {"b.txt", "bravo"}});
  Stovrane.SetArchiveFlag = true;
  switch (GetParam().Run) {
    case TMarkRun::OpenFailsWhenStored:
      // Storing a.txt fails after the size pass; b.txt keeps its mark too, since no mark is
      // cleared unless the archive completes.
      Faults.FailOpenOf = Lines[0];
      Faults.FailOpenFromCall = 2;
      break;
    case TMarkRun::CancelMidFile:
    case TMarkRun::CancelAtLastChunk:
      OnEvent = [&](const std::string& Filename, int, bool& Continue) {
        // BytesDone of 40000 means a.txt's last chunk is done.
        const bool LastChunk = Stovrane.BytesDone() == 40000;
        // CancelMidFile stops at an a.txt event before the last chunk, CancelAtLastChunk at the
        // one after it; neither completes the archive, so every mark stays.
        if (Filename == Lines[0] && LastChunk == (GetParam().Run == TMarkRun::CancelAtLastChunk)) Continue = false;
      };
      break;
    case TMarkRun::ChangedWhileStored:
      OnEvent = [&](const std::string& Filename, int, bool&) {
        // After the first chunk a.txt is rewritten to 50000 bytes, so the archive lacks its
        // current contents; it keeps its mark while b.txt's is cleared.
        if (Filename == Lines[0] && Stovrane.BytesDone() == 16384) WriteFile(Lines[0], TextBytes(50000));
      };
      break;
    case TMarkRun::BlockEndCannotBeWritten:
      Faults.FailWritesOf = ArchiveName();
      OnEvent = [&](const std::string& Filename, int, bool&) {
        // From a.txt's last chunk on, archive writes fail, so the block end and everything after
        // it are lost.
        if (Filename == Lines[0] && Stovrane.BytesDone() == 40000) Faults.FailWritesAfter = 0;
      };
      break;
    case TMarkRun::Completed: break;
  }
  Run(Lines);
  EXPECT_EQ(HasArchiveMark(Stovrane, Lines[0]), GetParam().FirstMarked);
  EXPECT_EQ(HasArchiveMark(Stovrane, Lines[1]), GetParam().SecondMarked);
}

INSTANTIATE_TEST_SUITE_P(Runs, ArchiveMark,
                         ::testing::Values(TMarkCase{"Completed", TMarkRun::Completed, false, false},
                                           TMarkCase{"OpenFailsWhenStored", TMarkRun::OpenFailsWhenStored, true, true},
                                           TMarkCase{"CancelMidFile", TMarkRun::CancelMidFile, true, true},
                                           TMarkCase{"CancelAtLastChunk", TMarkRun::CancelAtLastChunk, true, true},
                                           TMarkCase{"ChangedWhileStored", TMarkRun::ChangedWhileStored, true, false},
                                           TMarkCase{"BlockEndCannotBeWritten", TMarkRun::BlockEndCannotBeWritten, true,
                                                     true}),
                         CaseName());

}  // namespace
}  // namespace stovrane::test
