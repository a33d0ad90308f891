/*
 * Tests reading one data block: a 4-byte signature, then records that each hold an int32 length
 * and that many bytes, ended by a zero length. A positive length marks zlib data and a negative
 * one raw bytes. The fixture fills a memory Source with a block and some trailing bytes, calls
 * ReadBlock through the test access class, and records each OnProgress percent and host pump. The
 * cases cover expansion into file and memory targets, skip mode, a wrong signature, damaged and
 * oversized records, truncation, a failed target write and cancellation.
 */
#include <zlib.h>

#include "support/block_layout.h"
#include "support/fault_streams.h"
#include "support/test_access.h"
#include "support/test_support.h"

namespace stovrane {
namespace {

using Access = TStovraneTestAccess;
using test::Int32Bytes;
using test::RandomBytes;
using test::TextBytes;

// Built with an explicit length because the fourth byte is a NUL; a plain literal would give a
// 3-byte string.
const std::string Signature("EC2\0", 4);
// A zero length is the end-of-block marker.
const std::string EndOfBlock = Int32Bytes(0);

// The negated size marks the bytes as stored raw, so "after" gets the length -5.
std::string RawRecord(const std::string& Chunk) {
  return Int32Bytes(-static_cast<std::int32_t>(Chunk.size())) + Chunk;
}

// A compressed record made by zlib directly, of any expanded size.
std::string ZlibRecord(const std::string& Data) {
  // The buffer is sized to zlib's worst case, compress2 at level 9 lowers Length to the real size,
  // and resize trims the rest.
  uLongf Length = compressBound(static_cast<uLong>(Data.size()));
  std::string Stream(Length, '\0');
  compress2(reinterpret_cast<Bytef*>(Stream.data()), &Length, reinterpret_cast<const Bytef*>(Data.data()),
            static_cast<uLong>(Data.size()), 9);
  Stream.resize(Length);
  // A positive length marks the record as compressed.
  return Int32Bytes(static_cast<std::int32_t>(Stream.size())) + Stream;
}

class BlockReaderTest : public test::ComponentTest {
 protected:
  // Sets the state ReadBlock expects during a restore: the continue flag, the file name that the
  // progress handler checks, and a total of 40000, which is the three records' 16384 + 16384 +
  // 7232 expanded bytes.
  BlockReaderTest() {
    Stovrane.OnProgress = [this](TStovrane&, const std::string& Filename, TPercentage Percent, bool&) {
      EXPECT_EQ(Filename, "/restore/file");
      Percents.push_back(Percent);
    };
    Access::SetContinueFlag(Stovrane, true);
    Access::SetCurrentFile(Stovrane, "/restore/file");
    Access::SetTotalSize(Stovrane, 40000);
  }

  // Source holds Bytes and a few bytes of what follows the block.
  void Read(const std::string& Bytes, platform::TStream* Dest, bool Extract = true) {
    // The 4 bytes after the block let the tests check that the reader stops exactly at the block's
    // end.
    Source.WriteBuffer(Bytes.data(), Bytes.size());
    Source.WriteBuffer("next", 4);
    Source.Seek(0);
    Access::ReadBlock(Stovrane, Source, Dest, Extract);
  }

