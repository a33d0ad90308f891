// Archives spread over numbered volumes, end to end through Backup and
// Restore: volume names, disk requests on both sides, the bytes at every
// volume boundary, a declined disk, the limit of 999 volumes, and how a
// failure of the reading switch leaves Restore.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/archive_walker.h"
#include "support/block_layout.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
using TSources = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t Chunk = 16384;
constexpr std::int32_t FloppySize = 1400000;
// Incompressible chunks are stored raw (16388 bytes a record): at this
// limit a volume takes two of them, so five chunks fill three volumes.
constexpr std::int32_t TwoChunksPerVolume = 40000;
// The smallest limit Backup accepts: a new volume takes exactly one chunk,
// the first volume (header and entry) none.
constexpr std::int32_t OneChunkPerLaterVolume = 16489;

const std::string BlockSignature("EC2\0", 4);

std::int32_t DateOf(const std::string& File) { return platform::TPlatform::Default().FileAge(File); }

void SetDate(const std::string& File, std::int32_t DosDateTime) {
  auto Stream = platform::TPlatform::Default().OpenWrite(File);
  ASSERT_TRUE(Stream->SetDate(DosDateTime)) << File;
  Stream->Close();
}

// The three digits of a volume number, 2 to 999.
std::string Digits(int Volume) {
  const std::string Text = std::to_string(Volume);
  return std::string(3 - std::min<std::size_t>(3, Text.size()), '0') + Text;
}

// What ends every volume but the last: the end of its last block and the
// volume-switch record that names the next volume.
std::string SwitchTo(int Volume) { return Int32Bytes(0) + Int32Bytes(12) + "NEXT:DISK" + Digits(Volume); }

// The regular files directly in Folder, by full name.
std::set<std::string> FilesIn(const fs::path& Folder) {
  std::set<std::string> Files;
  for (const auto& Entry : fs::directory_iterator(Folder))
    if (Entry.is_regular_file()) Files.insert(Entry.path().string());
  return Files;
}

// Checks every volume boundary (each volume but the last ends with the
// switch to the next, each later one starts with a block signature, none
// reaches MaxSize) and returns the archive with the boundaries cut out, so
// that each file's data form one block as in a single-volume archive.
std::string JoinVolumes(const TNames& Volumes, std::int32_t MaxSize) {
  std::string Joined;
  for (std::size_t Index = 0; Index < Volumes.size(); ++Index) {
    SCOPED_TRACE(Volumes[Index]);
    std::string Bytes = ReadFile(Volumes[Index]);
    EXPECT_LT(Bytes.size(), static_cast<std::size_t>(MaxSize));
    if (Index > 0) {
      EXPECT_TRUE(Bytes.starts_with(BlockSignature));
      Bytes.erase(0, BlockSignature.size());
    }
    if (Index + 1 < Volumes.size()) {
      const std::string Boundary = SwitchTo(static_cast<int>(Index) + 2);
      EXPECT_TRUE(Bytes.ends_with(Boundary));
      Bytes.resize(Bytes.size() - std::min(Bytes.size(), Boundary.size()));
    }
    Joined += Bytes;
  }
  return Joined;
}

// Takes the place of the fixture's Host: records the boxes, and stops a
// reader that keeps asking for a disk.
class TGuardedHost : public RecordingHost {
 public:
  bool AskForDisk(const std::string& Text) override {
    if (DiskRequests.size() < MaxRequests) return RecordingHost::AskForDisk(Text);
    ADD_FAILURE() << "the disk is asked for again and again";
    return false;
  }

 private:
  static constexpr std::size_t MaxRequests = 1000;
};

class VolumeSpanningTest : public ComponentTest {
 protected:
  VolumeSpanningTest() {
    Stovrane.SetHostServices(&Boxes);
    Stovrane.SetPlatform(&Files);
    Stovrane.OnFileRestored = [this](TStovrane&, std::string& Filename, std::unique_ptr<platform::TFileStream>&) {
      Restored.push_back(Filename);
    };
  }

  std::string Src(const std::string& Name) const { return Dir / ("src/" + Name); }
  std::string Out(const std::string& Name) const { return Dir / ("out/" + Name); }

