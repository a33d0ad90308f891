// The zlib codec: one deflate and one inflate stream, each set up once and
// reset for every chunk or record. A reset stream behaves exactly like a
// fresh one, so every chunk is still a complete stream of its own.
#include <zlib.h>

#include <cstdlib>
#include <limits>

#include "backup/chunk_codec.h"

namespace stovrane::codec {

namespace {

constexpr int WindowBits = 15;  // zlib header and Adler-32 trailer
constexpr int MemoryLevel = 8;

voidpf HeapAlloc(voidpf, uInt Items, uInt Size) {
  if (Size != 0 && Items > std::numeric_limits<std::size_t>::max() / Size) return Z_NULL;
  return std::malloc(static_cast<std::size_t>(Items) * Size);
}

void HeapFree(voidpf, voidpf Address) { std::free(Address); }

// A z_stream with its memory on the program's heap, ended with whatever
// its Init set up.
class TZlibStream {
 public:
  TZlibStream() {
    FStream.zalloc = HeapAlloc;
    FStream.zfree = HeapFree;
    FStream.opaque = Z_NULL;
  }
  TZlibStream(const TZlibStream&) = delete;
  TZlibStream& operator=(const TZlibStream&) = delete;
  ~TZlibStream() {
    if (FEnd != nullptr) FEnd(&FStream);
  }

  z_stream* Get() { return &FStream; }
  bool Ready() const { return FEnd != nullptr; }
  // Called once Init has succeeded, with the matching end function.
  void EndWith(int (*End)(z_streamp)) { FEnd = End; }
  void Attach(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output) {
    FStream.next_in = const_cast<Bytef*>(Input);  // zlib does not write through it
    FStream.avail_in = static_cast<uInt>(Count);
    FStream.next_out = Output.data();
    FStream.avail_out = static_cast<uInt>(Output.size());
  }

 private:
  z_stream FStream{};
  int (*FEnd)(z_streamp) = nullptr;
};

class TZlibCompressor final : public TChunkCompressor {
 public:
  explicit TZlibCompressor(int Level) {
    if (deflateInit2(FStream.Get(), Level, Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK)
      FStream.EndWith(deflateEnd);
  }

  TCompressResult Compress(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output,
                           std::size_t& OutputLength) override {
    OutputLength = 0;
    if (Count > Output.size() || !FStream.Ready() || deflateReset(FStream.Get()) != Z_OK)
      return TCompressResult::Failed;
    FStream.Attach(Input, Count, Output);
    const int Result = deflate(FStream.Get(), Z_FINISH);
    OutputLength = FStream.Get()->total_out;
    switch (Result) {
      case Z_STREAM_END: return TCompressResult::Compressed;
      case Z_OK: return TCompressResult::Raw;
      default: return TCompressResult::Failed;
    }
  }

 private:
  TZlibStream FStream;
};

class TZlibExpander final : public TRecordExpander {
 public:
  TZlibExpander() {
    if (inflateInit2(FStream.Get(), WindowBits) == Z_OK) FStream.EndWith(inflateEnd);
  }

  bool Expand(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output, std::size_t& OutputLength) override {
    OutputLength = 0;
    if (Count > Output.size() || !FStream.Ready() || inflateReset(FStream.Get()) != Z_OK) return false;
    FStream.Attach(Input, Count, Output);
    const int Result = inflate(FStream.Get(), Z_NO_FLUSH);
    OutputLength = FStream.Get()->total_out;
    // Anything short of the stream's end is refused: a zlib error, a stream
    // cut short, or one that would expand past the 16384-byte buffer.
    return Result == Z_STREAM_END;
  }

 private:
  TZlibStream FStream;
};

}  // namespace

std::unique_ptr<TChunkCompressor> MakeZlibCompressor(int Level) { return std::make_unique<TZlibCompressor>(Level); }

std::unique_ptr<TRecordExpander> MakeZlibExpander() { return std::make_unique<TZlibExpander>(); }

}  // namespace stovrane::codec