  platform::TMemoryStream Source;
  std::vector<TPercentage> Percents;
  const std::string Text = TextBytes(16384);
  const std::string Random = RandomBytes(16384);
  const std::string Rest = TextBytes(7232);
  // Holds a compressed, a raw and a compressed record, 40000 expanded bytes in all, so it matches
  // the total size.
  const std::string ThreeRecords = Signature + ZlibRecord(Text) + RawRecord(Random) + ZlibRecord(Rest) + EndOfBlock;
};

// Percents are truncated: 16384/40000 gives 40, 32768/40000 gives 81, 40000 gives 100, and the end
// marker reports 100 again, so there are four reports and four pumps.
TEST_F(BlockReaderTest, ExpandsIntoAFileWithProgressAfterEveryRecord) {
  test::TFakeFileStream Target("");
  Read(ThreeRecords, &Target);
  EXPECT_EQ(Target.Contents(), Text + Random + Rest);
  EXPECT_EQ(Source.Position(), static_cast<std::int64_t>(ThreeRecords.size()));
  EXPECT_EQ(Stovrane.BytesDone(), 40000);
  EXPECT_EQ(Percents, (std::vector<TPercentage>{40, 81, 100, 100}));  // the end of block reports too
  EXPECT_EQ(Host.Pumps, 4);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Stovrane.ContinueFlag());
}

// With no records, only the end marker reports, and the reader stops after 8 bytes: the signature
// and the zero length.
TEST_F(BlockReaderTest, EmptyFileBlockReportsOnceAndAddsNothing) {
  test::TFakeFileStream Target("");
  Read(Signature + EndOfBlock, &Target);
  EXPECT_EQ(Target.Contents(), "");
  EXPECT_EQ(Stovrane.BytesDone(), 0);
  EXPECT_EQ(Percents.size(), 1u);
  EXPECT_EQ(Source.Position(), 8);
}

// A memory target gets the expanded bytes but no progress. Skip mode then reads the same bytes and
// writes none, and it still pumps once per record and once at the end, so the count goes from 4 to
// 8.
TEST_F(BlockReaderTest, MemoryTargetAndSkipModeReportNoProgress) {
  platform::TMemoryStream Memory;
  Read(ThreeRecords, &Memory);
  EXPECT_EQ(std::string(Memory.Data().begin(), Memory.Data().end()), Text + Random + Rest);
  EXPECT_EQ(Host.Pumps, 4);

  platform::TMemoryStream Unused;
  Source.Seek(0);
  Access::ReadBlock(Stovrane, Source, &Unused, false);
  EXPECT_EQ(Source.Position(), static_cast<std::int64_t>(ThreeRecords.size()));
  EXPECT_EQ(Unused.Size(), 0);
  EXPECT_EQ(Host.Pumps, 8);

  EXPECT_TRUE(Percents.empty());
  EXPECT_EQ(Stovrane.BytesDone(), 0);
}

// A wrong fourth byte throws, with the stream's name in the message, and leaves the error code at
// 0.
TEST_F(BlockReaderTest, WrongSignatureIsAnExceptionNotACode) {
  platform::TMemoryStream Memory;
  try {
    Read(std::string("EC2\x01", 4) + EndOfBlock, &Memory);
    FAIL() << "accepted";
  } catch (const EStovraneError& Error) {
    EXPECT_STREQ(Error.what(), "Invalid archive type: memory");
  }
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
}

// In each case the reader sets ecCompressionError, clears the continue flag and never reaches the
// "after" record. A length above 16384 of either sign, or INT32_MIN, is refused after 8 bytes,
// even in skip mode. The bomb writes only its first 16384 zeros. The bad checksum still writes its
// expanded data.
TEST_F(BlockReaderTest, DamagedRecordStopsTheBlockWithCode6) {
  // 1 MiB of zeros compresses to a small record but expands far past one chunk.
  const std::string Bomb = ZlibRecord(std::string(1 << 20, '\0'));
  std::string BadChecksum = ZlibRecord(Rest);
  // The last byte of a zlib stream belongs to its Adler-32 trailer.
  BadChecksum.back() ^= 0x01;
  const std::string After = RawRecord("after") + EndOfBlock;
  const struct {
    const char* Label;
    std::string Record;
    bool Extract;
    std::string Written;          // what reached the target
    std::size_t SourcePosition;   // where the reader stopped
  } Cases[] = {
      {"length 16385", Int32Bytes(16385) + std::string(16385, 'x'), true, "", 8},
      {"length -16385", Int32Bytes(-16385) + std::string(16385, 'x'), true, "", 8},
      {"smallest int32", Int32Bytes(-2147483647 - 1), true, "", 8},
      {"length 16385 skipped", Int32Bytes(16385) + std::string(16385, 'x'), false, "", 8},
      {"zlib bomb", Bomb, true, std::string(16384, '\0'), 4 + Bomb.size()},
      {"bad checksum", BadChecksum, true, Rest, 4 + BadChecksum.size()},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    // Resets the source, flags and code so that each case starts as a fresh read.
    Source = platform::TMemoryStream();
    Access::SetContinueFlag(Stovrane, true);
    Access::SetErrorCode(Stovrane, 0);
    test::TFakeFileStream Target("");

    Read(Signature + Case.Record + After, Case.Extract ? &Target : nullptr, Case.Extract);

    EXPECT_EQ(Stovrane.ErrorCode(), ecCompressionError);
    EXPECT_FALSE(Stovrane.ContinueFlag());
    EXPECT_EQ(Target.Contents(), Case.Written);
    EXPECT_EQ(Source.Position(), static_cast<std::int64_t>(Case.SourcePosition));
  }
}

// Cutting a block inside the record data (50 bytes) or inside the length field (2 bytes) lets the
// stream's own EStreamError escape, whether or not the reader extracts.
TEST_F(BlockReaderTest, TruncatedBlockFailsWithTheStreamsError) {
  const std::string Truncated[] = {Signature + ZlibRecord(Text).substr(0, 50), Signature + RawRecord(Random).substr(0, 2)};
  for (const std::string& Bytes : Truncated) {
    for (const bool Extract : {true, false}) {
      platform::TMemoryStream Cut;
      Cut.WriteBuffer(Bytes.data(), Bytes.size());
      Cut.Seek(0);
      platform::TMemoryStream Memory;
      EXPECT_THROW(Access::ReadBlock(Stovrane, Cut, Extract ? &Memory : nullptr, Extract), platform::EStreamError);
    }
  }
}

// The target refuses its first write, so the error is code 1, and the reader stops after the first
// record instead of reading on.
TEST_F(BlockReaderTest, FailedTargetWriteRecordsCode1AndStops) {
  test::TFailingStream Full(1);
  Read(ThreeRecords, &Full);
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Full.Writes(), 1);
  EXPECT_EQ(Source.Position(), static_cast<std::int64_t>(Signature.size() + ZlibRecord(Text).size()));
}

// Clearing Continue in the first progress report keeps that record's data, stops before the next
// record, and sets no error code.
TEST_F(BlockReaderTest, CancelStopsAfterTheRecordInHand) {
  test::TFakeFileStream Target("");
  Stovrane.OnProgress = [](TStovrane&, const std::string&, TPercentage, bool& Continue) { Continue = false; };
  Read(ThreeRecords, &Target);
  EXPECT_EQ(Target.Contents(), Text);
  EXPECT_EQ(Source.Position(), static_cast<std::int64_t>(Signature.size() + ZlibRecord(Text).size()));
  EXPECT_EQ(Stovrane.ErrorCode(), 0);

  // A cleared flag on entry: the signature is read and nothing more.
  Source.Seek(0);
  Access::ReadBlock(Stovrane, Source, &Target, true);
  EXPECT_EQ(Source.Position(), 4);
  EXPECT_FALSE(Stovrane.ContinueFlag());
}

}  // namespace
}  // namespace stovrane
