/*
 * Checks the chunk codecs in both directions: what each compression level yields (compressed, raw
 * fallback or failure), round trips, reading records the other codec wrote, and refusal of
 * damaged, oversized and over-expanding streams. Helpers wrap MakeCompressor and MakeExpander so
 * that a test sees a result plus the record as a byte vector cut to the reported length. The
 * parameterised suite runs each TEST_P once for zlib and once for libdeflate, while two plain
 * tests cover the level tables and the reuse of zlib state. Input and expanded output are both
 * held to 16384 bytes.
 */
#include "backup/chunk_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <vector>

#include "support/test_support.h"

namespace stovrane::codec {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes BytesOf(const std::string& Text) { return {Text.begin(), Text.end()}; }

struct TCompressed {
  TCompressResult Result;
  TBytes Record;
};

// Reuses the given compressor, so a test can feed one instance several chunks; only the first
// Length bytes of the buffer belong to the record.
TCompressed Compress(TChunkCompressor& Compressor, const TBytes& Chunk) {
  TChunkBuffer Output;
  std::size_t Length = 0;
  const TCompressResult Result = Compressor.Compress(Chunk.data(), Chunk.size(), Output, Length);
  return {Result, TBytes(Output.begin(), Output.begin() + static_cast<std::ptrdiff_t>(Length))};
}

TCompressed Compress(TCodec Codec, const TBytes& Chunk, TCompressionLevel Level) {
  return Compress(*MakeCompressor(Codec, Level), Chunk);
}

// Expands Record; the bytes produced, or nullopt when it is refused.
std::optional<TBytes> Expand(TCodec Codec, const TBytes& Record, std::size_t* Produced = nullptr) {
  TChunkBuffer Output;
  std::size_t Length = 0;
  // Produced is set even when expansion fails, so a test can see how far a refused stream got.
  const bool Ok = MakeExpander(Codec)->Expand(Record.data(), Record.size(), Output, Length);
  if (Produced != nullptr) *Produced = Length;
  if (!Ok) return std::nullopt;
  return TBytes(Output.begin(), Output.begin() + static_cast<std::ptrdiff_t>(Length));
}

// A zlib stream made outside the codec, of any size.
TBytes ZlibStreamOf(const TBytes& Data) {
  // compressBound gives the worst-case size and compress2 shrinks Length to what it wrote; this
  // path has no chunk limit, so it can build streams that expand past 16384 bytes.
  uLongf Length = compressBound(static_cast<uLong>(Data.size()));
  TBytes Stream(Length);
  EXPECT_EQ(compress2(Stream.data(), &Length, Data.data(), static_cast<uLong>(Data.size()), 9), Z_OK);
  Stream.resize(Length);
  return Stream;
}

const TCompressionLevel AllLevels[] = {clFastest, clNone, clDefault, clMax};

TEST(ChunkCodec, LevelTablesByOrdinal) {
  // zlib takes -1 for its default level, libdeflate a plain 6; both take 0 for stored data.
  EXPECT_EQ(ZlibLevel(clFastest), 1);
  EXPECT_EQ(ZlibLevel(clNone), 0);
  EXPECT_EQ(ZlibLevel(clDefault), -1);
  EXPECT_EQ(ZlibLevel(clMax), 9);
  EXPECT_EQ(LibdeflateLevel(clFastest), 1);
  EXPECT_EQ(LibdeflateLevel(clNone), 0);
  EXPECT_EQ(LibdeflateLevel(clDefault), 6);
  EXPECT_EQ(LibdeflateLevel(clMax), 9);
}

TEST(ChunkCodec, ReusedZlibStateGivesTheBytesOfAFreshStream) {
  const TBytes Text = BytesOf(test::TextBytes(9000));
  const TBytes Other = BytesOf(test::RandomBytes(3000, 5));
  for (const TCompressionLevel Level : AllLevels) {
    SCOPED_TRACE(static_cast<int>(Level));
    const auto Compressor = MakeCompressor(cdZlib, Level);
    const TCompressed First = Compress(*Compressor, Text);
    // Compressing a different chunk between the two identical ones would change the third record
    // if any stream state survived from one call to the next.
    Compress(*Compressor, Other);
    EXPECT_EQ(Compress(*Compressor, Text).Record, First.Record);
    // A stream made by zlib's one-call interface at the same level.
    uLongf Length = compressBound(static_cast<uLong>(Text.size()));
    TBytes Reference(Length);
    ASSERT_EQ(compress2(Reference.data(), &Length, Text.data(), static_cast<uLong>(Text.size()), ZlibLevel(Level)),
              Z_OK);
    Reference.resize(Length);
    // The first record must equal zlib's own one-call output at the mapped level, byte for byte.
    EXPECT_EQ(First.Record, Reference);
  }
}

class EveryCodec : public ::testing::TestWithParam<TCodec> {};

TEST_P(EveryCodec, UnknownLevelFails) {
  // Level ordinal 4 lies past the four listed levels, and Compress must report Failed rather than
  // pick one.
  EXPECT_EQ(Compress(GetParam(), BytesOf("abc"), static_cast<TCompressionLevel>(4)).Result, TCompressResult::Failed);
}

TEST_P(EveryCodec, EveryLevelRoundTripsAndFallsBackToRawOnlyWhenTheStreamDoesNotFit) {
  const TCodec Codec = GetParam();
  const TBytes Random16384 = BytesOf(test::RandomBytes(16384));
  const TBytes Random10 = BytesOf(test::RandomBytes(10, 7));
  const TBytes Text16384 = BytesOf(test::TextBytes(16384));
  for (const TCompressionLevel Level : AllLevels) {
    SCOPED_TRACE(static_cast<int>(Level));
    // Random data barely compress, so a full 16384-byte chunk yields a stream that does not fit
    // the buffer and is kept raw.
    EXPECT_EQ(Compress(Codec, Random16384, Level).Result, TCompressResult::Raw);

    // A 10-byte random chunk grows under compression but still fits, so it stays compressed: raw
    // is chosen for lack of space, not for lack of gain.
    const TCompressed Small = Compress(Codec, Random10, Level);
    ASSERT_EQ(Small.Result, TCompressResult::Compressed);
    EXPECT_GT(Small.Record.size(), Random10.size());  // larger, yet kept compressed
    EXPECT_EQ(Expand(Codec, Small.Record), Random10);

    const TCompressed Text = Compress(Codec, Text16384, Level);
    if (Level == clNone) {
      EXPECT_EQ(Text.Result, TCompressResult::Raw);  // stored blocks add overhead
    } else {
      ASSERT_EQ(Text.Result, TCompressResult::Compressed);
      EXPECT_EQ(Expand(Codec, Text.Record), Text16384);  // fills the output buffer exactly
    }
  }
}

TEST_P(EveryCodec, StoredLevelKeepsAShortChunkAsStoredBlocks) {
  const TCompressed Last = Compress(GetParam(), BytesOf(test::RandomBytes(7232)), clNone);
  ASSERT_EQ(Last.Result, TCompressResult::Compressed);
  EXPECT_EQ(Last.Record.size(), 7232u + 2 + 5 + 4);  // zlib header, one stored block, Adler-32
}

TEST_P(EveryCodec, ReadsWhatTheOtherCodecWrote) {
  const TCodec Codec = GetParam();
  // Each codec must read the records the other wrote, at every level.
  const TCodec Other = Codec == cdZlib ? cdLibdeflate : cdZlib;
  const TBytes Text = BytesOf(test::TextBytes(12000));
  for (const TCompressionLevel Level : AllLevels) {
    SCOPED_TRACE(static_cast<int>(Level));
    EXPECT_EQ(Expand(Codec, Compress(Other, Text, Level).Record), Text);
  }
}

TEST_P(EveryCodec, ExpansionRefusesDamagedStreams) {
  const TCodec Codec = GetParam();
  const TBytes Chunk = BytesOf(test::TextBytes(5000));
  const TBytes Good = Compress(Codec, Chunk, clDefault).Record;
  TBytes BadHeader = Good;
  // The damage covers the header's first byte, the last byte of the Adler-32 trailer, the loss of
  // six final bytes, and an empty record.
  BadHeader[0] ^= 0xFF;
  TBytes BadChecksum = Good;
  BadChecksum.back() ^= 0x01;
  const TBytes Truncated(Good.begin(), Good.end() - 6);
  for (const TBytes& Record : {BadHeader, BadChecksum, Truncated, TBytes{}}) {
    EXPECT_EQ(Expand(Codec, Record), std::nullopt);
  }
}

TEST_P(EveryCodec, ExpansionRefusesAStreamLargerThanOneChunk) {
  const TCodec Codec = GetParam();
  // 1 MiB of zeros compresses to under one chunk, so the record passes any size check yet would
  // expand far past the buffer.
  const TBytes Bomb = ZlibStreamOf(TBytes(1 << 20, 0));
  ASSERT_LT(Bomb.size(), 16384u);
  std::size_t Produced = 0;
  EXPECT_EQ(Expand(Codec, Bomb, &Produced), std::nullopt);
  EXPECT_LE(Produced, 16384u);  // never past the buffer's end

  // 16385 bytes, one past the chunk, must be refused, while exactly 16384 must come back whole.
  const TBytes OneOver = ZlibStreamOf(TBytes(16385, 'a'));
  EXPECT_EQ(Expand(Codec, OneOver), std::nullopt);
  EXPECT_EQ(Expand(Codec, ZlibStreamOf(TBytes(16384, 'a'))), TBytes(16384, 'a'));
}

TEST_P(EveryCodec, OversizedInputIsRefused) {
  const TBytes TooLong(16385, 'a');
  // A chunk longer than 16384 bytes is refused on both sides rather than cut short.
  EXPECT_EQ(Compress(GetParam(), TooLong, clFastest).Result, TCompressResult::Failed);
  EXPECT_EQ(Expand(GetParam(), TooLong), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EveryCodec, ::testing::Values(cdZlib, cdLibdeflate),
                         [](const ::testing::TestParamInfo<TCodec>& Info) {
                           // Each instantiation gets a readable suffix instead of the parameter's
                           // index.
                           return Info.param == cdZlib ? std::string("Zlib") : std::string("Libdeflate");
                         });

}  // namespace
}  // namespace stovrane::codec
