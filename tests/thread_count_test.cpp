// The same backup, restore and archive test run with one thread and with
// four: the archives must match byte for byte and the events entry by
// entry, whatever stops or breaks the run on the way.
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "stovrane/paths.h"
#include "support/block_layout.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// Every file below Folder and its bytes, by its path relative to Folder.
std::map<std::string, std::string> FilesBelow(const std::string& Folder) {
  std::map<std::string, std::string> Files;
  if (!fs::exists(Folder)) return Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    if (Entry.is_regular_file()) Files[fs::relative(Entry.path(), Folder).string()] = ReadFile(Entry.path().string());
  return Files;
}

// How the archive is spoiled before it is read back.
enum class TDamage : std::uint8_t {
  None,
  SecondRecordBytes,   // a compressed record of the damaged file no longer expands
  SecondRecordLength,  // its length claims more than a chunk
  NameLength,          // the length of the damaged file's name claims more than the archive holds
  Truncated            // the archive ends inside the damaged file's second record
};

// What happens to small.txt, stored after big.txt and noise.bin, while the
// backup runs: each file is opened and read before its turn with threads.
enum class TSmallFile : std::uint8_t {
  Stays,
  VanishesDuringBigFile,  // removed at big.txt's first progress event
  CannotBeOpenedToStore   // measured, then its open fails
};

struct TThreadCase : TNamedCase {
  TCodec Codec = cdZlib;
  std::int32_t MaxSize = 0;
  int CancelAt = 0;             // the progress event, counted from 1, that cancels each run; 0 for none
  std::int64_t ReadFailsAt = -1;  // big.txt cannot be read beyond this many bytes; -1 for never
  std::int64_t RestoredWriteFailsAt = -1;  // nor its restored copy written beyond this many
  TDamage Damage = TDamage::None;
  const char* DamagedFile = "big.txt";
  int SmallFiles = 0;         // small files stored after the five others
  const char* Refused = "";   // OnRestoreFile declines the file of this name
  const char* Unchosen = "";  // with a name, restore seeks the files the catalogue gives, all but this one
  TSmallFile Small = TSmallFile::Stays;
};

// The name of small file Index.
std::string SmallFileName(int Index) { return "s" + std::to_string(Index) + ".txt"; }

// Where a file's entry name ends in the archive.
std::size_t NameEnd(const std::string& Archive, const std::string& File) {
  const std::size_t Found = Archive.find(platform::PathDelim + File);
  return Found == std::string::npos ? Found : Found + 1 + File.size();
}