  // Writes the source files, dated long ago so that a restored file that is
  // not dated afresh shows, then backs them up into Archive split at MaxSize.
  bool BackUp(const TSources& Sources, const std::string& Archive, std::int32_t MaxSize) {
    TNames Lines;
    for (const auto& [Name, Bytes] : Sources) {
      WriteFile(Src(Name), Bytes);
      SetDate(Src(Name), SourceDate);
      Lines.push_back(Src(Name));
    }
    Stovrane.MaxSize = MaxSize;
    return Stovrane.Backup(Lines, Archive);
  }

  bool RestoreToOut(const std::string& Archive) { return Stovrane.Restore(Archive, Dir / "out"); }

  // Answers every disk request through OnNeedDisk.
  void AnswerDisks(bool Ok) {
    Stovrane.OnNeedDisk = [this, Ok](TStovrane&, std::uint16_t DiskID, bool& Continue) {
      DiskIDs.push_back(DiskID);
      Continue = Ok && DiskIDs.size() < 10;
      if (DiskIDs.size() == 10) ADD_FAILURE() << "the disk is asked for again and again";
    };
  }

  const std::int32_t SourceDate = DosDate(2010, 6, 15, 12, 0, 0);
  TGuardedHost Boxes;
  TFaultyPlatform Files;
  std::vector<int> DiskIDs;
  TNames Restored;
};

TEST_F(VolumeSpanningTest, MaxSizeZeroNeverSwitches) {
  const std::string Big = RandomBytes(3 * 1024 * 1024);
  AnswerDisks(true);
  ASSERT_TRUE(BackUp({{"big.bin", Big}, {"small.txt", "small"}}, Dir / "x.bck", 0));
  EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>{Dir / "x.bck"});
  EXPECT_TRUE(DiskIDs.empty());
  EXPECT_TRUE(Boxes.DiskRequests.empty());
  // The walker stops with an error at a volume-switch record.
  const TWalkedArchive Archive = WalkArchiveFile(Dir / "x.bck");
  EXPECT_TRUE(Archive.EndMarker);
  ASSERT_EQ(Archive.Entries.size(), 2u);
  EXPECT_TRUE(Archive.Entries[0].Data == Big);
}

// ---- The two ways a disk is asked for: OnNeedDisk, or the host's box ----

struct TDiskWay : TNamedCase {
  bool Handler;
  TNames Requests;  // as seen for disk 2, then disk 3
};

class DiskWayTest : public VolumeSpanningTest, public ::testing::WithParamInterface<TDiskWay> {
 protected:
  void Answer(bool Ok) {
    if (GetParam().Handler)
      AnswerDisks(Ok);
    else
      Boxes.DiskAnswer = Ok;
  }

  // The requests made since the last call: box texts and handler disk IDs.
  TNames TakeRequests() {
    TNames Seen = Boxes.DiskRequests;
    for (int DiskID : DiskIDs) Seen.push_back(std::to_string(DiskID));
    Boxes.DiskRequests.clear();
    DiskIDs.clear();
    return Seen;
  }
};

TEST_P(DiskWayTest, ThreeMegabytesAtFloppySizeAskForDisks2And3OnWritingAndReading) {
  const std::string Big = RandomBytes(3 * 1024 * 1024);
  Answer(true);
  ASSERT_TRUE(BackUp({{"big.bin", Big}}, Dir / "x.bck", FloppySize));
  EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{Dir / "x.bck", Dir / "x.002", Dir / "x.003"}));
  EXPECT_EQ(TakeRequests(), GetParam().Requests) << "on writing";

  // Every volume is there before it is asked for: each is asked for anyway.
  ASSERT_TRUE(RestoreToOut(Dir / "x.bck"));
  EXPECT_EQ(TakeRequests(), GetParam().Requests) << "on reading";
  EXPECT_TRUE(ReadFile(Out("big.bin")) == Big);
  EXPECT_EQ(DateOf(Out("big.bin")), SourceDate);
  EXPECT_EQ(Stovrane.FilesProcessed(), 1) << "a file is counted once";
  EXPECT_EQ(Restored, TNames(3, Out("big.bin"))) << "handed over once per volume";
  ExpectReleased(Files, Stovrane);
}

TEST_P(DiskWayTest, DecliningDisk2OnWritingStopsWithoutAnErrorOrASecondVolume) {
  Answer(false);
  EXPECT_FALSE(BackUp({{"a.bin", RandomBytes(5 * Chunk)}}, Dir / "x.bck", TwoChunksPerVolume));
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_EQ(TakeRequests(), TNames{GetParam().Requests[0]});
  EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>{Dir / "x.bck"});
  EXPECT_TRUE(ReadFile(Dir / "x.bck").ends_with(SwitchTo(2))) << "complete up to its volume-switch record";
  ExpectReleased(Files, Stovrane);
}

