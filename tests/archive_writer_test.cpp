/*
 * Exercises the archive writer on its own: how WriteData cuts a source into records of at most
 * 16384 bytes, stored compressed with a positive length or raw with a negative one, how header,
 * entry and end records are laid out, and how the KeepGoing, ChunkWritten and NextVolume hooks
 * stop the data, report failed chunks and supply further volumes. The fixture builds hooks that
 * log every chunk and every volume number asked for, and Open resets that log, so each loop case
 * starts clean. Written bytes are checked with test::ParseBlock, which gives a block's records and
 * the offset where it ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "backup/archive_writer.h"
#include "stovrane/platform.h"
#include "support/block_layout.h"
#include "support/fault_streams.h"
#include "support/test_support.h"

namespace stovrane {
namespace {

using test::RandomBytes;
using test::ReadFile;
using test::TextBytes;

// With raw records of 16388 bytes, this limit leaves room for one chunk per volume.
constexpr std::int32_t OneChunkPerVolume = 32876;

// The sign of each record: "+" compressed, "-" raw.
std::string Signs(const test::TDataBlock& Block) {
  std::string Result;
  for (const test::TChunkRecord& Record : Block.Records) Result += Record.Length > 0 ? '+' : '-';
  return Result;
}

// The length prefix 12 is "NEXT:DISK" (9 bytes) plus three digits, so Digits must have exactly
// three, as in "002".
std::string SwitchRecordTo(const std::string& Digits) { return test::Int32Bytes(12) + "NEXT:DISK" + Digits; }

// A writer whose hooks log what they see and stop the data at a failed
// chunk, as the component does; volumes are files in a fresh folder.
class ArchiveWriterTest : public ::testing::Test {
 protected:
  // Each call makes a fresh set whose lambdas read GoOn and Answer when called, not when built, so
  // a test may change either after opening the writer.
  TArchiveWriterHooks Hooks() {
    TArchiveWriterHooks Result;
    Result.KeepGoing = [this] { return GoOn; };
    Result.ChunkWritten = [this](const TChunkWritten& Chunk) {
      Chunks.push_back(Chunk);
      // Any failure clears GoOn, so the writer's next KeepGoing check ends the data.
      if (Chunk.Failure != TChunkWritten::None) GoOn = false;
    };
    // Logs the number asked for before answering; with Answer false it returns no stream, which
    // declines the volume.
    Result.NextVolume = [this](std::uint16_t Number, const std::string& Name) -> std::unique_ptr<platform::TStream> {
      Disks.push_back(Number);
      if (!Answer) return nullptr;
      return platform::TPlatform::Default().Create(Name);
    };
    return Result;
  }

  // A writer into memory.
  TArchiveWriter& OpenMemory(std::int32_t MaxSize = 0, TCompressionLevel Level = clFastest) {
    auto Memory = std::make_unique<platform::TMemoryStream>();
    // Only a view: the writer owns the stream, and the pointer stays valid while Writer keeps it.
    MemoryArchive = Memory.get();
    return Open(std::move(Memory), "x.bck", MaxSize, Level);
  }

  // A writer into volume files, the first under Name.
  TArchiveWriter& OpenVolumes(const std::string& Name, std::int32_t MaxSize) {
    return Open(platform::TPlatform::Default().Create(Name), Name, MaxSize, clFastest);
  }

  TArchiveWriter& Open(std::unique_ptr<platform::TStream> Archive, const std::string& Name, std::int32_t MaxSize,
                       TCompressionLevel Level) {
    // Assigning destroys any previous writer together with the stream it owned.
    Writer = std::make_unique<TArchiveWriter>(std::move(Archive), Name, MaxSize, cdZlib, Level, Hooks());
    // Reset after building, because loop cases reuse one fixture and a cleared GoOn would
    // otherwise stop the next writer at once.
    GoOn = true;
    Chunks.clear();
    Disks.clear();
    return *Writer;
  }

  // Copies the memory stream's bytes; only meaningful after OpenMemory.
  std::string MemoryBytes() const { return {MemoryArchive->Data().begin(), MemoryArchive->Data().end()}; }

  // The block a volume begins with; with Next, the volume then ends with the
  // switch to that volume, and otherwise with the block.
  test::TDataBlock ExpectVolume(const std::string& Name, const std::string& Next = "") {
    const std::string Bytes = ReadFile(Name);
    const test::TDataBlock Block = test::ParseBlock(Bytes);
    // Block.End is the offset just past the block, so whatever follows must be exactly the switch
    // record, or nothing.
    EXPECT_EQ(Bytes.substr(Block.End), Next.empty() ? "" : SwitchRecordTo(Next)) << Name;
    return Block;
  }

  test::TempDir Dir;
  bool GoOn = true;
  // Whether NextVolume supplies a stream.
  bool Answer = true;
  std::vector<TChunkWritten> Chunks;
  // Volume numbers NextVolume was asked for, in order.
  std::vector<int> Disks;
  platform::TMemoryStream* MemoryArchive = nullptr;
  std::unique_ptr<TArchiveWriter> Writer;
};

TEST_F(ArchiveWriterTest, CutsChunksAndStoresRawOnlyWhenTheStreamDoesNotFit) {
  const struct {
    const char* Label;
    std::string Contents;
    TCompressionLevel Level;
    std::string Signs;
  } Cases[] = {
      {"empty file", "", clFastest, ""},
      {"exactly one chunk", TextBytes(16384), clFastest, "+"},
      {"one byte over a chunk", TextBytes(16385), clFastest, "++"},
      {"40000 bytes stored level", RandomBytes(40000), clNone, "--+"},
      {"incompressible chunk", RandomBytes(16384), clMax, "-"},
      {"ten incompressible bytes", RandomBytes(10), clDefault, "+"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TArchiveWriter& Write = OpenMemory(0, Case.Level);
    test::TFakeFileStream Source(Case.Contents);

    // WriteData returns how many of the stated bytes were left unwritten, so 0 means the whole
    // source went in.
    EXPECT_EQ(Write.WriteData(Source, static_cast<std::int64_t>(Case.Contents.size())), 0);

    const std::string Written = MemoryBytes();
    const test::TDataBlock Block = test::ParseBlock(Written);
    EXPECT_EQ(Block.End, Written.size());  // one block, nothing after it
    EXPECT_EQ(Signs(Block), Case.Signs);
    EXPECT_EQ(Block.Data(), Case.Contents);
    // Starts at 4 for the block's signature; each record then adds its 4-byte length plus the
    // absolute stored length.
    std::int64_t Stored = 4;
    for (std::size_t Index = 0; Index < Block.Records.size(); ++Index) {
      // Chunk Index holds min(16384, bytes left): for 40000 bytes that is 16384, 16384, then 40000
      // - 32768 = 7232.
      const std::size_t Expected = std::min<std::size_t>(16384, Case.Contents.size() - Index * 16384);
      EXPECT_EQ(Block.Records[Index].Data.size(), Expected);
      EXPECT_EQ(Chunks[Index].Count, Expected);
      Stored += 4 + std::abs(Block.Records[Index].Length);
    }
    EXPECT_EQ(Write.BlockBytes(), Stored);
    // One ChunkWritten call per record.
    EXPECT_EQ(Chunks.size(), Block.Records.size());
  }
}

TEST_F(ArchiveWriterTest, StoredLevelGivesTwoFullRawRecordsAndACompressedRest) {
  TArchiveWriter& Write = OpenMemory(0, clNone);
  test::TFakeFileStream Source(RandomBytes(40000));
  Write.WriteData(Source, 40000);
  const test::TDataBlock Block = test::ParseBlock(MemoryBytes());
  ASSERT_EQ(Block.Records.size(), 3u);
  EXPECT_EQ(Block.Records[0].Length, -16384);
  EXPECT_EQ(Block.Records[1].Length, -16384);
  EXPECT_GT(Block.Records[2].Length, 0);
  // 7232 = 40000 - 2 * 16384, the rest after two full chunks.
  EXPECT_EQ(Block.Records[2].Data.size(), 7232u);
}

TEST_F(ArchiveWriterTest, WritesHeaderEntriesAndEndMarkerInTheirLayout) {
  TArchiveWriter& Write = OpenMemory();
  Write.WriteHeader({"T", 1, 1});
  Write.WriteEntryName("/a");
  Write.WriteEntryDate(7);
  test::TFakeFileStream Source("");
  Write.WriteData(Source, 0);
  Write.Finish();
  // Title length 1 and "T", the header's two numbers, name length 2 and "/a", date 7, then the
  // data block: signature "EC2\0" and a zero closing it with no records, and last the zero written
  // by Finish.
  EXPECT_EQ(MemoryBytes(), test::Int32Bytes(1) + "T" + test::Int32Bytes(1) + test::Int32Bytes(1) + test::Int32Bytes(2) +
                               "/a" + test::Int32Bytes(7) + std::string("EC2\0", 4) + test::Int32Bytes(0) +
                               test::Int32Bytes(0));
}

TEST_F(ArchiveWriterTest, StopDuringABlockEndsItBeforeTheNextChunkWithoutASwitch) {
  TArchiveWriterHooks StopAfterOne = Hooks();
  StopAfterOne.ChunkWritten = [this](const TChunkWritten&) { GoOn = false; };
  auto Memory = std::make_unique<platform::TMemoryStream>();
  const platform::TMemoryStream& Written = *Memory;
  // 32877 is one byte over OneChunkPerVolume, which the room test shows leaves space for a second
  // chunk, so the stop cannot be mistaken for a volume switch.
  TArchiveWriter Write(std::move(Memory), "x.bck", 32877, cdZlib, clFastest, StopAfterOne);  // room for two chunks
  test::TFakeFileStream Source(RandomBytes(49152));

  // The hook stops after the first chunk, leaving 49152 - 16384 = 32768 bytes unwritten.
  EXPECT_EQ(Write.WriteData(Source, 49152), 49152 - 16384);

  const std::string Bytes(Written.Data().begin(), Written.Data().end());
  const test::TDataBlock Block = test::ParseBlock(Bytes);
  EXPECT_EQ(Block.Records.size(), 1u);
  EXPECT_EQ(Block.End, Bytes.size());  // end of block written, no volume switch
  EXPECT_TRUE(Disks.empty());

  // Stopped before it began: nothing at all is written.
  TArchiveWriter& Idle = OpenMemory();
  // Set after OpenMemory, since Open resets GoOn to true.
  GoOn = false;
  test::TFakeFileStream Unread("12345");
  // KeepGoing is false before any read, so all 5 bytes stay unwritten and not even the block
  // signature appears.
  EXPECT_EQ(Idle.WriteData(Unread, 5), 5);
  EXPECT_EQ(MemoryArchive->Size(), 0);
}

TEST_F(ArchiveWriterTest, FailedChunksWriteNothingForTheChunkAndEndTheBlock) {
  const struct {
    const char* Label;
    TCompressionLevel Level;
    bool FailReads;
    TChunkWritten::TFailure Failure;
  } Cases[] = {
      {"no such compression level", static_cast<TCompressionLevel>(4), false, TChunkWritten::CompressionFailed},
      {"unreadable source", clFastest, true, TChunkWritten::SourceFailed},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TArchiveWriter& Write = OpenMemory(0, Case.Level);
    test::TFakeFileStream Source(TextBytes(20000), "/data/file");
    Source.FailReads = Case.FailReads;
    // 20000 bytes span two chunks; the failure on the first leaves bytes unwritten.
    EXPECT_GT(Write.WriteData(Source, 20000), 0);
    // Only the signature and the closing zero: the failed chunk leaves no record behind.
    EXPECT_EQ(MemoryBytes(), std::string("EC2\0\0\0\0\0", 8));
    EXPECT_EQ(Write.BlockBytes(), 4);
    ASSERT_EQ(Chunks.size(), 1u);
    EXPECT_EQ(Chunks[0].Failure, Case.Failure);
    if (Case.FailReads) {
      // A read failure's Reason names the source file.
      EXPECT_NE(Chunks[0].Reason.find("/data/file"), std::string::npos) << Chunks[0].Reason;
    }
  }
}

TEST_F(ArchiveWriterTest, FailedArchiveWriteLeavesAsTheStreamsError) {
  // Writes of a one-chunk file: signature, record length, record data, end of block.
  for (const int FailingWrite : {1, 2, 3, 4}) {
    SCOPED_TRACE(FailingWrite);
    // The stream fails its FailingWrite-th write; 1000 text bytes fit one chunk, giving the four
    // writes listed above.
    auto Archive = std::make_unique<test::TFailingStream>(FailingWrite);
    const test::TFailingStream& Failing = *Archive;
    TArchiveWriter& Write = Open(std::move(Archive), "x.bck", 0, clFastest);
    test::TFakeFileStream Source(TextBytes(1000));
    EXPECT_THROW(Write.WriteData(Source, 1000), platform::EStreamError);
    // No write is tried after the one that failed.
    EXPECT_EQ(Failing.Writes(), FailingWrite);
  }
}

TEST_F(ArchiveWriterTest, ExceptionFromAHookLeavesTheBlockOpen) {
  TArchiveWriterHooks Throwing = Hooks();
  // Throws right after the first record is written, before the block is closed.
  Throwing.ChunkWritten = [](const TChunkWritten&) { throw std::runtime_error("handler failed"); };
  auto Memory = std::make_unique<platform::TMemoryStream>();
  const platform::TMemoryStream& Written = *Memory;
  TArchiveWriter Write(std::move(Memory), "x.bck", 0, cdZlib, clFastest, Throwing);
  test::TFakeFileStream Source(TextBytes(20000));
  EXPECT_THROW(Write.WriteData(Source, 20000), std::runtime_error);
  const std::string Bytes(Written.Data().begin(), Written.Data().end());  // signature and one record
  // The first record's length sits at offset 4, after the signature; nothing follows that record,
  // so there is no end of block.
  EXPECT_EQ(Bytes.size(), 4 + 4 + static_cast<std::size_t>(test::Int32At(Bytes, 4)));
}

TEST_F(ArchiveWriterTest, ASourceThatShrankEndsItsDataWithoutFailure) {
  TArchiveWriter& Write = OpenMemory();
  test::TFakeFileStream Source(TextBytes(20000));
  // The stated 50000 exceeds the 20000 present; reaching the source's end early is not a failure
  // and nothing is reported unwritten.
  EXPECT_EQ(Write.WriteData(Source, 50000), 0);  // measured before it shrank
  const test::TDataBlock Block = test::ParseBlock(MemoryBytes());
  EXPECT_EQ(Block.Data(), TextBytes(20000));
  EXPECT_EQ(Block.End, MemoryBytes().size());
  for (const TChunkWritten& Chunk : Chunks) EXPECT_EQ(Chunk.Failure, TChunkWritten::None);
}

TEST_F(ArchiveWriterTest, DataSpreadOverThreeVolumes) {
  // Random bytes stay raw, so each chunk is a 16388-byte record and OneChunkPerVolume fits exactly
  // one per volume.
  const std::string Contents = RandomBytes(3 * 16384);
  TArchiveWriter& Write = OpenVolumes(Dir / "x.bck", OneChunkPerVolume);
  test::TFakeFileStream Source(Contents);

  EXPECT_EQ(Write.WriteData(Source, 3 * 16384), 0);
  Write.Finish();

  // Later volumes take the first's name with the number as a three-digit extension; the last
  // carries no switch, so it is parsed directly.
  const std::string Data = ExpectVolume(Dir / "x.bck", "002").Data() + ExpectVolume(Dir / "x.002", "003").Data() +
                           test::ParseBlock(ReadFile(Dir / "x.003")).Data();
  EXPECT_EQ(Data, Contents);
  EXPECT_EQ(Disks, (std::vector<int>{2, 3}));
  EXPECT_EQ(Write.VolumeNumber(), 3);
  EXPECT_EQ(Write.VolumeName(), Dir / "x.003");
  // Each of the three volumes holds one block: 4 signature bytes plus one 16388-byte record.
  EXPECT_EQ(Write.BlockBytes(), 3 * (4 + 16388));  // switch records not counted
}

TEST_F(ArchiveWriterTest, RoomTestKeepsTheMarginBelowMaxSize) {
  const struct {
    std::int32_t MaxSize;
    std::size_t RecordsInFirstVolume;
  } Cases[] = {{OneChunkPerVolume, 1}, {OneChunkPerVolume + 1, 2}, {0, 2}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.MaxSize);
    const std::string First = Dir / ("m" + std::to_string(Case.MaxSize) + ".bck");
    TArchiveWriter& Write = OpenVolumes(First, Case.MaxSize);
    test::TFakeFileStream Source(RandomBytes(2 * 16384));
    Write.WriteData(Source, 2 * 16384);
    // Destroying the writer releases the volume stream before the file is read back.
    Writer.reset();
    EXPECT_EQ(test::ParseBlock(ReadFile(First)).Records.size(), Case.RecordsInFirstVolume);
  }
}

TEST_F(ArchiveWriterTest, DeclinedVolumeStopsTheDataWithoutANewVolume) {
  Answer = false;
  TArchiveWriter& Write = OpenVolumes(Dir / "x.bck", OneChunkPerVolume);
  test::TFakeFileStream Source(RandomBytes(2 * 16384));

  // The first chunk fills volume 1; the second is left unwritten once NextVolume returns no
  // stream.
  EXPECT_EQ(Write.WriteData(Source, 2 * 16384), 16384);

  ExpectVolume(Dir / "x.bck", "002");  // complete up to its switch record
  EXPECT_FALSE(std::filesystem::exists(Dir / "x.002"));
  // No volume stays open after the refusal.
  EXPECT_FALSE(Write.HasVolume());
}

TEST_F(ArchiveWriterTest, VolumeThatWouldOverwriteAnotherIsRefused) {
  // A first volume named like volume 2.
  test::TFakeFileStream Source(RandomBytes(2 * 16384));
  // The next volume would also be named x.002, so the writer throws before asking NextVolume for
  // it.
  TArchiveWriter& Write = OpenVolumes(Dir / "x.002", OneChunkPerVolume);
  EXPECT_THROW(Write.WriteData(Source, 2 * 16384), EStovraneError);
  Writer.reset();
  EXPECT_TRUE(Disks.empty());
  ExpectVolume(Dir / "x.002");  // ends with its block: no switch record

  // A 1000th volume: volume digits would repeat.
  TArchiveWriterHooks InMemory = Hooks();
  int Volumes = 0;
  // Counts volumes and gives each one in memory, so no files are made.
  InMemory.NextVolume = [&](std::uint16_t, const std::string&) -> std::unique_ptr<platform::TStream> {
    ++Volumes;
    return std::make_unique<platform::TMemoryStream>();
  };
  TArchiveWriter Big(std::make_unique<platform::TMemoryStream>(), "big.bck", OneChunkPerVolume, cdZlib, clNone,
                     InMemory);
  // With one chunk per volume, 1000 chunks would need volumes up to 1000.
  test::TFakeFileStream Many(std::string(1000 * 16384, 'x'));
  try {
    Big.WriteData(Many, 1000 * 16384);
    ADD_FAILURE() << "a 1000th volume was written";
  } catch (const EStovraneError& Error) {
    EXPECT_NE(std::string(Error.what()).find("more than 999 volumes"), std::string::npos) << Error.what();
  }
  // Volumes 2 to 999 are supplied, 998 in all, before the next request throws.
  EXPECT_EQ(Volumes, 998);
}

TEST_F(ArchiveWriterTest, FullVolumeThatCannotBeClosedFailsBeforeTheNextIsAskedFor) {
  // The first volume fails when closed; once one chunk fills it, the writer throws before calling
  // NextVolume.
  auto Volume = std::make_unique<test::TFakeFileStream>("", "x.bck");
  Volume->FailClose = true;
  TArchiveWriter& Write = Open(std::move(Volume), "x.bck", OneChunkPerVolume, clFastest);
  test::TFakeFileStream Source(RandomBytes(2 * 16384));
  EXPECT_THROW(Write.WriteData(Source, 2 * 16384), EStovraneError);
  EXPECT_TRUE(Disks.empty());
}

}  // namespace
}  // namespace stovrane
