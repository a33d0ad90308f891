#include "backup/chunk_codec.h"

#include <zlib.h>

#include <cstdlib>
#include <iterator>
#include <limits>

namespace stovrane::codec {

namespace {

constexpr int WindowBits = 15;  // zlib header and Adler-32 trailer
constexpr int MemoryLevel = 8;
// What ZlibLevel answers for an ordinal outside the table: zlib refuses it,
// so such a chunk fails instead of being compressed at a guessed level.
constexpr int NoZlibLevel = -2;

voidpf HeapAlloc(voidpf, uInt Items, uInt Size) {
  if (Size != 0 && Items > std::numeric_limits<std::size_t>::max() / Size) return Z_NULL;
  return std::malloc(static_cast<std::size_t>(Items) * Size);
}

void HeapFree(voidpf, voidpf Address) { std::free(Address); }

// One zlib stream with its memory on the program's heap, ended on every path.
class TZlibStream {
 public:
  TZlibStream(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output) {
    FStream.zalloc = HeapAlloc;
    FStream.zfree = HeapFree;
    FStream.opaque = Z_NULL;
    FStream.next_in = const_cast<Bytef*>(Input);  // zlib does not write through it
    FStream.avail_in = static_cast<uInt>(Count);
    FStream.next_out = Output.data();
    FStream.avail_out = static_cast<uInt>(Output.size());
  }
  TZlibStream(const TZlibStream&) = delete;
  TZlibStream& operator=(const TZlibStream&) = delete;

  z_stream* operator->() { return &FStream; }
  z_stream* Get() { return &FStream; }
  // Called with the end function of whatever Init succeeded.
  void EndWith(int (*End)(z_streamp)) { FEnd = End; }
  ~TZlibStream() {
    if (FEnd != nullptr) FEnd(&FStream);
  }

 private:
  z_stream FStream{};
  int (*FEnd)(z_streamp) = nullptr;
};

}  // namespace

int ZlibLevel(TCompressionLevel Level) {
  static constexpr int Levels[] = {1, 0, Z_DEFAULT_COMPRESSION, 9};
  return Level < std::size(Levels) ? Levels[Level] : NoZlibLevel;
}

TCompressResult CompressChunk(const std::uint8_t* Input, std::size_t Count, TCompressionLevel Level,
                              TChunkBuffer& Output, std::size_t& OutputLength) {
  OutputLength = 0;
  if (Count > Output.size()) return TCompressResult::Failed;
  TZlibStream Stream(Input, Count, Output);
  if (deflateInit2(Stream.Get(), ZlibLevel(Level), Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return TCompressResult::Failed;
  Stream.EndWith(deflateEnd);
  const int Result = deflate(Stream.Get(), Z_FINISH);
  OutputLength = Stream->total_out;
  switch (Result) {
    case Z_STREAM_END: return TCompressResult::Compressed;
    case Z_OK: return TCompressResult::Raw;
    default: return TCompressResult::Failed;
  }
}

bool ExpandRecord(const std::uint8_t* Input, std::size_t Count, TChunkBuffer& Output, std::size_t& OutputLength) {
  OutputLength = 0;
  if (Count > Output.size()) return false;
  TZlibStream Stream(Input, Count, Output);
  if (inflateInit2(Stream.Get(), WindowBits) != Z_OK) return false;
  Stream.EndWith(inflateEnd);
  const int Result = inflate(Stream.Get(), Z_NO_FLUSH);
  OutputLength = Stream->total_out;
  // Anything short of the stream's end is refused: a zlib error, a stream
  // cut short, or one that would expand past the 16384-byte buffer.
  return Result == Z_STREAM_END;
}

}  // namespace stovrane::codec