INSTANTIATE_TEST_SUITE_P(Ways, DiskWayTest,
                         ::testing::Values(TDiskWay{{"OnNeedDisk"}, true, {"2", "3"}},
                                           TDiskWay{{"DiskBox"},
                                                    false,
                                                    {"Please insert disk 2 and click OK to continue.",
                                                     "Please insert disk 3 and click OK to continue."}}),
                         CaseName());

// ---- Volume names ----

struct TVolumeNaming : TNamedCase {
  const char* First;  // below the test folder
  std::vector<const char*> Later;
};

class VolumeNamingTest : public VolumeSpanningTest, public ::testing::WithParamInterface<TVolumeNaming> {};

TEST_P(VolumeNamingTest, LaterVolumesAreNamedAfterTheFirstAndReadBack) {
  const std::string First = Dir / GetParam().First;
  fs::create_directories(fs::path(First).parent_path());
  TNames Volumes{First};
  for (const char* Name : GetParam().Later) Volumes.push_back(Dir / Name);
  const std::string Data = RandomBytes(5 * Chunk);

  ASSERT_TRUE(BackUp({{"a.bin", Data}}, First, TwoChunksPerVolume));

  EXPECT_EQ(FilesIn(fs::path(First).parent_path()), std::set<std::string>(Volumes.begin(), Volumes.end()));
  const TWalkedArchive Archive = WalkArchive(JoinVolumes(Volumes, TwoChunksPerVolume));
  EXPECT_TRUE(Archive.EndMarker);
  ASSERT_EQ(Archive.Entries.size(), 1u);
  EXPECT_TRUE(Archive.Entries[0].Data == Data);
  ASSERT_TRUE(RestoreToOut(First));
  EXPECT_TRUE(ReadFile(Out("a.bin")) == Data);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VolumeNamingTest,
    ::testing::Values(TVolumeNaming{{"WithExtension"}, "x.bck", {"x.002", "x.003"}},
                      TVolumeNaming{{"WithoutExtension"}, "backup", {"backup.002", "backup.003"}},
                      TVolumeNaming{{"WithoutExtensionInAFolderWithADot"},
                                    "my.dir/backup",
                                    {"my.dir/backup.002", "my.dir/backup.003"}},
                      TVolumeNaming{{"SeveralDots"}, "my.dir/week.1.bck", {"my.dir/week.1.002", "my.dir/week.1.003"}}),
    CaseName());

// ---- Where the switch falls ----

TEST_F(VolumeSpanningTest, FileWhoseEntryLandsOnAFullVolumeHasAnEmptyFirstBlock) {
  const std::string A = RandomBytes(2 * Chunk);
  const std::string B = RandomBytes(Chunk, 2);
  ASSERT_TRUE(BackUp({{"a.bin", A}, {"b.bin", B}}, Dir / "x.bck", TwoChunksPerVolume));

  const TNames Volumes{Dir / "x.bck", Dir / "x.002"};
  EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>(Volumes.begin(), Volumes.end()));
  const std::string EmptyBlockOfB = Int32Bytes(static_cast<std::int32_t>(Src("b.bin").size())) + Src("b.bin") +
                                    Int32Bytes(SourceDate) + BlockSignature + SwitchTo(2);
  EXPECT_TRUE(ReadFile(Volumes[0]).ends_with(EmptyBlockOfB));
  const TWalkedArchive Archive = WalkArchive(JoinVolumes(Volumes, TwoChunksPerVolume));
  ASSERT_EQ(Archive.Entries.size(), 2u);
  EXPECT_TRUE(Archive.Entries[1].Data == B);

  ASSERT_TRUE(RestoreToOut(Dir / "x.bck"));
  EXPECT_TRUE(ReadFile(Out("b.bin")) == B);
  EXPECT_EQ(Stovrane.FilesProcessed(), 2);
  EXPECT_EQ(Restored, (TNames{Out("a.bin"), Out("b.bin"), Out("b.bin")}));
}

