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

TCompressed Compress(const TBytes& Chunk, TCompressionLevel Level) {
  TChunkBuffer Output;
  std::size_t Length = 0;
  const TCompressResult Result = CompressChunk(Chunk.data(), Chunk.size(), Level, Output, Length);
  return {Result, TBytes(Output.begin(), Output.begin() + static_cast<std::ptrdiff_t>(Length))};
}

// Expands Record; the bytes produced, or nullopt when it is refused.
std::optional<TBytes> Expand(const TBytes& Record, std::size_t* Produced = nullptr) {
  TChunkBuffer Output;
  std::size_t Length = 0;
  const bool Ok = ExpandRecord(Record.data(), Record.size(), Output, Length);
  if (Produced != nullptr) *Produced = Length;
  if (!Ok) return std::nullopt;
  return TBytes(Output.begin(), Output.begin() + static_cast<std::ptrdiff_t>(Length));
}

// A zlib stream made outside the codec, of any size.
TBytes ZlibStreamOf(const TBytes& Data) {
  uLongf Length = compressBound(static_cast<uLong>(Data.size()));
  TBytes Stream(Length);
  EXPECT_EQ(compress2(Stream.data(), &Length, Data.data(), static_cast<uLong>(Data.size()), 9), Z_OK);
  Stream.resize(Length);
  return Stream;
}

const TCompressionLevel AllLevels[] = {clFastest, clNone, clDefault, clMax};

TEST(ChunkCodec, LevelTableByOrdinal) {
  EXPECT_EQ(ZlibLevel(clFastest), 1);
  EXPECT_EQ(ZlibLevel(clNone), 0);
  EXPECT_EQ(ZlibLevel(clDefault), -1);
  EXPECT_EQ(ZlibLevel(clMax), 9);
  EXPECT_EQ(Compress(BytesOf("abc"), static_cast<TCompressionLevel>(4)).Result, TCompressResult::Failed);
}

TEST(ChunkCodec, EveryLevelRoundTripsAndFallsBackToRawOnlyWhenTheStreamDoesNotFit) {
  const TBytes Random16384 = BytesOf(test::RandomBytes(16384));
  const TBytes Random10 = BytesOf(test::RandomBytes(10, 7));
  const TBytes Text16384 = BytesOf(test::TextBytes(16384));
  for (const TCompressionLevel Level : AllLevels) {
    SCOPED_TRACE(static_cast<int>(Level));
    EXPECT_EQ(Compress(Random16384, Level).Result, TCompressResult::Raw);

    const TCompressed Small = Compress(Random10, Level);
    ASSERT_EQ(Small.Result, TCompressResult::Compressed);
    EXPECT_GT(Small.Record.size(), Random10.size());  // larger, yet kept compressed
    EXPECT_EQ(Expand(Small.Record), Random10);

    const TCompressed Text = Compress(Text16384, Level);
    if (Level == clNone) {
      EXPECT_EQ(Text.Result, TCompressResult::Raw);  // stored blocks add overhead
    } else {
      ASSERT_EQ(Text.Result, TCompressResult::Compressed);
      EXPECT_EQ(Expand(Text.Record), Text16384);  // fills the output buffer exactly
    }
  }
}

TEST(ChunkCodec, StoredLevelKeepsAShortChunkAsStoredBlocks) {
  const TCompressed Last = Compress(BytesOf(test::RandomBytes(7232)), clNone);
  ASSERT_EQ(Last.Result, TCompressResult::Compressed);
  EXPECT_EQ(Last.Record.size(), 7232u + 2 + 5 + 4);  // zlib header, one stored block, Adler-32
}

TEST(ChunkCodec, ExpansionRefusesDamagedStreams) {
  const TBytes Chunk = BytesOf(test::TextBytes(5000));
  const TBytes Good = Compress(Chunk, clDefault).Record;
  TBytes BadHeader = Good;
  BadHeader[0] ^= 0xFF;
  TBytes BadChecksum = Good;
  BadChecksum.back() ^= 0x01;
  const TBytes Truncated(Good.begin(), Good.end() - 6);
  for (const TBytes& Record : {BadHeader, BadChecksum, Truncated, TBytes{}}) {
    EXPECT_EQ(Expand(Record), std::nullopt);
  }
}

TEST(ChunkCodec, ExpansionRefusesAStreamLargerThanOneChunk) {
  const TBytes Bomb = ZlibStreamOf(TBytes(1 << 20, 0));
  ASSERT_LT(Bomb.size(), 16384u);
  std::size_t Produced = 0;
  EXPECT_EQ(Expand(Bomb, &Produced), std::nullopt);
  EXPECT_EQ(Produced, 16384u);  // stopped at the buffer's end

  const TBytes OneOver = ZlibStreamOf(TBytes(16385, 'a'));
  EXPECT_EQ(Expand(OneOver), std::nullopt);
  EXPECT_EQ(Expand(ZlibStreamOf(TBytes(16384, 'a'))), TBytes(16384, 'a'));
}

TEST(ChunkCodec, OversizedInputIsRefused) {
  const TBytes TooLong(16385, 'a');
  EXPECT_EQ(Compress(TooLong, clFastest).Result, TCompressResult::Failed);
  EXPECT_EQ(Expand(TooLong), std::nullopt);
}

}  // namespace
}  // namespace stovrane::codec
