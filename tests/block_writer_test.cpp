/*
 * Tests WriteFileBlock, which cuts a source file into chunks of up to 16384 bytes. It writes each
 * chunk as a compressed record with a positive length, or raw with a negative one, between a
 * signature and a zero end marker. The BlockRunTest fixture prepares a run with StartFile, writes
 * it with StoreFile and gathers progress reports. Each archive is parsed back with ParseBlock to
 * check the record signs and data, BytesWritten, BytesDone, progress, pumps, cancellation and the
 * failure codes.
 */
#include <stdexcept>

#include "support/block_layout.h"
#include "support/block_run.h"

namespace stovrane {
namespace {

using Access = TStovraneTestAccess;
using test::RandomBytes;
using test::TextBytes;

class BlockWriterTest : public test::BlockRunTest {};

// The sign of each record: "+" compressed, "-" raw.
std::string Signs(const test::TDataBlock& Block) {
  std::string Result;
  for (const test::TChunkRecord& Record : Block.Records) Result += Record.Length > 0 ? '+' : '-';
  return Result;
}

// Traced outcomes: an empty file gives no records, and 16385 bytes give records of 16384 and 1. At
// clNone, 40000 random bytes give two raw full chunks and a compressed 7232-byte rest. One random
// chunk at clMax goes raw, but ten random bytes stay compressed.
TEST_F(BlockWriterTest, CutsChunksAndStoresRawOnlyWhenTheStreamDoesNotFit) {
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
    // Each case gets a fresh archive and fresh counters, because the fixture is shared by the
    // loop.
    Run.Archive = std::make_unique<platform::TMemoryStream>();
    MemoryArchive = static_cast<platform::TMemoryStream*>(Run.Archive.get());
    Access::SetBytesWritten(Stovrane, 0);
    Access::SetBytesDone(Stovrane, 0);
    Progress.clear();
    Host.Pumps = 0;
    Stovrane.CompressionLevel = Case.Level;
    StartFile(Case.Contents);

    StoreFile();

    const std::string Written = MemoryBytes();
    const test::TDataBlock Block = test::ParseBlock(Written);
    EXPECT_EQ(Block.End, Written.size());  // one block, nothing after it
    EXPECT_EQ(Signs(Block), Case.Signs);
    EXPECT_EQ(Block.Data(), Case.Contents);
    // The expected count is 4 for the signature plus, per record, its 4-byte length and its data;
    // the closing zero length is not counted.
    std::int64_t Stored = 4;
    for (std::size_t Index = 0; Index < Block.Records.size(); ++Index) {
      // Every chunk is full except the last, so 16385 bytes give 16384 and then 1.
      const std::size_t Expected = std::min<std::size_t>(16384, Case.Contents.size() - Index * 16384);
      EXPECT_EQ(Block.Records[Index].Data.size(), Expected);
      Stored += 4 + std::abs(Block.Records[Index].Length);
    }
    EXPECT_EQ(Stovrane.BytesWritten(), Stored);
    EXPECT_EQ(Stovrane.BytesDone(), static_cast<std::int64_t>(Case.Contents.size()));
    // There is one progress report and one pump per record, and none for an empty file.
    EXPECT_EQ(Progress.size(), Block.Records.size());
    EXPECT_EQ(Host.Pumps, static_cast<int>(Block.Records.size()));
    if (!Progress.empty()) {
      EXPECT_EQ(Progress.back().Percent, 100);
    }
    EXPECT_EQ(Run.Remaining, 0);
    EXPECT_TRUE(Stovrane.ContinueFlag());
    EXPECT_EQ(Stovrane.ErrorCode(), 0);
  }
}

TEST_F(BlockWriterTest, StoredLevelGivesTwoFullRawRecordsAndACompressedRest) {
  Stovrane.CompressionLevel = clNone;
  StartFile(RandomBytes(40000));
  StoreFile();
  const test::TDataBlock Block = test::ParseBlock(MemoryBytes());
  ASSERT_EQ(Block.Records.size(), 3u);
  EXPECT_EQ(Block.Records[0].Length, -16384);
  EXPECT_EQ(Block.Records[1].Length, -16384);
  EXPECT_GT(Block.Records[2].Length, 0);
  EXPECT_EQ(Block.Records[2].Data.size(), 7232u);
}

// Done times 100 is 3,000,000,000, which is beyond the int32 maximum of 2,147,483,647, so a narrow
// product would overflow. 30,016,385/40,000,000 still truncates to 75.
TEST_F(BlockWriterTest, ProgressNamesTheCurrentFileWithoutOverflowPast21474836Bytes) {
  StartFile(RandomBytes(16385));
  Access::SetTotalSize(Stovrane, 40000000);
  Access::SetBytesDone(Stovrane, 30000000);  // x 100 does not fit 32 bits
  StoreFile();
  ASSERT_EQ(Progress.size(), 2u);
  EXPECT_EQ(Progress[0].Filename, "/data/file");
  EXPECT_EQ(Progress[0].Percent, 75);
  EXPECT_EQ(Progress[1].Percent, 75);
  EXPECT_EQ(Stovrane.BytesDone(), 30016385);
}

// Whether the cancel comes from OnProgress or from Abort during a pump, only the first chunk is
// written. The block is still closed, and only 16384 bytes leave Remaining.
TEST_F(BlockWriterTest, CancelDuringABlockStopsBeforeTheNextChunkAndStillEndsTheBlock) {
  const struct {
    const char* Label;
    bool FromProgress;
  } Cases[] = {{"OnProgress clears Continue", true}, {"Abort from a window event", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TStovrane Component;
    test::RecordingHost CancellingHost;
    Component.SetHostServices(&CancellingHost);
    if (Case.FromProgress) {
      Component.OnProgress = [](TStovrane&, const std::string&, TPercentage, bool& Continue) { Continue = false; };
    } else {
      CancellingHost.OnPump = [&Component] { Component.Abort(); };
    }
    Component.MaxSize = 32877;  // room for exactly two chunks: a switch would show
    TBackupRun CancelledRun;
    auto Archive = std::make_unique<platform::TMemoryStream>();
    const platform::TMemoryStream& Written = *Archive;
    CancelledRun.Archive = std::move(Archive);
    CancelledRun.Source = std::make_unique<test::TFakeFileStream>(RandomBytes(49152));
    CancelledRun.Remaining = 49152;
    Access::SetContinueFlag(Component, true);
    Access::SetTotalSize(Component, 49152);

    Access::WriteFileBlock(Component, CancelledRun);

    const std::string Bytes(Written.Data().begin(), Written.Data().end());
    const test::TDataBlock Block = test::ParseBlock(Bytes);
    EXPECT_EQ(Block.Records.size(), 1u);
    EXPECT_EQ(Block.End, Bytes.size());  // end of block written, no volume switch
    EXPECT_EQ(CancelledRun.Remaining, 49152 - 16384);
    EXPECT_FALSE(Component.ContinueFlag());
    EXPECT_EQ(Component.ErrorCode(), 0);
  }
}

// With an unknown level the chunk fails to compress, so the archive holds just the signature and
// the end marker. BytesWritten counts only the signature, and one pump and one report still
// happen.
TEST_F(BlockWriterTest, CompressionFailureWritesNothingForTheChunkAndEndsTheBlock) {
  Stovrane.CompressionLevel = static_cast<TCompressionLevel>(4);  // no such level
  StartFile(TextBytes(20000));
  StoreFile();
  EXPECT_EQ(MemoryBytes(), std::string("EC2\0\0\0\0\0", 8));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCompressionError);
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Stovrane.BytesWritten(), 4);
  EXPECT_EQ(Host.Pumps, 1);
  EXPECT_EQ(Progress.size(), 1u);
}