TEST_F(VolumeSpanningTest, FileSkippedByTheRestoreModeIsPassedOverOnEveryVolume) {
  ASSERT_TRUE(BackUp({{"big.bin", RandomBytes(5 * Chunk)}, {"small.txt", "small"}}, Dir / "x.bck", TwoChunksPerVolume));
  const std::int32_t OldDate = DosDate(2001, 3, 4, 10, 20, 30);
  WriteFile(Out("big.bin"), "the copy already there");
  SetDate(Out("big.bin"), OldDate);
  Stovrane.RestoreMode = rmNoOverwrite;
  Boxes.DiskRequests.clear();

  EXPECT_TRUE(RestoreToOut(Dir / "x.bck"));

  EXPECT_EQ(ReadFile(Out("big.bin")), "the copy already there");
  EXPECT_EQ(DateOf(Out("big.bin")), OldDate);
  EXPECT_EQ(ReadFile(Out("small.txt")), "small");
  EXPECT_EQ(Stovrane.BytesDone(), 5) << "small.txt's bytes only";
  EXPECT_EQ(Restored, TNames{Out("small.txt")});
  EXPECT_EQ(Boxes.DiskRequests.size(), 2u) << "disks 2 and 3 are still needed to reach small.txt";
  ExpectReleased(Files, Stovrane);
}

TEST_F(VolumeSpanningTest, EachVolumeIsClosedBeforeTheNextDiskIsAskedFor) {
  std::vector<int> OpenAtRequest;
  Stovrane.OnNeedDisk = [&](TStovrane&, std::uint16_t, bool&) { OpenAtRequest.push_back(Files.OpenStreams); };
  ASSERT_TRUE(BackUp({{"a.bin", RandomBytes(5 * Chunk)}}, Dir / "x.bck", TwoChunksPerVolume));
  EXPECT_EQ(OpenAtRequest, (std::vector<int>{1, 1})) << "on writing, only the file being stored";
  OpenAtRequest.clear();
  ASSERT_TRUE(RestoreToOut(Dir / "x.bck"));
  EXPECT_EQ(OpenAtRequest, (std::vector<int>{0, 0})) << "on reading, neither volume nor target";
}

// ---- At most 999 volumes ----

class VolumeLimitTest : public VolumeSpanningTest {
 protected:
  // Backs up Chunks incompressible chunks at one chunk per later volume:
  // Chunks + 1 volumes are needed.
  bool BackUpChunks(std::size_t Chunks) {
    Data = RandomBytes(Chunks * Chunk);
    return BackUp({{"a.bin", Data}}, Dir / "x.bck", OneChunkPerLaterVolume);
  }

  // x.bck, x.002, ..., x.<Last>
  TNames VolumesUpTo(int Last) const {
    TNames Volumes{Dir / "x.bck"};
    for (int Volume = 2; Volume <= Last; ++Volume) Volumes.push_back(Dir / ("x." + Digits(Volume)));
    return Volumes;
  }

  std::string Data;
};

TEST_F(VolumeLimitTest, NineHundredNinetyNineVolumesAreWrittenAndRead) {
  ASSERT_TRUE(BackUpChunks(998));
  const TNames Volumes = VolumesUpTo(999);
  EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>(Volumes.begin(), Volumes.end()));
  EXPECT_EQ(Boxes.DiskRequests.size(), 998u);
  EXPECT_EQ(Boxes.DiskRequests.back(), "Please insert disk 999 and click OK to continue.");
  const TWalkedArchive Archive = WalkArchive(JoinVolumes(Volumes, OneChunkPerLaterVolume));
  EXPECT_TRUE(Archive.EndMarker);

  Boxes.DiskRequests.clear();
  ASSERT_TRUE(RestoreToOut(Dir / "x.bck"));
  EXPECT_TRUE(ReadFile(Out("a.bin")) == Data);
  EXPECT_EQ(Boxes.DiskRequests.size(), 998u);
  EXPECT_EQ(Restored.size(), 999u);
}

