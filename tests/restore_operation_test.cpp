/*
 * Exercises TStovrane::Restore end to end. Archives are made by Backup or assembled byte by byte
 * with TArchiveBytes, restored into a test folder, and checked for file contents, DOS date-times,
 * counters, error codes and the messages collected in Host.Errors. RestoreTest routes the
 * component's platform calls through TFaultyPlatform, so that writes and flushes can be made to
 * fail, and records every OnProgress call; most tests end with ExpectReleased. Parameterised
 * suites cover target folders, restore modes, thrown failures, unreadable headers, unsafe stored
 * names and Windows names. The remaining tests cover event handlers, cancelling, damaged data,
 * stream mode and calls made while a restore runs.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "stovrane/paths.h"
#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using platform::TPlatform;

// Reads dates through the default platform, so the check does not pass through Faults.
std::int32_t DateOf(const std::string& File) { return TPlatform::Default().FileAge(File); }

// An ASSERT inside this void helper ends only the helper, so a failed SetDate is reported but the
// calling test runs on.
void SetDate(const std::string& File, std::int32_t DosDateTime) {
  auto Stream = TPlatform::Default().OpenWrite(File);
  ASSERT_TRUE(Stream->SetDate(DosDateTime)) << File;
  Stream->Close();
}

// Every file below Folder, by its path relative to Folder.
std::set<std::string> FilesBelow(const std::string& Folder) {
  std::set<std::string> Files;
  // A folder that was never created gives an empty set, so tests can assert that nothing was
  // written.
  if (!fs::exists(Folder)) return Files;
  // Only regular files count; folders created without files do not show up.
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    if (Entry.is_regular_file()) Files.insert(fs::relative(Entry.path(), Folder).string());
  return Files;
}

class RestoreTest : public ComponentTest {
 protected:
  RestoreTest() {
    // The component's platform calls go through Faults, which the write-failure test configures
    // and ExpectReleased inspects.
    Stovrane.SetPlatform(&Faults);
    // Records every progress call; this handler never cancels, so tests that cancel replace it.
    Stovrane.OnProgress = [this](TStovrane&, const std::string& Filename, TPercentage Percent, bool&) {
      Progress.push_back({Filename, Percent});
    };
  }

  struct TProgressCall {
    std::string Filename;
    int Percent;
  };

  TFaultyPlatform Faults;
  std::vector<TProgressCall> Progress;
  // Dir belongs to the base fixture, which is constructed before these members, so Archive and Out
  // can be derived from it.
  const std::string Archive = Dir / "x.bck";
  const std::string Out = Dir / "out";
  // FA is the date given to the entries built by hand below.
  const std::int32_t FA = DosDate(2010, 6, 15, 12, 0, 0);
};

// ---- Round trips through Backup ----

struct TRoundTripCase : TNamedCase {
  const char* Folder;  // below the test folder; nullptr restores to the stored paths
  bool FullPath;
};

class RestoreRoundTripTest : public RestoreTest, public ::testing::WithParamInterface<TRoundTripCase> {};

TEST_P(RestoreRoundTripTest, RestoresContentsAndDatesOfAFolderTree) {
  const TRoundTripCase& Case = GetParam();
  const std::string Source = Dir / "src";
  // The tree includes an empty file and files of several kilobytes, one of them random bytes.
  const std::vector<std::pair<std::string, std::string>> Files = {
      {"a.txt", TextBytes(1000)},
      {"sub/b.bin", RandomBytes(40000)},
      {"sub/deeper/c.txt", ""},
      {"sub/d.txt", TextBytes(16385)},
  };
  std::int32_t Date = DosDate(2001, 3, 4, 10, 20, 30);
  std::map<std::string, std::int32_t> Dates;
  for (const auto& [Name, Bytes] : Files) {
    WriteFile(PathIn(Source, Name), Bytes);
    SetDate(PathIn(Source, Name), Date);
    Dates[Name] = Date;
    Date += 1 << 16;  // one day later each
  }
  // SaveFileID also stores the file-ID list in the archive; the FilesBelow check further down
  // shows that Restore does not write it out as a file.
  Stovrane.SaveFileID = true;
  ASSERT_TRUE(Stovrane.Backup({Source + "/*.* /s"}, Archive));

  // With no folder, the files go back to the paths stored in the archive, which are the source
  // files themselves.
  std::string Target = Case.Folder == nullptr ? "" : Dir / Case.Folder;
  // The sources are first overwritten with other bytes and a later date, so matching contents and
  // dates afterwards can come only from the archive.
  if (Case.Folder == nullptr) {
    for (const auto& [Name, Bytes] : Files) {
      WriteFile(PathIn(Source, Name), "changed since the backup");
      SetDate(PathIn(Source, Name), DosDate(2020, 1, 1));
    }
  }
  // Where each file is expected, relative to the folder that receives it.
  const std::string Receiving = Case.Folder == nullptr ? Source : Out;
  // For stored paths, a file lands at its name below Source; with FullPath, the stored path
  // without its root goes below Out; otherwise only the file name goes below Out. The last case
  // works because the four files have different file names.
  auto Expected = [&](const std::string& Name) {
    if (Case.Folder == nullptr) return Native(Name);
    if (Case.FullPath) return PathIn(BelowRoot(Source), Name);
    return fs::path(Name).filename().string();
  };

  Stovrane.RestoreFullPath = Case.FullPath;
  EXPECT_TRUE(Stovrane.Restore(Archive, Target)) << Case.Name;
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  // Both counts are 4 although the archive also holds the file-ID list, so that entry counts in
  // neither.
  EXPECT_EQ(Stovrane.FilesProcessed(), 4);
  EXPECT_EQ(Stovrane.FileCount(), 4);
  std::set<std::string> ExpectedFiles;
  for (const auto& [Name, Bytes] : Files) {
    const std::string Restored = PathIn(Receiving, Expected(Name));
    ExpectedFiles.insert(Expected(Name));
    EXPECT_EQ(ReadFile(Restored), Bytes) << Restored;
    EXPECT_EQ(DateOf(Restored), Dates[Name]) << Restored;
  }
  EXPECT_EQ(FilesBelow(Receiving), ExpectedFiles) << "the file-ID list is never written to disk";
  EXPECT_TRUE(Host.Errors.empty());
  ExpectReleased(Faults, Stovrane);
}

// Each pair of cases, with and without a trailing separator on the folder, must give the same
// result.
INSTANTIATE_TEST_SUITE_P(Targets, RestoreRoundTripTest,
                         ::testing::Values(TRoundTripCase{"ToTheStoredPaths", nullptr, false},
                                           TRoundTripCase{"ToTheStoredPathsFullPathFlagWithoutEffect", nullptr, true},
                                           TRoundTripCase{"FileNamesBelowAFolder", "out", false},
                                           TRoundTripCase{"FileNamesBelowAFolderGivenWithItsSeparator", "out/", false},
                                           TRoundTripCase{"StoredFoldersBelowAFolder", "out", true},
                                           TRoundTripCase{"StoredFoldersBelowAFolderGivenWithItsSeparator", "out/",
                                                          true}),
                         CaseName());

// Folders opened for one file are kept for the next: each file must still
// land in its own folder when the files move to a sibling, to a name that
// begins like the last one, back up, and along paths deeper than the
// folders kept open.
TEST_F(RestoreTest, FilesMovingBetweenFoldersEachLandInTheirOwn) {
  // Forty levels of "d/" give paths deeper than the folders kept open.
  std::string Deep;
  for (int Level = 0; Level < 40; ++Level) Deep += "d/";
  std::string DeepSibling = Deep;
  // Each level takes two characters, so index 70 is the letter of level 36.
  DeepSibling[70] = 'e';  // the 36th folder differs
  // The order goes from a to its prefix sibling ab, down into a/b, back to a, then through the
  // deep paths with a branch at level 36 and back, then to a/b again and finally to the top.
  const std::vector<std::string> Names = {"a/x.txt",       "ab/y.txt", "a/b/z.txt",           "a/w.txt",
                                          Deep + "1.txt",  Deep + "2.txt", DeepSibling + "3.txt", Deep + "4.txt",
                                          "a/b/v.txt",     "top.txt"};
  TArchiveBytes Bytes;
  Bytes.Header("", 1, 1);
  std::set<std::string> Expected;
  for (const std::string& Name : Names) {
    // Each file holds its own name as content, so a file restored into the wrong folder is caught
    // by the content check below.
    Bytes.File(Native("/t/" + Name), FA, Name);
    Expected.insert(Native("t/" + Name));
  }
  Bytes.EndMarker().SaveTo(Archive);
  // With the full path, the "/t/" names land below Out/t.
  Stovrane.RestoreFullPath = true;
  EXPECT_TRUE(Stovrane.Restore(Archive, Out));
  EXPECT_EQ(FilesBelow(Out), Expected);
  for (const std::string& Name : Names) EXPECT_EQ(ReadFile(PathIn(Out, "t/" + Name)), Name);
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreTest, ArchiveWrittenToAStreamIsReadBackFromOne) {
  const std::string Source = Dir / "src";
  WriteFile(PathIn(Source, "a.txt"), TextBytes(20000));
  SetDate(PathIn(Source, "a.txt"), FA);
  std::ostringstream Written;
  // ":STREAM" makes Backup write to OutStream instead of to a file.
  Stovrane.OutStream = &Written;
  Stovrane.SaveFileID = true;
  Stovrane.BackupTitle = "Streamed";
  ASSERT_TRUE(Stovrane.Backup({PathIn(Source, "a.txt")}, ":STREAM"));

  std::istringstream In(Written.str());
  Stovrane.InStream = &In;
  std::vector<std::string> Lines;
  std::string Title;
  // GetArchiveInfo reads the title and the file-ID lines from InStream.
  Stovrane.GetArchiveInfo(":STREAM", &Lines, Title);
  EXPECT_EQ(Title, "Streamed");
  EXPECT_EQ(Lines, std::vector<std::string>{PathIn(Source, "a.txt") + "\t" + std::to_string(FA) + "=20000"});

  // Rewinds so that Restore starts at the header again after GetArchiveInfo has read from the
  // stream.
  In.seekg(0);
  EXPECT_TRUE(Stovrane.Restore(":STREAM", Out));
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), TextBytes(20000));
  EXPECT_EQ(DateOf(PathIn(Out, "a.txt")), FA);
  // Restore stops exactly at the end of what Backup wrote.
  EXPECT_EQ(In.tellg(), static_cast<std::streamoff>(Written.str().size()));
}

// ---- Restore modes ----

// Outcome per mode, in the order rmAll, rmNoOverwrite, rmNewer, rmExisting,
// rmExistingNewer: R restored, K target kept as it was, E code 1.
struct TModeCase : TNamedCase {  // named after the target's state
  // Outcomes is indexed by the mode's numeric value, so the modes from rmAll to rmExistingNewer
  // must be consecutive and start at 0, as the loop below also assumes.
  const char* Outcomes;
};

class RestoreModeTest : public RestoreTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(RestoreModeTest, DecidesByTheTargetsDate) {
  // The case's name doubles as the target's state and is matched by the string compares below; a
  // new state needs a branch there.
  const std::string State = GetParam().Name;
  const std::string Target = Dir / "t/a.txt";
  TArchiveBytes().Header("", 8, 1).File(Target, FA, "archived").EndMarker().SaveTo(Archive);

  for (int Mode = rmAll; Mode <= rmExistingNewer; ++Mode) {
    SCOPED_TRACE(State + ", mode " + std::to_string(Mode));
    // Each mode starts from a fresh folder, so one mode's restore cannot affect the next.
    fs::remove_all(Dir / "t");
    fs::create_directories(Dir / "t");
    std::int32_t TargetDate = 0;
    // A folder in the target's place has no date, so TargetDate stays 0 and no file is written;
    // "Missing" leaves the folder empty.
    if (State == "Folder") fs::create_directories(Target);
    if (State == "Older") TargetDate = DosDate(2009, 6, 15);
    if (State == "Equal") TargetDate = FA;
    if (State == "Newer") TargetDate = DosDate(2011, 6, 15);
    if (TargetDate != 0) {
      WriteFile(Target, "current");
      SetDate(Target, TargetDate);
    }
    Host.Errors.clear();
    Stovrane.RestoreMode = static_cast<TRestoreMode>(Mode);

    // For example, "Older" is "RKRRR": only rmNoOverwrite keeps the older target. "Folder" is
    // "EEEKK": the first three modes fail on the folder with code 1, while the two existing-file
    // modes leave it in place without an error.
    const char Outcome = GetParam().Outcomes[Mode];
    // Restore returns false exactly in the E outcome.
    EXPECT_EQ(Stovrane.Restore(Archive, ""), Outcome != 'E');
    if (Outcome == 'R') {
      EXPECT_EQ(ReadFile(Target), "archived");
      EXPECT_EQ(DateOf(Target), FA);
      EXPECT_EQ(Stovrane.FilesProcessed(), 1);
    } else {
      EXPECT_EQ(Stovrane.FilesProcessed(), 0);
      // A kept target stays a folder if it was one, and a missing target is not created.
      EXPECT_EQ(fs::is_directory(Target), State == "Folder");
      EXPECT_EQ(fs::exists(Target), State != "Missing");
      if (TargetDate != 0) {
        EXPECT_EQ(ReadFile(Target), "current");
        EXPECT_EQ(DateOf(Target), TargetDate);
      }
    }
    EXPECT_EQ(Stovrane.ErrorCode(), Outcome == 'E' ? 1 : 0);
    EXPECT_EQ(Host.Errors, Outcome == 'E' ? std::vector<std::string>{"Cannot read file"} : std::vector<std::string>{});
    ExpectReleased(Faults, Stovrane);
  }
}

INSTANTIATE_TEST_SUITE_P(TargetStates, RestoreModeTest,
                         ::testing::Values(TModeCase{"Missing", "RRRKK"}, TModeCase{"Older", "RKRRR"},
                                           TModeCase{"Equal", "RKKRK"}, TModeCase{"Newer", "RKKRK"},
                                           TModeCase{"Folder", "EEEKK"}),
                         CaseName());

// Date-times compare as signed numbers: from 2044 on the top bit is set.
TEST_F(RestoreTest, DateFrom2044ComparesAsOlder) {
  // Under rmNewer, the first case has a 2044 date in the archive, which is negative as int32 and
  // so below the 2020 date on disk: the target is kept. The second case is the reverse, and the
  // file is restored.
  struct {
    std::int32_t Stored, Current;
    bool Restored;
  } const Cases[] = {
      {DosDate(2044, 1, 1), DosDate(2020, 1, 1), false},
      {DosDate(2020, 1, 1), DosDate(2044, 1, 1), true},
  };
  const std::string Target = Dir / "a.txt";
  Stovrane.RestoreMode = rmNewer;
  for (const auto& Case : Cases) {
    // Guards the premise: one of the two dates must be negative as int32.
    ASSERT_LT(std::min(Case.Stored, Case.Current), 0) << "a 2044 date has its top bit set";
    TArchiveBytes().Header("", 8, 1).File(Target, Case.Stored, "archived").EndMarker().SaveTo(Archive);
    WriteFile(Target, "current");
    SetDate(Target, Case.Current);
    EXPECT_TRUE(Stovrane.Restore(Archive, ""));
    EXPECT_EQ(ReadFile(Target), Case.Restored ? "archived" : "current");
  }
}

// ---- Events ----

TEST_F(RestoreTest, OnRestoreFileCanForceARefusedFile) {
  const std::string Target = Dir / "a.txt";
  TArchiveBytes().Header("", 8, 1).File(Target, FA, "archived").EndMarker().SaveTo(Archive);
  WriteFile(Target, "current");
  Stovrane.RestoreMode = rmNoOverwrite;
  // Under rmNoOverwrite an existing target arrives with DoRestore false; the handler overrides the
  // mode's decision.
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Filename, std::int32_t Date, bool& DoRestore) {
    EXPECT_EQ(Filename, Target);
    EXPECT_EQ(Date, FA);
    EXPECT_FALSE(DoRestore) << "the mode's decision is offered";
    DoRestore = true;
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Target), "archived");
  EXPECT_EQ(Stovrane.FilesProcessed(), 1);
}

TEST_F(RestoreTest, OnRestoreFileCanVetoAFileAndIsNotAskedAboutTheFileIdList) {
  // "FILE:LIST" is the file-ID list entry; the handler is offered only the two real files.
  TArchiveBytes()
      .Header("", 16, 2)
      .File("FILE:LIST", FA, "listed\r\n")
      .File(PathIn(Out, "a.txt"), FA, "first")
      .File(PathIn(Out, "b.txt"), FA, "second")
      .EndMarker()
      .SaveTo(Archive);
  std::vector<std::string> Offered;
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Filename, std::int32_t, bool& DoRestore) {
    Offered.push_back(Filename);
    // Vetoes a.txt only, so just b.txt is written and counted.
    DoRestore = Filename != PathIn(Out, "a.txt");
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(Offered, (std::vector<std::string>{PathIn(Out, "a.txt"), PathIn(Out, "b.txt")}));
  EXPECT_EQ(FilesBelow(Out), std::set<std::string>{"b.txt"});
  EXPECT_EQ(Stovrane.FilesProcessed(), 1);
}

TEST_F(RestoreTest, OnRestoreFileCanRenameATarget) {
  const std::string Renamed = Dir / "renamed/deep/x.txt";
  TArchiveBytes().Header("", 8, 1).File(PathIn(Out, "a.txt"), FA, "archived").EndMarker().SaveTo(Archive);
  // The handler changes the target name: the folders along the new name are created, and Out, the
  // stored folder, never is.
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Filename, std::int32_t, bool&) { Filename = Renamed; };
  std::string Handed;
  Stovrane.OnFileRestored = [&](TStovrane&, std::string& Filename, std::unique_ptr<platform::TFileStream>&) {
    Handed = Filename;
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Renamed), "archived");
  EXPECT_EQ(DateOf(Renamed), FA);
  // OnFileRestored and CurrentFile both see the name chosen by the handler.
  EXPECT_EQ(Handed, Renamed);
  EXPECT_EQ(Stovrane.CurrentFile(), Renamed);
  EXPECT_FALSE(fs::exists(Out));
}

TEST_F(RestoreTest, OnFileRestoredCanSwapTheStream) {
  const std::string Target = Dir / "a.txt";
  const std::string Other = Dir / "other.txt";
  WriteFile(Other, "other");
  TArchiveBytes().Header("", 8, 1).File(Target, FA, "archived").EndMarker().SaveTo(Archive);
  std::unique_ptr<platform::TFileStream> TakenOut;
  // The handler takes ownership of the target stream and puts another in its place; the date then
  // goes to the replacement, and the taken-out stream is the handler's to close.
  Stovrane.OnFileRestored = [&](TStovrane&, std::string&, std::unique_ptr<platform::TFileStream>& Stream) {
    TakenOut = std::move(Stream);
    Stream = TPlatform::Default().OpenWrite(Other);
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(DateOf(Other), FA) << "the date goes to the file behind the stream left in place";
  ASSERT_NE(TakenOut, nullptr) << "the stream taken out is the handler's";
  TakenOut->Close();
  EXPECT_EQ(ReadFile(Target), "archived");
  // The data reached Target before the swap, but its date was never set.
  EXPECT_NE(DateOf(Target), FA);
}

// ---- Cancel and failures ----

// A cancel mid-file leaves the previous file as it was, so that a rerun
// with rmNewer still finds it older and restores it whole.
TEST_F(RestoreTest, CancelMidFileLeavesThePreviousFileForARerun) {
  const std::string Target = Dir / "a.txt";
  const std::string Data = TextBytes(40000);
  const std::int32_t OldDate = DosDate(2009, 1, 1);
  TArchiveBytes().Header("", 40001, 2).File(Target, FA, Data).File(Dir / "b.txt", FA, "b").EndMarker().SaveTo(Archive);
  WriteFile(Target, "previous");
  SetDate(Target, OldDate);
  // Cancels at the first progress call that names a file, so the first file is cut off partway
  // through.
  Stovrane.OnProgress = [this](TStovrane&, const std::string& Filename, TPercentage Percent, bool& Continue) {
    Progress.push_back({Filename, Percent});
    if (!Filename.empty()) Continue = false;
  };
  // A cancel returns false but is not an error: code 0 and no message.
  EXPECT_FALSE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Target), "previous");
  EXPECT_EQ(DateOf(Target), OldDate);
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Host.Errors.empty());
  // Only the old a.txt and the archive remain: the partial data never replaced the target, and
  // b.txt was not reached.
  EXPECT_EQ(FilesBelow(Dir.Path().string()), (std::set<std::string>{"a.txt", "x.bck"})) << "no temporary file stays";
  ASSERT_FALSE(Progress.empty());
  // Even after a cancel, the last progress call has an empty name and 100 percent.
  EXPECT_EQ(Progress.back().Filename, "");
  EXPECT_EQ(Progress.back().Percent, 100);
  ExpectReleased(Faults, Stovrane);

  // The rerun, without a handler and with rmNewer, finds the 2009 date older than FA and restores
  // a.txt whole, then b.txt.
  Stovrane.OnProgress = nullptr;
  Stovrane.RestoreMode = rmNewer;
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Target), Data);
  EXPECT_EQ(DateOf(Target), FA);
  EXPECT_EQ(ReadFile(Dir / "b.txt"), "b");
}

TEST_F(RestoreTest, ArchiveWithOnlyItsEndMarkerSucceeds) {
  // A header counting no files, followed by the end marker, yields exactly one progress call, the
  // final one.
  TArchiveBytes().Header("T", 0, 0).EndMarker().SaveTo(Archive);
  EXPECT_TRUE(Stovrane.Restore(Archive, Out));
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  ASSERT_EQ(Progress.size(), 1u);
  EXPECT_EQ(Progress[0].Filename, "");
  EXPECT_EQ(Progress[0].Percent, 100);
}

// The end marker ends a file archive: bytes behind it are damage (code 5),
// while fewer entries than the header counts are not.
TEST_F(RestoreTest, BytesAfterTheEndMarkerAreADamagedArchive) {
  // A tail made of further entries stands for a name length damaged to zero, which reads as an end
  // marker with the rest of the archive behind it.
  const struct {
    const char* What;
    std::string Tail;  // behind the end marker after a.txt
    bool Damaged;
  } Cases[] = {
      {"fewer entries than counted", "", false},
      {"a name length damaged into an end marker",
       TArchiveBytes().File(Dir / "b.txt", FA, "b").File(Dir / "c.txt", FA, "c").EndMarker().Bytes(), true},
      {"a tail added later", "tail", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fs::remove(Dir / "a.txt");
    Host.Errors.clear();
    (TArchiveBytes().Header("", 3, 3).File(Dir / "a.txt", FA, "a").EndMarker().Raw(Case.Tail)).SaveTo(Archive);
    EXPECT_EQ(Stovrane.Restore(Archive, ""), !Case.Damaged);
    // Damage behind the end marker is code 5 with "Invalid archive type"; a short file count is
    // not an error.
    EXPECT_EQ(Stovrane.ErrorCode(), Case.Damaged ? 5 : 0);
    EXPECT_EQ(Host.Errors,
              Case.Damaged ? std::vector<std::string>{"Invalid archive type"} : std::vector<std::string>{});
    // a.txt is written before the damage is found, and nothing behind the end marker is restored.
    EXPECT_EQ(ReadFile(Dir / "a.txt"), "a") << "the file before the end marker is whole";
    EXPECT_FALSE(fs::exists(Dir / "b.txt"));
    ExpectReleased(Faults, Stovrane);
  }
}

TEST_F(RestoreTest, MissingArchiveReturnsFalseQuietly) {
  // A missing archive returns false with code 0, no progress call and no message.
  EXPECT_FALSE(Stovrane.Restore(Dir / "missing.bck", Out));
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Progress.empty());
  EXPECT_TRUE(Host.Errors.empty());
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreTest, NegativeNameLengthIsPassedOver) {
  // The -7 takes only its own four bytes: the entry right after it is read and restored.
  TArchiveBytes().Header("", 1, 1).Int32(-7).File(Dir / "a.txt", FA, "a").EndMarker().SaveTo(Archive);
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(ReadFile(Dir / "a.txt"), "a");
}

TEST_F(RestoreTest, BadBlockSignatureInARestoredFileIsCode1) {
  const std::string Target = Dir / "a.txt";
  // The block of a.txt starts with a wrong fourth signature byte.
  TArchiveBytes()
      .Header("", 2, 2)
      .Entry(Target, FA)
      .Raw(std::string("EC2x", 4))
      .EndOfBlock()
      .File(Dir / "b.txt", FA, "b")
      .EndMarker()
      .SaveTo(Archive);
  // In a file being restored, a bad signature is code 1 with "Cannot read file" and ends the
  // restore, so b.txt is never reached; in a skipped file the same bytes throw instead, as a case
  // below shows.
  EXPECT_FALSE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(Stovrane.ErrorCode(), 1);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot read file"});
  EXPECT_FALSE(fs::exists(Target)) << "no partial file takes the target's name";
  // No temporary or partial file is left beside the archive.
  EXPECT_EQ(FilesBelow(Dir.Path().string()), std::set<std::string>{"x.bck"});
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  EXPECT_FALSE(fs::exists(Dir / "b.txt"));
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreTest, ChunkThatDoesNotExpandIsCode6AndThePreviousFileStays) {
  const std::string Target = Dir / "a.txt";
  // The header counts 12 bytes, the length of the uncompressed text.
  std::string Damaged = Compress("hello, world");
  Damaged.back() ^= 0x55;  // the Adler-32 no longer matches
  TArchiveBytes()
      .Header("", 12, 1)
      .Entry(Target, FA)
      .Signature()
      .Int32(static_cast<std::int32_t>(Damaged.size()))
      .Raw(Damaged)
      .EndOfBlock()
      .EndMarker()
      .SaveTo(Archive);
  WriteFile(Target, "previous");
  EXPECT_FALSE(Stovrane.Restore(Archive, ""));
  // A chunk that fails to expand is code 6, and the target keeps its earlier contents.
  EXPECT_EQ(Stovrane.ErrorCode(), 6);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Compression error"});
  EXPECT_EQ(ReadFile(Target), "previous");
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreTest, SkippedFileIsPassedOverWithoutExpanding) {
  std::string Damaged = Compress("hello, world");
  Damaged.back() ^= 0x55;
  // The header counts 13 bytes, 12 for the skipped file and 1 for a.txt, yet BytesDone ends at 1.
  // The skipped chunk is passed over by its length without being expanded, so its damage goes
  // unnoticed.
  TArchiveBytes()
      .Header("", 13, 2)
      .Entry(Dir / "skipped.txt", FA)
      .Signature()
      .Int32(static_cast<std::int32_t>(Damaged.size()))
      .Raw(Damaged)
      .EndOfBlock()
      .File(Dir / "a.txt", FA, "a")
      .EndMarker()
      .SaveTo(Archive);
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Filename, std::int32_t, bool& DoRestore) {
    DoRestore = Filename != Dir / "skipped.txt";
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_EQ(Stovrane.BytesDone(), 1) << "only the restored file's byte";
  EXPECT_EQ(ReadFile(Dir / "a.txt"), "a");
}

// A target that cannot take all its data loses them: code 1.
TEST_F(RestoreTest, FailedWriteToATargetIsCode1) {
  struct {
    const char* Description;
    std::int64_t WriteLimit;
    bool FailFlush;
  } const Cases[] = {{"the disk fills while writing", 100, false},
                     {"buffered data cannot be written", INT64_MAX, true}};
  const std::string Target = Dir / "a.txt";
  TArchiveBytes().Header("", 40000, 1).File(Target, FA, TextBytes(40000)).EndMarker().SaveTo(Archive);
  // Only writes to the target fail; the archive is read normally.
  Faults.FailWritesOf = Target;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Description);
    Faults.FailWritesAfter = Case.WriteLimit;
    Faults.FailFlush = Case.FailFlush;
    // Errors are cleared for each case, since each restore reports its own message.
    Host.Errors.clear();
    EXPECT_FALSE(Stovrane.Restore(Archive, ""));
    EXPECT_EQ(Stovrane.ErrorCode(), 1);
    EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot read file"});
    ExpectReleased(Faults, Stovrane);
  }
}

// Failures that leave Restore as exceptions release the archive, the
// target and Busy first.
struct TThrowCase : TNamedCase {
  // Build appends to a header counting one file; Arrange sets handlers or the mode before Restore;
  // Message is matched as a substring of the exception's message.
  std::function<void(TArchiveBytes& Bytes, const std::string& Dir)> Build;
  std::function<void(TStovrane& Stovrane, const std::string& Dir)> Arrange;
  const char* Message;  // part of the exception's message
};

class RestoreThrowTest : public RestoreTest, public ::testing::WithParamInterface<TThrowCase> {};

TEST_P(RestoreThrowTest, ReleasesEverythingBeforeTheExceptionLeaves) {
  const TThrowCase& Case = GetParam();
  const std::string Folder = Dir.Path().string();
  TArchiveBytes Bytes;
  Bytes.Header("", 1, 1);
  Case.Build(Bytes, Folder);
  Bytes.SaveTo(Archive);
  if (Case.Arrange) Case.Arrange(Stovrane, Folder);
  // Several read failures name the archive in their message, which is why those cases expect
  // "x.bck".
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(Archive, ""); });
  EXPECT_TRUE(Contains(Message, Case.Message)) << Message;
  ExpectReleased(Faults, Stovrane);
}

void NoHandler(TStovrane&, const std::string&) {}
// With rmExisting and no existing target, every file is skipped, so the damaged block is read by
// the skipping path.
void SkipEverything(TStovrane& Stovrane, const std::string&) { Stovrane.RestoreMode = rmExisting; }

INSTANTIATE_TEST_SUITE_P(
    Failures, RestoreThrowTest,
    ::testing::Values(
        TThrowCase{"ArchiveOfACancelledBackupNoEndMarker",
                   [](TArchiveBytes& B, const std::string& D) { B.File(PathIn(D, "a.txt"), 0, "a"); }, NoHandler,
                   "x.bck"},
        TThrowCase{"ArchiveEndsInsideAName", [](TArchiveBytes& B, const std::string&) { B.Int32(20).Raw("abc"); },
                   NoHandler, "x.bck"},
        TThrowCase{"NameLengthBeyondTheArchive",
                   [](TArchiveBytes& B, const std::string&) { B.Int32(0x7FFFFFFF).Raw("abc"); }, NoHandler, "x.bck"},
        TThrowCase{"NameLongerThan32KiB",
                   [](TArchiveBytes& B, const std::string&) { B.Int32(32769).Raw(std::string(32769, 'n')); }, NoHandler,
                   "longer than 32768"},
        TThrowCase{"BadBlockSignatureInASkippedFile",
                   [](TArchiveBytes& B, const std::string& D) {
                     // The same bytes in a restored file give code 1, but in a skipped file a bad
                     // signature throws.
                     B.Entry(PathIn(D, "a.txt"), 0).Raw(std::string("EC2x", 4)).EndOfBlock().EndMarker();
                   },
                   SkipEverything, "Invalid archive type"},
        TThrowCase{"SkippedBlockCutShort",
                   [](TArchiveBytes& B, const std::string& D) {
                     // The chunk claims 100 bytes, but only 10 follow before the archive ends.
                     B.Entry(PathIn(D, "a.txt"), 0).Signature().Int32(100).Raw("0123456789");
                   },
                   SkipEverything, "x.bck"},
        TThrowCase{"OnRestoreFileThrows",
                   [](TArchiveBytes& B, const std::string& D) { B.File(PathIn(D, "a.txt"), 0, "a").EndMarker(); },
                   [](TStovrane& S, const std::string&) {
                     S.OnRestoreFile = [](TStovrane&, std::string&, std::int32_t, bool&) {
                       // An exception from a handler leaves Restore with the handler's own
                       // message.
                       throw EStovraneError("handler failed");
                     };
                   },
                   "handler failed"},
        TThrowCase{"OnFileRestoredThrows",
                   [](TArchiveBytes& B, const std::string& D) { B.File(PathIn(D, "a.txt"), 0, "a").EndMarker(); },
                   [](TStovrane& S, const std::string&) {
                     S.OnFileRestored = [](TStovrane&, std::string&, std::unique_ptr<platform::TFileStream>&) {
                       throw EStovraneError("handler failed");
                     };
                   },
                   "handler failed"},
        TThrowCase{"FinalOnProgressThrows", [](TArchiveBytes& B, const std::string&) { B.EndMarker(); },
                   [](TStovrane& S, const std::string&) {
                     // The final progress call comes after the end marker, so even a throw there
                     // must release everything.
                     S.OnProgress = [](TStovrane&, const std::string&, TPercentage, bool&) {
                       throw EStovraneError("handler failed");
                     };
                   },
                   "handler failed"},
        TThrowCase{"TargetRenamedToANameWithoutAFolder",
                   [](TArchiveBytes& B, const std::string& D) { B.File(PathIn(D, "a.txt"), 0, "a").EndMarker(); },
                   [](TStovrane& S, const std::string&) {
                     S.OnRestoreFile = [](TStovrane&, std::string& Filename, std::int32_t, bool&) {
                       // A name without a folder part gives an empty folder, which Restore refuses
                       // with an exception mentioning "empty name".
                       Filename = "bare.txt";
                     };
                   },
                   "empty name"}),
    CaseName());

struct THeaderCase : TNamedCase {
  std::string Bytes;
};

class RestoreHeaderTest : public RestoreTest, public ::testing::WithParamInterface<THeaderCase> {};

TEST_P(RestoreHeaderTest, UnreadableHeaderThrowsCannotReadArchive) {
  // Every case breaks the header, so Restore throws "Cannot read archive" before any progress call
  // and leaves the error code at 0.
  WriteFile(Archive, GetParam().Bytes);
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(Archive, Out); });
  EXPECT_TRUE(Contains(Message, "Cannot read archive")) << Message;
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Progress.empty());
  EXPECT_TRUE(Host.Errors.empty());
  ExpectReleased(Faults, Stovrane);
}

// "CountsMissing" holds the title and only one count, one short of the header's two counts;
// "TitleBeyondTheEnd" claims a title far longer than the file.
INSTANTIATE_TEST_SUITE_P(
    Headers, RestoreHeaderTest,
    ::testing::Values(THeaderCase{"EmptyFile", ""}, THeaderCase{"TwoBytes", "ab"},
                      THeaderCase{"NegativeTitleLength", TArchiveBytes().Int32(-1).Raw(std::string(12, '\0')).Bytes()},
                      THeaderCase{"TitleBeyondTheEnd", TArchiveBytes().Int32(0x7FFFFFF0).Raw("title").Bytes()},
                      THeaderCase{"CountsMissing", TArchiveBytes().Text("T").Int32(5).Bytes()}),
    CaseName());

// ---- Unsafe stored names ----

// A stored name whose place means something only on the other kind of system.
const char* const OtherSystemsName = platform::PathDelim == '/' ? "c:\\data\\a.txt" : "/data/a.txt";

struct TUnsafeCase : TNamedCase {
  const char* StoredName;  // "<dir>" stands for the test folder
  bool ToFolder;           // below the restore folder, or to the stored place
  bool FullPath;
};

class RestoreUnsafeNameTest : public RestoreTest, public ::testing::WithParamInterface<TUnsafeCase> {};

TEST_P(RestoreUnsafeNameTest, IsRefusedWithCode1AndCreatesNothing) {
  std::string Stored = GetParam().StoredName;
  // A "<dir>" prefix is replaced by the test folder's path.
  if (Stored.rfind("<dir>", 0) == 0) Stored = Dir.Path().string() + Stored.substr(5);
  TArchiveBytes().Header("", 1, 1).File(Stored, FA, "x").EndMarker().SaveTo(Archive);
  Stovrane.RestoreFullPath = GetParam().FullPath;
  // The restore goes into Out/deep, so a name that climbs two levels would land in the test
  // folder, where FilesBelow would see it.
  EXPECT_FALSE(Stovrane.Restore(Archive, GetParam().ToFolder ? PathIn(Out, "deep") : ""));
  EXPECT_EQ(Stovrane.ErrorCode(), 1);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot read file"});
  // Only the archive remains among the files, so the refused name wrote nothing below the test
  // folder.
  EXPECT_EQ(FilesBelow(Dir.Path().string()), std::set<std::string>{"x.bck"});
  ExpectReleased(Faults, Stovrane);
}

// Parent folders are refused with or without the full path, and whether or not they would stay
// inside the test folder. OtherSystemsName is a Windows name on POSIX and a POSIX name on Windows,
// so its stored place cannot be used.
INSTANTIATE_TEST_SUITE_P(
    Names, RestoreUnsafeNameTest,
    ::testing::Values(TUnsafeCase{"RootParentBelowFolder", "/../../escaped.txt", true, true},
                      TUnsafeCase{"ClimbingOutWithFullPath", "/x/../../../escaped.txt", true, true},
                      TUnsafeCase{"ClimbingOutWithFileName", "/x/../../../escaped.txt", true, false},
                      TUnsafeCase{"WindowsDriveParent", "c:\\..\\..\\escaped.txt", true, true},
                      TUnsafeCase{"WindowsMixedSeparators", "c:\\data/../../../escaped.txt", true, true},
                      TUnsafeCase{"WindowsRelativeParent", "..\\..\\escaped.txt", true, true},
                      TUnsafeCase{"ParentFolderToStoredPlace", "<dir>/out/../escaped.txt", false, false},
                      TUnsafeCase{"OtherSystemsNameToStoredPlace", OtherSystemsName, false, false}),
    CaseName());

TEST_F(RestoreTest, NameGivenByOnRestoreFileIsTheCallersChoice) {
  const std::string Chosen = Dir / "chosen.txt";
  // The stored name is unsafe, yet a name set in OnRestoreFile is used as given.
  TArchiveBytes().Header("", 1, 1).File("/../../escaped.txt", FA, "x").EndMarker().SaveTo(Archive);
  Stovrane.RestoreFullPath = true;
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Filename, std::int32_t, bool&) { Filename = Chosen; };
  EXPECT_TRUE(Stovrane.Restore(Archive, Out));
  EXPECT_EQ(ReadFile(Chosen), "x");
}

struct TWindowsCase : TNamedCase {
  bool FullPath;
  const char* Expected;
};

class RestoreWindowsNameTest : public RestoreTest, public ::testing::WithParamInterface<TWindowsCase> {};

// Below a folder, a Windows name keeps only its file name, or with the full path its folders
// without the drive.
TEST_P(RestoreWindowsNameTest, BackslashesSeparateFoldersBelowARestoreFolder) {
  TArchiveBytes().Header("", 1, 1).File("c:\\data\\a.txt", FA, "x").EndMarker().SaveTo(Archive);
  Stovrane.RestoreFullPath = GetParam().FullPath;
  EXPECT_TRUE(Stovrane.Restore(Archive, Out));
  EXPECT_EQ(FilesBelow(Out), std::set<std::string>{Native(GetParam().Expected)});
  EXPECT_EQ(DateOf(PathIn(Out, GetParam().Expected)), FA);
}

INSTANTIATE_TEST_SUITE_P(Names, RestoreWindowsNameTest,
                         ::testing::Values(TWindowsCase{"FileName", false, "a.txt"},
                                           TWindowsCase{"FullPath", true, "data/a.txt"}),
                         CaseName());

// ---- Stream mode and re-entry ----

TEST_F(RestoreTest, StreamModeReadsFromTheCallersPositionAndStopsBehindTheEndMarker) {
  const std::string Bytes = TArchiveBytes().Header("T", 1, 1).File("/a.txt", FA, "a").EndMarker().Bytes();
  // "JUNK" is skipped before Restore, so stream mode must start at the caller's position, and
  // "TAIL" must still be there afterwards.
  std::istringstream In("JUNK" + Bytes + "TAIL");
  In.ignore(4);
  Stovrane.InStream = &In;
  EXPECT_TRUE(Stovrane.Restore(":STREAM", Out));
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), "a");
  std::string Rest;
  In >> Rest;
  EXPECT_EQ(Rest, "TAIL");

  // Only the exact spelling ":STREAM" selects the stream; ":stream" is looked up as a file that
  // does not exist, and the restore fails quietly.
  EXPECT_FALSE(Stovrane.Restore(":stream", Out)) << "another spelling is a file name";
  Stovrane.InStream = nullptr;
  // With no InStream set, stream mode throws "Cannot read archive".
  EXPECT_TRUE(Contains(ErrorMessageOf([&] { Stovrane.Restore(":STREAM", Out); }), "Cannot read archive"));
  ExpectReleased(Faults, Stovrane);
}

// A pipe cannot tell how much follows: a huge name length is refused
// before any of the name is read.
TEST_F(RestoreTest, HugeNameLengthInAStreamIsRefusedBeforeReadingTheName) {
  const std::string Header = TArchiveBytes().Header("T", 1, 1).Bytes();
  // A megabyte of zeros follows the length, more than enough bytes to read a long name.
  std::istringstream In(Header + TArchiveBytes().Int32(0x7FFFFFFF).Bytes() + std::string(1 << 20, '\0'));
  Stovrane.InStream = &In;
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(":STREAM", Out); });
  EXPECT_TRUE(Contains(Message, "longer than 32768")) << Message;
  // Only the four length bytes were read past the header.
  EXPECT_EQ(In.tellg(), static_cast<std::streamoff>(Header.size() + 4));
  ExpectReleased(Faults, Stovrane);
}

TEST_F(RestoreTest, OperationsStartedWhileBusyAreRefused) {
  TArchiveBytes().Header("T", 20000, 1).File(Dir / "a.txt", FA, TextBytes(20000)).EndMarker().SaveTo(Archive);
  bool Tried = false;
  // At the first progress call for a file, a nested Restore and GetArchiveInfo are tried on the
  // same component.
  Stovrane.OnProgress = [&](TStovrane& Sender, const std::string& Filename, TPercentage, bool&) {
    if (Filename.empty() || Tried) return;
    Tried = true;
    // The nested Restore is refused with false, and GetArchiveInfo sets the title to empty.
    EXPECT_FALSE(Sender.Restore(Archive, Out));
    std::string Title = "unchanged";
    Sender.GetArchiveInfo(Archive, nullptr, Title);
    EXPECT_EQ(Title, "");
    EXPECT_EQ(Sender.TotalSize(), 20000) << "the running restore keeps its state";
  };
  EXPECT_TRUE(Stovrane.Restore(Archive, ""));
  EXPECT_TRUE(Tried);
  EXPECT_EQ(ReadFile(Dir / "a.txt"), TextBytes(20000));
  // The refused Restore did not create its folder.
  EXPECT_FALSE(fs::exists(Out));
}

}  // namespace
}  // namespace stovrane::test