class ThreadCountTest : public ComponentTest, public ::testing::WithParamInterface<TThreadCase> {
 protected:
  ThreadCountTest() {
    Stovrane.SetPlatform(&Faults);
    Host.OnPump = [this] { Log.push_back("pump"); };
    Stovrane.OnProgress = [this](TStovrane&, const std::string& File, TPercentage Percent, bool& Continue) {
      Log.push_back("progress " + File + " " + std::to_string(Percent));
      if (++Progress == GetParam().CancelAt) Continue = false;
      if (GetParam().Small == TSmallFile::VanishesDuringBigFile && File == Dir / "src/big.txt")
        fs::remove(Dir / "src/small.txt");
    };
    Stovrane.OnNeedDisk = [this](TStovrane&, std::uint16_t Disk, bool&) { Log.push_back("disk " + std::to_string(Disk)); };
    Stovrane.OnError = [this](TStovrane&, int Code, const std::string&) {
      Log.push_back("error " + std::to_string(Code) + " " + Stovrane.ErrorMessage());
    };
    Stovrane.OnSourceProblem = [this](TStovrane&, const std::string& Name, TSourceProblem Problem,
                                      const std::string& Reason) {
      Log.push_back("source " + Name + " " + std::to_string(Problem) + " " + Reason);
    };
    Stovrane.OnRestoreFile = [this](TStovrane&, std::string& Name, std::int32_t Date, bool& DoRestore) {
      Log.push_back("restore? " + Name + " " + std::to_string(Date) + " " + std::to_string(DoRestore));
      if (*GetParam().Refused && fs::path(Name).filename() == GetParam().Refused) DoRestore = false;
    };
    if (*GetParam().Unchosen)
      Stovrane.OnChooseFromCatalogue = [this](TStovrane&, const TCatalogueEntry& Entry, const std::string&,
                                              bool& Chosen) {
        Chosen = fs::path(Entry.Name).filename() != GetParam().Unchosen;
        Log.push_back("choose " + Entry.Name + " " + std::to_string(Chosen));
      };
    Stovrane.OnFileRestored = [this](TStovrane&, std::string& Name, std::unique_ptr<platform::TFileStream>&) {
      Log.push_back("restored " + Name);
    };
    Stovrane.OnFileNotRestored = [this](TStovrane&, const std::string& Name, const std::string& Reason) {
      Log.push_back("not restored " + Name + " " + Reason);
    };
    Stovrane.Codec = GetParam().Codec;
    Stovrane.MaxSize = GetParam().MaxSize;
    WriteFile(Dir / "src/big.txt", TextBytes(150000));
    WriteFile(Dir / "src/noise.bin", RandomBytes(70000));
    WriteFile(Dir / "src/small.txt", TextBytes(100));
    WriteFile(Dir / "src/empty", "");
    WriteFile(Dir / "src/mid.txt", TextBytes(40000));
    for (int Index = 0; Index < GetParam().SmallFiles; ++Index) {
      const auto Size = static_cast<std::size_t>(50 + 97 * Index);
      WriteFile(Dir / ("src/" + SmallFileName(Index)),
                Index % 5 == 4 ? RandomBytes(Size, static_cast<std::uint32_t>(Index)) : TextBytes(Size));
    }
    if (GetParam().ReadFailsAt >= 0) {
      Faults.FailReadsOf = Dir / "src/big.txt";
      Faults.FailReadsAfter = GetParam().ReadFailsAt;
    }
    if (GetParam().Small == TSmallFile::CannotBeOpenedToStore) {
      Faults.FailOpenOf = Dir / "src/small.txt";
      Faults.FailOpenFromCall = 2;
    }
    if (GetParam().RestoredWriteFailsAt >= 0) {
      Faults.FailWritesOf = Dir / "restored/big.txt";
      Faults.FailWritesAfter = GetParam().RestoredWriteFailsAt;
    }
  }

  // What one run left: the files of its folder and its events.
  struct TOutcome {
    std::map<std::string, std::string> Files;
    std::vector<std::string> Log;
  };

  // Runs Operation with Threads set, then takes Folder's files away.
  template <class TOperation>
  TOutcome Run(int Threads, const std::string& Folder, TOperation Operation) {
    Stovrane.Threads = Threads;
    Log.clear();
    Progress = 0;
    fs::create_directories(Folder);
    Operation();
    TOutcome Outcome{FilesBelow(Folder), Log};
    fs::remove_all(Folder);
    return Outcome;
  }

  TOutcome BackUp(int Threads) {
    // Put back when an earlier run took it away; rewritten, its date-time
    // could differ between runs.
    if (!fs::exists(Dir / "src/small.txt")) WriteFile(Dir / "src/small.txt", TextBytes(100));
    Faults.CountOpensAfresh();
    return Run(Threads, Dir / "out", [this] {
      std::vector<std::string> Files{Dir / "src/big.txt", Dir / "src/noise.bin", Dir / "src/small.txt",
                                     Dir / "src/empty", Dir / "src/mid.txt"};
      for (int Index = 0; Index < GetParam().SmallFiles; ++Index)
        Files.push_back(Dir / ("src/" + SmallFileName(Index)));
      const bool Result = Stovrane.Backup(Files, Dir / "out/x.bck");
      Log.push_back("backup " + std::to_string(Result));
    });
  }