TEST_F(VolumeLimitTest, AThousandthVolumeIsRefusedWithCode4AndOverwritesNothing) {
  // The name a 1000th volume would take, since the digits repeat.
  WriteFile(Dir / "x.000", "keep me");

  EXPECT_FALSE(BackUpChunks(999));

  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
  EXPECT_EQ(Boxes.Errors, TNames{ErrorText(ecCannotWriteArchive)});
  EXPECT_EQ(Boxes.DiskRequests.size(), 998u) << "no request for a 1000th disk";
  EXPECT_EQ(ReadFile(Dir / "x.000"), "keep me");
  TNames Volumes = VolumesUpTo(999);
  Volumes.push_back(Dir / "x.000");
  EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>(Volumes.begin(), Volumes.end()));
  EXPECT_EQ(ParseBlock(ReadFile(Dir / "x.999")).End, fs::file_size(Dir / "x.999"))
      << "the last volume ends with its block, not with a switch record";
  ExpectReleased(Files, Stovrane);
}

// ---- Failures of the reading switch leave Restore as exceptions ----

enum class TBreak { WrongVolume, TruncatedVolume, VolumeCannotBeOpened, TargetCannotBeReopened, CallersStream };

struct TSwitchFailure : TNamedCase {
  TBreak Break;
  bool Restoring;      // the file is restored, not skipped
  const char* What;    // what failed, as the exception's message says
  const char* Which;   // the file it names, below the test folder
  std::size_t Pieces;  // earlier pieces of the file handed to OnFileRestored
};

class SwitchFailureTest : public VolumeSpanningTest, public ::testing::WithParamInterface<TSwitchFailure> {};

TEST_P(SwitchFailureTest, LeavesRestoreWithoutAPartialTargetAndEverythingClosed) {
  const TSwitchFailure& Case = GetParam();
  const std::string Big = RandomBytes(3 * Chunk);  // two chunks on x.bck, one on x.002
  ASSERT_TRUE(BackUp({{"big.bin", Big}}, Dir / "x.bck", TwoChunksPerVolume));
  // The caller's stream holds the first volume, then bytes of its own.
  std::istringstream CallersStream(ReadFile(Dir / "x.bck") + "tail");
  std::string Archive = Dir / "x.bck";
  switch (Case.Break) {
    case TBreak::WrongVolume: WriteFile(Dir / "x.002", "a file of another disk"); break;
    case TBreak::TruncatedVolume: WriteFile(Dir / "x.002", ReadFile(Dir / "x.002").substr(0, 100)); break;
    case TBreak::VolumeCannotBeOpened: Files.FailOpenOf = Dir / "x.002"; break;
    case TBreak::TargetCannotBeReopened: Files.FailReopenOf = Out("big.bin"); break;
    case TBreak::CallersStream:
      Stovrane.InStream = &CallersStream;
      Archive = ":STREAM";
      break;
  }
  if (!Case.Restoring) Stovrane.OnRestoreFile = [](TStovrane&, std::string&, std::int32_t, bool& Do) { Do = false; };

  const std::string Message = ErrorMessageOf([&] { RestoreToOut(Archive); });

  EXPECT_TRUE(Contains(Message, Case.What)) << Message;
  EXPECT_TRUE(Contains(Message, Case.Break == TBreak::CallersStream ? Case.Which : Dir / Case.Which)) << Message;
  ExpectReleased(Files, Stovrane);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Boxes.Errors.empty());
  EXPECT_EQ(Restored.size(), Case.Pieces);
  EXPECT_FALSE(fs::exists(Out("big.bin"))) << "a file cut short never takes the target's name";
  EXPECT_TRUE(!fs::exists(Dir / "out") || fs::is_empty(Dir / "out")) << "nor stays as a temporary file";
  if (Case.Break == TBreak::CallersStream) {
    std::string Rest;
    CallersStream >> Rest;
    EXPECT_EQ(Rest, "tail") << "the stream stays usable, just behind the switch record";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SwitchFailureTest,
    ::testing::Values(
        TSwitchFailure{{"WrongVolumeWhileSkipping"}, TBreak::WrongVolume, false, "Invalid archive type", "x.002", 0},
        TSwitchFailure{{"TruncatedVolume"}, TBreak::TruncatedVolume, true, "the data end early", "x.002", 1},
        TSwitchFailure{{"VolumeCannotBeOpened"}, TBreak::VolumeCannotBeOpened, true, "Cannot open", "x.002", 1},
        TSwitchFailure{
            {"TargetCannotBeReopened"}, TBreak::TargetCannotBeReopened, true, "Cannot open", "out/.big.bin", 1},
        TSwitchFailure{{"SwitchInTheCallersStream"}, TBreak::CallersStream, true, "Cannot read archive", ":STREAM", 0}),
    CaseName());

}  // namespace
}  // namespace stovrane::test
