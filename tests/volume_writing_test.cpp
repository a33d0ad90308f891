/*
 * Checks how a file stored under a MaxSize limit is split across volumes. Each volume holds one
 * data block and, when another volume follows, a trailing switch record naming the next volume's
 * three digits. The fixture's ExpectVolume reads a volume, parses its block, checks exactly what
 * trails it, and returns the block so a test can join the data of all volumes. Tests set MaxSize
 * and the run's target, then call StartFile and StoreFile, and CloseArchive where volumes are read
 * back. The failure cases expect ecCannotWriteArchive, no disk request where the run stops first,
 * and no other file written over.
 */
#include "support/block_layout.h"
#include "support/block_run.h"

namespace stovrane {
namespace {

using Access = TStovraneTestAccess;
using test::RandomBytes;
using test::ReadFile;

// With raw records of 16388 bytes, this limit leaves room for one chunk per volume.
constexpr std::int32_t OneChunkPerVolume = 32876;

class VolumeWritingTest : public test::BlockRunTest {
 protected:
  // The length 12 counts "NEXT:DISK" (9 bytes) plus three digits such as "002", so the whole
  // record takes 4 + 12 = 16 bytes after a block.
  std::string SwitchRecordTo(const std::string& Digits) { return test::Int32Bytes(12) + "NEXT:DISK" + Digits; }