  // Puts the archive's files back in Dir/"out", spoiled as the case asks.
  void PlaceArchive(std::map<std::string, std::string> Files) {
    std::string& First = Files.at("x.bck");
    const std::size_t Name = NameEnd(First, GetParam().DamagedFile);
    ASSERT_NE(Name, std::string::npos);
    const std::size_t FirstRecord = Name + 8;  // behind the date-time and the block signature
    const std::int32_t Length = Int32At(First, FirstRecord);
    const std::size_t SecondRecord = FirstRecord + 4 + static_cast<std::size_t>(Length < 0 ? -Length : Length);
    if (GetParam().Damage == TDamage::SecondRecordBytes) First[SecondRecord + 4 + 20] ^= 0x5a;
    if (GetParam().Damage == TDamage::SecondRecordLength) First[SecondRecord + 2] = 0x40;
    if (GetParam().Damage == TDamage::Truncated) First.resize(SecondRecord + 10);
    if (GetParam().Damage == TDamage::NameLength) {
      std::size_t LengthAt = Name - 4;
      while (LengthAt > 0 && Int32At(First, LengthAt) != static_cast<std::int32_t>(Name - LengthAt - 4)) --LengthAt;
      ASSERT_GT(LengthAt, 0U);
      First[LengthAt + 3] = 0x10;
    }
    fs::create_directories(Dir / "out");
    for (const auto& [Name, Bytes] : Files) WriteFile(Dir / ("out/" + Name), Bytes);
  }

  TOutcome Restore(int Threads) {
    return Run(Threads, Dir / "restored", [this] {
      bool Result = false;
      try {
        Result = Stovrane.Restore(Dir / "out/x.bck", Dir / "restored");
      } catch (const std::exception& Failure) {
        Log.push_back(std::string("thrown ") + Failure.what());
      }
      Log.push_back("restore " + std::to_string(Result));
    });
  }

  TOutcome Test(int Threads) {
    return Run(Threads, Dir / "tested", [this] {
      const TArchiveTestResult Result = Stovrane.TestArchive(Dir / "out/x.bck");
      Log.push_back("test " + std::to_string(Result.Intact) + " " + std::to_string(Result.Entries) + " " +
                    Result.DamagedEntry + " " + Result.Problem);
    });
  }

  TFaultyPlatform Faults;
  std::vector<std::string> Log;
  int Progress = 0;
};

// An event with the random part of a temporary file's name taken out.
std::string WithoutRandomNames(const std::string& Event) {
  static const std::regex Temporary(R"(([/\\]\.[^/\\]+\.)[a-z0-9]{8}\b)");
  return std::regex_replace(Event, Temporary, "$1*");
}

void ExpectSame(const char* What, const std::vector<std::string>& One, const std::vector<std::string>& Four) {
  ASSERT_EQ(One.size(), Four.size()) << What;
  for (std::size_t Index = 0; Index < One.size(); ++Index)
    EXPECT_EQ(WithoutRandomNames(One[Index]), WithoutRandomNames(Four[Index])) << What << " event " << Index;
}

