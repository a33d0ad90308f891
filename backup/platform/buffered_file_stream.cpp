/*
 * Reads go through the buffer as read-ahead and writes collect in it, never both at once. Each
 * read, seek or measurement first flushes pending writes, and each write first drops any
 * read-ahead, so the handle's position and contents always agree with FPosition, the caller's
 * position. The buffer's size can be fitted once, before it is made, and large requests bypass it.
 */
#include "backup/platform/buffered_file_stream.h"

#include <algorithm>
#include <cstring>

namespace stovrane::platform {

namespace {

constexpr std::size_t BufferSize = 256 * 1024;
constexpr std::size_t SmallestBuffer = 64 * 1024;

}  // namespace

TBufferedFileStream::TBufferedFileStream(std::string FileName, bool Writable)
    : TFileStream(std::move(FileName)), FWritable(Writable), FCapacity(BufferSize) {}

// Once the buffer exists its size is fixed. Otherwise the size is clamped: 10 KB gives 64 KiB, 1
// MiB gives 256 KiB, and a negative size counts as 0, so it also gives 64 KiB.
void TBufferedFileStream::FitBufferTo(std::int64_t Size) {
  if (FBuffer) return;
  const auto Wanted = static_cast<std::uint64_t>(std::max<std::int64_t>(Size, 0));
  FCapacity = static_cast<std::size_t>(std::clamp<std::uint64_t>(Wanted, SmallestBuffer, BufferSize));
}

char* TBufferedFileStream::OwnBuffer() {
  if (!FBuffer) FBuffer = std::make_unique_for_overwrite<char[]>(FCapacity);
  return FBuffer.get();
}

void TBufferedFileStream::CloseQuietly() noexcept {
  try {
    Close();
  } catch (const EStreamError&) {
    // A destructor cannot report; callers that care call Close().
  }
}

void TBufferedFileStream::RequireOpen() const {
  if (!IsOpen()) throw EStreamError("File \"" + FileName() + "\" is closed");
}

void TBufferedFileStream::FlushWrites() {
  if (FPending == 0) return;
  const std::size_t Pending = FPending;
  FPending = 0;  // a failed flush is reported once, not again by Close
  WriteAll(OwnBuffer(), Pending);
}

void TBufferedFileStream::DropReadAhead() {
  // Reading ahead moved the handle past FPosition, so it is moved back before a write lands.
  if (FReadFirst == FReadLast) return;
  FReadFirst = FReadLast = 0;
  SeekTo(FPosition);
}

std::size_t TBufferedFileStream::Read(void* Buffer, std::size_t Count) {
  RequireOpen();
  // Pending writes must reach the file before it is read back.
  FlushWrites();
  auto* Target = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    if (FReadFirst < FReadLast) {
      const std::size_t Step = std::min(Count - Done, FReadLast - FReadFirst);
      std::memcpy(Target + Done, OwnBuffer() + FReadFirst, Step);
      FReadFirst += Step;
      Done += Step;
      continue;
    }
    // When the request is at least a whole buffer, the data go straight into the caller's memory
    // with no copy.
    if (Count - Done >= FCapacity) {
      const std::size_t Moved = ReadSome(Target + Done, Count - Done);
      if (Moved == 0) break;
      Done += Moved;
      continue;
    }
    FReadFirst = 0;
    FReadLast = ReadSome(OwnBuffer(), FCapacity);
    // At the end of the file the loop stops and a short count is returned.
    if (FReadLast == 0) break;
  }
  FPosition += static_cast<std::int64_t>(Done);
  return Done;
}

std::size_t TBufferedFileStream::Write(const void* Buffer, std::size_t Count) {
  RequireOpen();
  if (!FWritable) throw EStreamError("Cannot write to file \"" + FileName() + "\": it is open for reading");
  DropReadAhead();
  const auto* Source = static_cast<const char*>(Buffer);
  // Flushing first keeps the bytes in order, even when a large write then bypasses the buffer.
  if (FPending + Count > FCapacity) FlushWrites();
  if (Count >= FCapacity) {
    WriteAll(Source, Count);
  } else {
    std::memcpy(OwnBuffer() + FPending, Source, Count);
    FPending += Count;
  }
  FPosition += static_cast<std::int64_t>(Count);
  return Count;
}

void TBufferedFileStream::Seek(std::int64_t Position) {
  RequireOpen();
  FlushWrites();
  FReadFirst = FReadLast = 0;
  if (Position < 0)
    throw EStreamError("Cannot change the position in file \"" + FileName() + "\": the position is negative");
  SeekTo(Position);
  FPosition = Position;
}

std::int64_t TBufferedFileStream::Size() {
  RequireOpen();
  FlushWrites();
  return SizeOnDisk();
}

void TBufferedFileStream::Skip(std::int64_t Count) {
  // Size() also flushes pending writes. Bytes already read ahead are skipped without a system
  // call: with 100 buffered, Skip(40) only advances FReadFirst.
  if (Count < 0 || FPosition + Count > Size())
    throw EStreamError("Cannot read from file \"" + FileName() + "\": the data end early");
  const std::size_t Buffered = FReadLast - FReadFirst;
  if (static_cast<std::uint64_t>(Count) <= Buffered) {
    FReadFirst += static_cast<std::size_t>(Count);
    FPosition += Count;
  } else {
    Seek(FPosition + Count);
  }
}

void TBufferedFileStream::Close() {
  if (!IsOpen()) return;
  // If the flush fails, the handle is still closed before the write failure is rethrown.
  try {
    FlushWrites();
  } catch (const EStreamError&) {
    try {
      CloseHandle();
    } catch (const EStreamError&) {
      // The write failure is the one to report.
    }
    throw;
  }
  CloseHandle();
}

}  // namespace stovrane::platform