// Write number N fails in each round, and the count staying at N shows that nothing more is
// written. No exception escapes, and the error is code 4.
TEST_F(BlockWriterTest, FailedArchiveWriteRecordsCode4AndWritesNoMore) {
  // Writes of a one-chunk file: signature, record length, record data, end of block.
  for (const int FailingWrite : {1, 2, 3, 4}) {
    SCOPED_TRACE(FailingWrite);
    auto Archive = std::make_unique<test::TFailingStream>(FailingWrite);
    const test::TFailingStream& Failing = *Archive;
    Run.Archive = std::move(Archive);
    StartFile(TextBytes(1000));
    Access::SetErrorCode(Stovrane, 0);

    EXPECT_NO_THROW(Access::WriteFileBlock(Stovrane, Run));

    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
    EXPECT_FALSE(Stovrane.ContinueFlag());
    EXPECT_EQ(Failing.Writes(), FailingWrite);
  }
}

// A std exception and a thrown int from the progress handler are both caught. They end with code
// 4, and the block is left without its end marker.
TEST_F(BlockWriterTest, ExceptionFromAnEventHandlerRecordsCode4) {
  const std::function<void()> Throwers[] = {[] { throw std::runtime_error("handler failed"); }, [] { throw 42; }};
  for (const auto& Throw : Throwers) {
    Run.Archive = std::make_unique<platform::TMemoryStream>();
    MemoryArchive = static_cast<platform::TMemoryStream*>(Run.Archive.get());
    Stovrane.OnProgress = [&Throw](TStovrane&, const std::string&, TPercentage, bool&) { Throw(); };
    StartFile(TextBytes(20000));
    Access::SetErrorCode(Stovrane, 0);

    EXPECT_NO_THROW(Access::WriteFileBlock(Stovrane, Run));

    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotWriteArchive);
    EXPECT_FALSE(Stovrane.ContinueFlag());
    const std::string Written = MemoryBytes();  // signature and one record, block left open
    EXPECT_EQ(Written.size(), 4 + 4 + static_cast<std::size_t>(test::Int32At(Written, 4)));
  }
}

// Remaining claims 50000 bytes but the file ends at 20000, so writing stops at the real end and
// closes the block without an error.
TEST_F(BlockWriterTest, AFileThatShrankEndsItsDataWithoutError) {
  StartFile(TextBytes(20000));
  Run.Remaining = 50000;  // measured before it shrank
  StoreFile();
  const test::TDataBlock Block = test::ParseBlock(MemoryBytes());
  EXPECT_EQ(Block.Data(), TextBytes(20000));
  EXPECT_EQ(Block.End, MemoryBytes().size());
  EXPECT_EQ(Run.Remaining, 0);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Stovrane.ContinueFlag());
}

// When reads fail, only the signature and the end marker are written, and the error is code 1.
TEST_F(BlockWriterTest, AnUnreadableFileRecordsCode1AndEndsTheBlock) {
  StartFile(TextBytes(20000)).FailReads = true;
  StoreFile();
  EXPECT_EQ(MemoryBytes(), std::string("EC2\0\0\0\0\0", 8));
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
  EXPECT_FALSE(Stovrane.ContinueFlag());
}

}  // namespace
}  // namespace stovrane