TEST_P(ThreadCountTest, OneThreadAndFourGiveTheSameArchiveEventsAndFiles) {
#ifdef _WIN32
  // Windows refuses to remove a file that is open: with four threads the
  // backup has opened the later file ahead when the case removes it.
  if (GetParam().Small == TSmallFile::VanishesDuringBigFile)
    GTEST_SKIP() << "Windows cannot remove a file the backup holds open ahead";
#endif
  const TOutcome BackupOne = BackUp(1);
  const TOutcome BackupFour = BackUp(4);
  ASSERT_FALSE(BackupOne.Files.empty());
  EXPECT_TRUE(BackupOne.Files == BackupFour.Files) << "the archives differ";
  ExpectSame("backup", BackupOne.Log, BackupFour.Log);

  Stovrane.RestoreFullPath = false;
  PlaceArchive(BackupOne.Files);
  if (HasFatalFailure()) return;
  const TOutcome RestoreOne = Restore(1);
  const TOutcome RestoreFour = Restore(4);
  EXPECT_TRUE(RestoreOne.Files == RestoreFour.Files) << "the restored files differ";
  ExpectSame("restore", RestoreOne.Log, RestoreFour.Log);
  ExpectSame("test", Test(1).Log, Test(4).Log);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ThreadCountTest,
    ::testing::Values(
        TThreadCase{{"Whole"}}, TThreadCase{{"Libdeflate"}, cdLibdeflate},
        TThreadCase{{"CancelAtFirstChunk"}, cdZlib, 0, 2}, TThreadCase{{"CancelInsideBigFile"}, cdZlib, 0, 6},
        TThreadCase{{"CancelInLaterFile"}, cdZlib, 0, 15},
        TThreadCase{{"SourceFailsInsideBigFile"}, cdZlib, 0, 0, 50000},
        TThreadCase{{"SourceFailsAtFirstChunk"}, cdZlib, 0, 0, 0}, TThreadCase{{"Volumes"}, cdZlib, 40000},
        TThreadCase{{"VolumesAndCancel"}, cdZlib, 40000, 9},
        TThreadCase{{"VolumesAndFailingSource"}, cdZlib, 40000, 0, 100000},
        TThreadCase{{"RestoredFileCannotBeWritten"}, cdZlib, 0, 0, -1, 20000},
        TThreadCase{{"DamagedRecord"}, cdZlib, 0, 0, -1, -1, TDamage::SecondRecordBytes},
        TThreadCase{{"DamagedRecordAndCancel"}, cdZlib, 0, 4, -1, -1, TDamage::SecondRecordBytes},
        TThreadCase{{"DamagedLength"}, cdZlib, 0, 0, -1, -1, TDamage::SecondRecordLength},
        TThreadCase{{"DamagedLibdeflateRecord"}, cdLibdeflate, 0, 0, -1, -1, TDamage::SecondRecordBytes},
        TThreadCase{{"SmallFiles"}, cdZlib, 0, 0, -1, -1, TDamage::None, "", 40},
        TThreadCase{{"SmallFilesOnVolumes"}, cdZlib, 30000, 0, -1, -1, TDamage::None, "", 40},
        TThreadCase{{"CancelInsideSmallFile"}, cdZlib, 0, 40, -1, -1, TDamage::None, "", 40},
        TThreadCase{{"CancelBetweenSmallFiles"}, cdZlib, 0, 41, -1, -1, TDamage::None, "", 40},
        TThreadCase{{"DamagedRecordInLaterFile"}, cdZlib, 0, 0, -1, -1, TDamage::SecondRecordBytes, "mid.txt", 40},
        TThreadCase{{"DamagedLengthInLaterFile"}, cdZlib, 0, 0, -1, -1, TDamage::SecondRecordLength, "mid.txt", 40},
        TThreadCase{{"ArchiveEndsInLaterFile"}, cdZlib, 0, 0, -1, -1, TDamage::Truncated, "mid.txt", 40},
        TThreadCase{{"DamagedNameLengthOfLaterFile"}, cdZlib, 0, 0, -1, -1, TDamage::NameLength, "s7.txt", 40},
        TThreadCase{{"LaterFileRefused"}, cdZlib, 0, 0, -1, -1, TDamage::None, "", 40, "noise.bin"},
        TThreadCase{{"FileBeforeLaterOneRefused"}, cdZlib, 0, 0, -1, -1, TDamage::None, "", 40, "small.txt"},
        TThreadCase{{"SubsetFromCatalogue"}, cdZlib, 0, 0, -1, -1, TDamage::None, "", 40, "", "s3.txt"},
        TThreadCase{{"LaterFileVanishes"}, cdZlib, 0, 0, -1, -1, TDamage::None, "big.txt", 0, "", "",
                    TSmallFile::VanishesDuringBigFile},
        TThreadCase{{"LaterFileCannotBeOpened"}, cdZlib, 0, 0, -1, -1, TDamage::None, "big.txt", 0, "", "",
                    TSmallFile::CannotBeOpenedToStore}),
    CaseName());

}  // namespace
}  // namespace stovrane::test
