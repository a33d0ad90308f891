/*
 * Implements the shared stream loops and three concrete streams. TStream's ReadBuffer, WriteBuffer
 * and Skip call the virtual Read or Write repeatedly until the full count has moved, and they
 * throw EStreamError on a zero-byte result. TMemoryStream reads and writes a byte vector up to a
 * fixed capacity. TStdInStream and TStdOutStream wrap a std::istream and a std::ostream, keep
 * their own position count, and accept a seek only to the position they already hold.
 */
#include "stovrane/stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <ostream>

namespace stovrane::platform {

namespace {

[[noreturn]] void ThrowEndOfData(const TStream& Stream) {
  throw EStreamError("Cannot read from " + Stream.Name() + ": the data end early");
}

[[noreturn]] void ThrowCannotSeek(const TStream& Stream) {
  throw EStreamError("Cannot change the position of " + Stream.Name());
}

}  // namespace

void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  auto* Bytes = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const std::size_t Moved = Read(Bytes + Done, Count - Done);
    // Zero from Read means the data ended before Count bytes arrived, so the loop stops rather
    // than retrying.
    if (Moved == 0) ThrowEndOfData(*this);
    Done += Moved;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const std::size_t Moved = Write(Bytes + Done, Count - Done);
    if (Moved == 0) throw EStreamError("Cannot write to " + Name());
    Done += Moved;
  }
}

void TStream::Skip(std::int64_t Count) {
  std::array<char, 65536> Scratch;
  while (Count > 0) {
    // Each pass reads at most 65536 bytes into the scratch array. For example, a Count of 100000
    // reads 65536 bytes and then 34464.
    const std::size_t Step = static_cast<std::size_t>(std::min<std::int64_t>(Count, Scratch.size()));
    const std::size_t Moved = Read(Scratch.data(), Step);
    if (Moved == 0) ThrowEndOfData(*this);
    Count -= static_cast<std::int64_t>(Moved);
  }
}

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
  // A position at or past the end reads nothing, including after a seek beyond the data.
  if (FPosition >= FData.size()) return 0;
  const std::size_t Moved = std::min(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, Moved);
  FPosition += Moved;
  return Moved;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  // Writes are clipped to FCapacity. With a capacity of 10 at position 8, at most 2 bytes go in. A
  // full stream returns 0, which makes WriteBuffer throw.
  Count = std::min(Count, FCapacity > FPosition ? FCapacity - FPosition : 0);
  if (Count == 0) return 0;
  // After a seek past the data, resize fills the gap with zero bytes.
  if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

void TMemoryStream::Seek(std::int64_t Position) {
  if (Position < 0) ThrowCannotSeek(*this);
  FPosition = static_cast<std::size_t>(Position);
}

std::size_t TStdInStream::Read(void* Buffer, std::size_t Count) {
  FIn.read(static_cast<char*>(Buffer), static_cast<std::streamsize>(Count));
  if (FIn.bad()) throw EStreamError("Cannot read from " + Name());
  // gcount is the number of bytes actually read. At end of input it is less than Count, because
  // eof and fail are set but bad is not.
  const std::int64_t Moved = FIn.gcount();
  FPosition += Moved;
  return static_cast<std::size_t>(Moved);
}

std::size_t TStdInStream::Write(const void*, std::size_t) {
  throw EStreamError("Cannot write to " + Name() + ": it is open for reading");
}

void TStdInStream::Seek(std::int64_t Position) {
  // Input is read once and in order, so only a seek to the current position is allowed.
  if (Position != FPosition) ThrowCannotSeek(*this);
}

std::int64_t TStdInStream::Size() {
  // Asked of the buffer, so that an unseekable stream keeps its state.
  std::streambuf* Buffer = FIn.rdbuf();
  if (Buffer == nullptr) return -1;
  // Both offsets are measured on the buffer, and the current one is restored before returning. A
  // value of -1 means the size is unknown.
  const std::streampos Current = Buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (Current == std::streampos(-1)) return -1;
  const std::streampos End = Buffer->pubseekoff(0, std::ios::end, std::ios::in);
  Buffer->pubseekpos(Current, std::ios::in);
  if (End == std::streampos(-1)) return -1;
  // The size is the bytes already consumed plus those left between the buffer's current offset and
  // its end.
  return FPosition + static_cast<std::int64_t>(End - Current);
}

void TStdInStream::Skip(std::int64_t Count) {
  if (Count <= 0) return;
  FIn.ignore(static_cast<std::streamsize>(Count));
  if (FIn.bad()) throw EStreamError("Cannot read from " + Name());
  const std::int64_t Moved = FIn.gcount();
  FPosition += Moved;
  // Fewer ignored bytes than asked means the input ended; FPosition still counts the bytes that
  // were skipped.
  if (Moved < Count) ThrowEndOfData(*this);
}

std::size_t TStdOutStream::Read(void*, std::size_t) {
  throw EStreamError("Cannot read from " + Name() + ": it is open for writing");
}

std::size_t TStdOutStream::Write(const void* Buffer, std::size_t Count) {
  FOut.write(static_cast<const char*>(Buffer), static_cast<std::streamsize>(Count));
  if (!FOut) throw EStreamError("Cannot write to " + Name());
  // Reaching this line means the whole Count was written, so the position advances by all of it.
  FPosition += static_cast<std::int64_t>(Count);
  return Count;
}

void TStdOutStream::Seek(std::int64_t Position) {
  if (Position != FPosition) ThrowCannotSeek(*this);
}

void TStdOutStream::Flush() {
  FOut.flush();
  if (!FOut) throw EStreamError("Cannot write to " + Name());
}

}  // namespace stovrane::platform
