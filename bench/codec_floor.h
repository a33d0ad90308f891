// The codec-only floor: what compressing the same chunks costs in memory on
// every core, with no file read or written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stovrane/backup.h"

namespace stovrane::bench {

struct TCodecFloor {
  double Seconds = 0;
  std::int64_t StoredBytes = 0;  // the chunk records' data, compressed or raw
};

// Compresses every 16 KiB chunk of every file of Contents on its own with
// Codec at Level, on Threads threads each with its own compressor.
TCodecFloor MeasureCodecFloor(const std::vector<std::string>& Contents, TCodec Codec, TCompressionLevel Level,
                              unsigned Threads);

}  // namespace stovrane::bench
