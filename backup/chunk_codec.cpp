#include "backup/chunk_codec.h"

#include <iterator>

namespace stovrane::codec {

namespace {

// Stands in for a compression level outside the table: every chunk fails
// instead of being compressed at a guessed level.
class TFailingCompressor final : public TChunkCompressor {
 public:
  TCompressResult Compress(const std::uint8_t*, std::size_t, TChunkBuffer&, std::size_t& OutputLength) override {
    OutputLength = 0;
    return TCompressResult::Failed;
  }
};

bool IsKnownLevel(TCompressionLevel Level) { return Level <= clMax; }

}  // namespace

int ZlibLevel(TCompressionLevel Level) {
  static constexpr int Levels[] = {1, 0, -1, 9};
  return IsKnownLevel(Level) ? Levels[Level] : -2;
}

int LibdeflateLevel(TCompressionLevel Level) {
  static constexpr int Levels[] = {1, 0, 6, 9};
  return IsKnownLevel(Level) ? Levels[Level] : -1;
}

// Without libdeflate in the build both factories give zlib's codec.
#ifdef STOVRANE_HAS_LIBDEFLATE
std::unique_ptr<TChunkCompressor> MakeCompressor(TCodec Codec, TCompressionLevel Level) {
  if (!IsKnownLevel(Level)) return std::make_unique<TFailingCompressor>();
  if (Codec == cdLibdeflate) return MakeLibdeflateCompressor(LibdeflateLevel(Level));
  return MakeZlibCompressor(ZlibLevel(Level));
}

std::unique_ptr<TRecordExpander> MakeExpander(TCodec Codec) {
  return Codec == cdLibdeflate ? MakeLibdeflateExpander() : MakeZlibExpander();
}
#else
std::unique_ptr<TChunkCompressor> MakeCompressor(TCodec, TCompressionLevel Level) {
  if (!IsKnownLevel(Level)) return std::make_unique<TFailingCompressor>();
  return MakeZlibCompressor(ZlibLevel(Level));
}

std::unique_ptr<TRecordExpander> MakeExpander(TCodec) { return MakeZlibExpander(); }
#endif

}  // namespace stovrane::codec

namespace stovrane {

bool CodecAvailable(TCodec Codec) {
#ifdef STOVRANE_HAS_LIBDEFLATE
  return Codec == cdZlib || Codec == cdLibdeflate;
#else
  return Codec == cdZlib;
#endif
}

}  // namespace stovrane
