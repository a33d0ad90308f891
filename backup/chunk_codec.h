// Compression of one chunk and expansion of one record, with zlib or
// libdeflate: bytes in and record out, free of component state (an object
// may run on any thread, one thread at a time). Every zlib and libdeflate
// call of the component lives behind this interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "backup/records.h"
#include "stovrane/backup.h"

namespace stovrane::codec {

using TChunkBuffer = std::array<std::uint8_t, records::ChunkSize>;
// The scratch space of one block: a chunk or record in, its other form out.
struct TChunkBuffers {
  TChunkBuffer Input;
  TChunkBuffer Output;
};

// The zlib level of a compression level: 1, 0, -1, 9 by ordinal.
int ZlibLevel(TCompressionLevel Level);
// The libdeflate level of a compression level: 1, 0, 6, 9 by ordinal.
int LibdeflateLevel(TCompressionLevel Level);

enum class TCompressResult {
  Compressed,  // Output holds a complete zlib stream of OutputLength bytes
  Raw,         // the stream does not fit 16384 bytes: store the chunk raw
  Failed       // the codec failed: "Compression error"
};

// Compresses chunk after chunk at one level, each on its own as one
// complete zlib stream; its state is made once and reset for every chunk.
class TChunkCompressor {
 public:
  virtual ~TChunkCompressor() = default;
  // Compresses Count (<= 16384) bytes.
  virtual TCompressResult Compress(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output,
                                   std::size_t& OutputLength) = 0;
};

// Expands record after record, each a complete zlib stream.
class TRecordExpander {
 public:
  virtual ~TRecordExpander() = default;
  // Expands one record of Count (<= 16384) bytes. False on a damaged stream
  // or one that does not end within 16384 output bytes. With zlib, Output
  // holds what was produced before a failure; libdeflate produces nothing then.
  virtual bool Expand(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output,
                      std::size_t& OutputLength) = 0;
};

// A level outside the table gives a compressor whose every chunk fails.
std::unique_ptr<TChunkCompressor> MakeCompressor(TCodec Codec, TCompressionLevel Level);
std::unique_ptr<TRecordExpander> MakeExpander(TCodec Codec);

// The implementations, one file each.
std::unique_ptr<TChunkCompressor> MakeZlibCompressor(int Level);
std::unique_ptr<TRecordExpander> MakeZlibExpander();
std::unique_ptr<TChunkCompressor> MakeLibdeflateCompressor(int Level);
std::unique_ptr<TRecordExpander> MakeLibdeflateExpander();

}  // namespace stovrane::codec
