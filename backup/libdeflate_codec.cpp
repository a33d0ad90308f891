// The libdeflate codec: one-shot zlib-format compression and expansion of a
// whole chunk, faster than zlib; its compressor and decompressor are made
// once and serve every chunk.
#include <libdeflate.h>

#include <memory>

#include "backup/chunk_codec.h"

namespace stovrane::codec {

namespace {

class TLibdeflateCompressor final : public TChunkCompressor {
 public:
  explicit TLibdeflateCompressor(int Level)
      : FCompressor(libdeflate_alloc_compressor(Level), libdeflate_free_compressor) {}

  TCompressResult Compress(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output,
                           std::size_t& OutputLength) override {
    OutputLength = 0;
    if (Count > Output.size() || FCompressor == nullptr) return TCompressResult::Failed;
    // 0 means the stream does not fit the buffer: the chunk is stored raw.
    OutputLength = libdeflate_zlib_compress(FCompressor.get(), Input, Count, Output.data(), Output.size());
    return OutputLength == 0 ? TCompressResult::Raw : TCompressResult::Compressed;
  }

 private:
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> FCompressor;
};

class TLibdeflateExpander final : public TRecordExpander {
 public:
  TLibdeflateExpander() : FDecompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor) {}

  bool Expand(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output, std::size_t& OutputLength) override {
    OutputLength = 0;
    if (Count > Output.size() || FDecompressor == nullptr) return false;
    std::size_t Consumed = 0;
    std::size_t Produced = 0;
    // Bytes after the stream's end are ignored, as zlib ignores them.
    const libdeflate_result Result = libdeflate_zlib_decompress_ex(FDecompressor.get(), Input, Count, Output.data(),
                                                                   Output.size(), &Consumed, &Produced);
    if (Result != LIBDEFLATE_SUCCESS) return false;
    OutputLength = Produced;
    return true;
  }

 private:
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> FDecompressor;
};

}  // namespace

std::unique_ptr<TChunkCompressor> MakeLibdeflateCompressor(int Level) {
  return std::make_unique<TLibdeflateCompressor>(Level);
}

std::unique_ptr<TRecordExpander> MakeLibdeflateExpander() { return std::make_unique<TLibdeflateExpander>(); }

}  // namespace stovrane::codec
