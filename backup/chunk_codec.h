// Compression of one chunk and expansion of one record: pure functions,
// bytes in and record out, free of component state (they may run on any
// thread). All zlib calls of the component live in this module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "stovrane/backup.h"
#include "backup/records.h"

namespace stovrane::codec {

using TChunkBuffer = std::array<std::uint8_t, records::ChunkSize>;
// The scratch space of one block: a chunk or record in, its other form out.
struct TChunkBuffers {
  TChunkBuffer Input;
  TChunkBuffer Output;
};

// The zlib level of a compression level: 1, 0, -1, 9 by ordinal.
int ZlibLevel(TCompressionLevel Level);

enum class TCompressResult {
  Compressed,  // Output holds a complete zlib stream of OutputLength bytes
  Raw,         // the stream does not fit 16384 bytes: store the chunk raw
  Failed       // zlib failed: "Compression error"
};

// Compresses Count (<= 16384) bytes on their own, as one complete zlib stream.
TCompressResult CompressChunk(const std::uint8_t* Input, std::size_t Count, TCompressionLevel Level,
                              TChunkBuffer& Output, std::size_t& OutputLength);

// Expands one compressed record of Count (<= 16384) bytes. Output holds
// what was produced (also on failure). False on a zlib error, or when the
// stream does not end within 16384 output bytes.
bool ExpandRecord(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output, std::size_t& OutputLength);

}  // namespace stovrane::codec
