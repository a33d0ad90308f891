/*
 * Splits every file into chunks the size of the codec buffer, then has the workers claim chunks
 * one at a time from a shared atomic index, compress each chunk on its own and add up the stored
 * bytes; the clock covers starting, running and joining the threads, but not the splitting.
 */
#include "bench/codec_floor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "backup/chunk_codec.h"

namespace stovrane::bench {

namespace {

struct TChunk {
  const std::uint8_t* Data;
  std::size_t Count;
};

std::vector<TChunk> ChunksOf(const std::vector<std::string>& Contents) {
  std::vector<TChunk> Chunks;
  // With 16384-byte chunks, a 40000-byte file gives chunks of 16384, 16384 and 7232 bytes, and an
  // empty file gives none.
  const std::size_t Size = codec::TChunkBuffer().size();
  for (const std::string& File : Contents)
    for (std::size_t Start = 0; Start < File.size(); Start += Size)
      Chunks.push_back(
          {reinterpret_cast<const std::uint8_t*>(File.data()) + Start, std::min(Size, File.size() - Start)});
  return Chunks;
}

}  // namespace

TCodecFloor MeasureCodecFloor(const std::vector<std::string>& Contents, TCodec Codec, TCompressionLevel Level,
                              unsigned Threads) {
  const std::vector<TChunk> Chunks = ChunksOf(Contents);
  std::atomic<std::size_t> Next{0};
  std::atomic<std::int64_t> Stored{0};
  const auto Worker = [&] {
    const auto Compressor = codec::MakeCompressor(Codec, Level);
    codec::TChunkBuffer Output;
    std::int64_t Mine = 0;
    for (std::size_t I = Next++; I < Chunks.size(); I = Next++) {
      std::size_t Length = 0;
      const auto Result = Compressor->Compress(Chunks[I].Data, Chunks[I].Count, Output, Length);
      // A Raw or Failed result counts the chunk's own size.
      Mine += static_cast<std::int64_t>(Result == codec::TCompressResult::Compressed ? Length : Chunks[I].Count);
    }
    Stored += Mine;
  };
  const auto Start = std::chrono::steady_clock::now();
  std::vector<std::thread> Pool;
  // At least one thread runs, even when Threads is 0.
  for (unsigned I = 0; I < std::max(1u, Threads); ++I) Pool.emplace_back(Worker);
  for (std::thread& Thread : Pool) Thread.join();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(), Stored.load()};
}

}  // namespace stovrane::bench