  // The block a volume begins with; with Next, the volume then ends with the
  // switch to that volume, and otherwise with the block.
  test::TDataBlock ExpectVolume(const std::string& Name, const std::string& Next = "") {
    const std::string Bytes = ReadFile(Name);
    const test::TDataBlock Block = test::ParseBlock(Bytes);
    // Block.End is where the block stops; anything after it must be exactly the switch record, or
    // nothing at all for the last volume.
    EXPECT_EQ(Bytes.substr(Block.End), Next.empty() ? "" : SwitchRecordTo(Next)) << Name;
    return Block;
  }
};

TEST_F(VolumeWritingTest, FileSpreadOverThreeVolumes) {
  const std::string Contents = RandomBytes(3 * 16384);
  Stovrane.MaxSize = OneChunkPerVolume;
  OpenVolumes(Dir / "x.bck");
  StartFile(Contents);

  StoreFile();
  CloseArchive();

  // With one 16384-byte chunk per volume, the three blocks joined in volume order must give back
  // the whole contents.
  const std::string Data = ExpectVolume(Dir / "x.bck", "002").Data() + ExpectVolume(Dir / "x.002", "003").Data() +
                           ExpectVolume(Dir / "x.003").Data();
  EXPECT_EQ(Data, Contents);
  EXPECT_EQ(Host.DiskRequests, (std::vector<std::string>{"Please insert disk 2 and click OK to continue.",
                                                         "Please insert disk 3 and click OK to continue."}));
  EXPECT_EQ(Run.VolumeNumber, 3);
  EXPECT_EQ(Run.VolumeName, Dir / "x.003");
  // Each chunk counts as a 4-byte length plus its 16388-byte raw record: 3 × 16392 = 49176.
  EXPECT_EQ(Stovrane.BytesWritten(), 3 * (4 + 16388));  // switch records not counted
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
}

TEST_F(VolumeWritingTest, OnNeedDiskGetsEachVolumeNumber) {
  std::vector<std::uint16_t> DiskIDs;
  // Handling OnNeedDisk replaces the host's prompt, which is why DiskRequests stays empty; it is
  // called with 2 and 3, the volumes asked for, never with 1.
  Stovrane.OnNeedDisk = [&](TStovrane&, std::uint16_t DiskID, bool&) { DiskIDs.push_back(DiskID); };
  Stovrane.MaxSize = OneChunkPerVolume;
  OpenVolumes(Dir / "backup");
  StartFile(RandomBytes(3 * 16384));
  StoreFile();
  EXPECT_EQ(DiskIDs, (std::vector<std::uint16_t>{2, 3}));
  EXPECT_TRUE(Host.DiskRequests.empty());
  // Since "backup" has no extension, the later volumes take ".002" and ".003" as theirs.
  EXPECT_TRUE(Stovrane.Platform().FileExists(Dir / "backup.003"));
}

TEST_F(VolumeWritingTest, RoomTestKeepsTheMarginBelowMaxSize) {
  const struct {
    std::int32_t MaxSize;
    std::size_t RecordsInFirstVolume;
  } Cases[] = {{OneChunkPerVolume, 1}, {OneChunkPerVolume + 1, 2}, {0, 2}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.MaxSize);
    // A volume name per MaxSize keeps each case's files apart from the other cases' files.
    const std::string First = Dir / ("m" + std::to_string(Case.MaxSize) + ".bck");
    Stovrane.MaxSize = Case.MaxSize;
    OpenVolumes(First);
    StartFile(RandomBytes(2 * 16384));
    StoreFile();
    CloseArchive();
    const std::string Bytes = ReadFile(First);
    EXPECT_EQ(test::ParseBlock(Bytes).Records.size(), Case.RecordsInFirstVolume);
  }
}

TEST_F(VolumeWritingTest, CallersStreamIsOneVolumeWhateverMaxSize) {
  // With a caller's stream as target, MaxSize splits nothing: all three records sit in one block
  // with nothing after it.
  Run.StreamTarget = true;
  Stovrane.MaxSize = OneChunkPerVolume;
  StartFile(RandomBytes(3 * 16384));
  StoreFile();
  const test::TDataBlock Block = test::ParseBlock(MemoryBytes());
  EXPECT_EQ(Block.Records.size(), 3u);
  EXPECT_EQ(Block.End, MemoryBytes().size());
  EXPECT_TRUE(Host.DiskRequests.empty());
}

TEST_F(VolumeWritingTest, DeclinedDiskEndsTheRunWithoutErrorOrNewVolume) {
  Host.DiskAnswer = false;
  Stovrane.MaxSize = OneChunkPerVolume;
  OpenVolumes(Dir / "x.bck");
  StartFile(RandomBytes(2 * 16384));

  StoreFile();

  // The switch record is written before the disk is asked for, so declining still leaves it in
  // place.
  ExpectVolume(Dir / "x.bck", "002");  // complete up to its switch record
  EXPECT_FALSE(Stovrane.Platform().FileExists(Dir / "x.002"));
  // Declining releases the archive and clears ContinueFlag but sets no error code.
  EXPECT_EQ(Run.Archive, nullptr);
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
}

// In the first case the run is already on volume 999; the test places big.002 and checks that it
// keeps its contents and that no big.000 is made. In the second, the first volume already bears
// the name volume 2 would take.
TEST_F(VolumeWritingTest, VolumeThatWouldOverwriteAnotherIsRefusedWithCode4) {
  const struct {
    const char* Label;
    std::string FirstVolume;
    std::uint16_t VolumeNumber;  // of the volume being written
    std::string Overwritten;
  } Cases[] = {
      {"a 1000th volume", "big.bck", 999, "big.002"},
      {"first volume named like volume 2", "x.002", 1, "x.002"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    Host.DiskRequests.clear();
    // The first case leaves the error code set, so it is reset before each case.
    Access::SetErrorCode(Stovrane, 0);
    Stovrane.MaxSize = OneChunkPerVolume;
    OpenVolumes(Dir / Case.FirstVolume);
    // Set after OpenVolumes so the run counts the volume being written as this number.
    Run.VolumeNumber = Case.VolumeNumber;
    StartFile(RandomBytes(2 * 16384));
    // In the second case the first volume is itself the name at risk, so nothing else is written
    // there.
    if (Case.FirstVolume != Case.Overwritten) test::WriteFile(Dir / Case.Overwritten, "keep me");

    StoreFile();
    CloseArchive();

    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
    EXPECT_TRUE(Host.DiskRequests.empty());
    // The refusal comes before any switch record is written, so the first volume ends with its
    // block and no disk is asked for.
    ExpectVolume(Dir / Case.FirstVolume);  // ends with its block: no switch record
    if (Case.FirstVolume != Case.Overwritten) {
      EXPECT_EQ(ReadFile(Dir / Case.Overwritten), "keep me");
    }
    EXPECT_FALSE(Stovrane.Platform().FileExists(Dir / "big.000"));
  }
}

// Create fails for every volume after the first.
class TNoSecondVolume : public platform::TPlatformWrapper {
 public:
  using TPlatformWrapper::TPlatformWrapper;
  std::unique_ptr<platform::TFileStream> Create(const std::string& FileName) override {
    // Only the second volume's name fails; every other name goes to the wrapped platform through
    // Target().
    if (FileName.ends_with(".002")) throw platform::EFOpenError("Cannot create file \"" + FileName + "\"");
    return Target().Create(FileName);
  }
};

TEST_F(VolumeWritingTest, NextVolumeThatCannotBeCreatedRecordsCode4) {
  TNoSecondVolume Platform(platform::TPlatform::Default());
  Stovrane.SetPlatform(&Platform);
  Stovrane.MaxSize = OneChunkPerVolume;
  OpenVolumes(Dir / "x.bck");
  StartFile(RandomBytes(2 * 16384));

  StoreFile();

  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
  EXPECT_FALSE(Stovrane.ContinueFlag());
  // The disk was asked for before Create failed, so one request is recorded and the first volume
  // already holds its switch record.
  EXPECT_EQ(Host.DiskRequests.size(), 1u);
  ExpectVolume(Dir / "x.bck", "002");
  // Detaches the local wrapper before it goes out of scope at the end of the test.
  Stovrane.SetPlatform(nullptr);
}

TEST_F(VolumeWritingTest, FullVolumeThatCannotBeClosedRecordsCode4BeforeAskingForADisk) {
  // A fake stream whose Close fails stands in for the first volume, so Run's fields are set by
  // hand instead of through OpenVolumes.
  auto Volume = std::make_unique<test::TFakeFileStream>("", "x.bck");
  Volume->FailClose = true;
  Run.Archive = std::move(Volume);
  Run.ArchiveName = Run.VolumeName = "x.bck";
  Run.VolumeNumber = 1;
  Stovrane.MaxSize = OneChunkPerVolume;
  StartFile(RandomBytes(2 * 16384));

  StoreFile();

  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
  // The failed close ends the run before the next disk is requested.
  EXPECT_TRUE(Host.DiskRequests.empty());
}

}  // namespace
}  // namespace stovrane
