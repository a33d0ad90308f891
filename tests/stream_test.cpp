/*
 * Tests the stream classes: a growable in-memory stream, an input adapter over a std::istream and
 * an output adapter over a std::ostream. They check sizes, positions, short reads, and the
 * EStreamError raised when an exact read, skip, seek or write cannot be met. Two stream buffers
 * stand in for an unseekable pipe and a device that fills up.
 */
#include "stovrane/stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

namespace stovrane::platform {
namespace {

// Reads up to Count bytes, then trims the string to the count Read returns, so a read at the end
// yields an empty string rather than throwing.
std::string ReadAll(TStream& Stream, std::size_t Count) {
  std::string Bytes(Count, '\0');
  Bytes.resize(Stream.Read(Bytes.data(), Count));
  return Bytes;
}

TEST(MemoryStream, WritesReadsAndSeeks) {
  TMemoryStream Stream;
  Stream.WriteBuffer("hello world", 11);
  Stream.Seek(6);
  // Writing 6 bytes at position 6 over 11 bytes ends at 12, one past the old end, so the size
  // becomes 12.
  Stream.WriteBuffer("WORLD!", 6);  // overwrites and grows
  EXPECT_EQ(Stream.Size(), 12);
  Stream.Seek(0);
  EXPECT_EQ(ReadAll(Stream, 100), "hello WORLD!");
  EXPECT_EQ(ReadAll(Stream, 1), "");
  EXPECT_THROW(Stream.Seek(-1), EStreamError);
}

TEST(MemoryStream, ExactReadsAndSkipsFailPastTheEnd) {
  TMemoryStream Stream;
  Stream.WriteBuffer("abcd", 4);
  Stream.Seek(1);
  char Buffer[4];
  // Only 3 bytes remain after position 1, and ReadBuffer needs all 4, so it throws instead of
  // returning a short count as Read does.
  EXPECT_THROW(Stream.ReadBuffer(Buffer, 4), EStreamError);
  Stream.Seek(1);
  Stream.Skip(2);
  // Skipping 2 from position 1 leaves position 3, so only the last byte remains.
  EXPECT_EQ(ReadAll(Stream, 4), "d");
  Stream.Seek(1);
  EXPECT_THROW(Stream.Skip(4), EStreamError);
}

// A stream buffer over a string that cannot seek, like a pipe.
class TPipeBuffer : public std::stringbuf {
 public:
  using std::stringbuf::stringbuf;

 protected:
  // pos_type(-1) is the streambuf failure result, so every seek on this buffer fails.
  pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(-1); }
  pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(-1); }
};

TEST(StdInStream, ReadsFromTheCallersPositionAndCountsBytes) {
  std::istringstream In("skipped|archive bytes");
  // Ignoring 8 characters leaves 13 unread, and TStdInStream counts its size and position from
  // there, not from the string's start.
  In.ignore(8);
  TStdInStream Stream(In);
  EXPECT_EQ(Stream.Size(), 13);
  EXPECT_EQ(ReadAll(Stream, 7), "archive");
  EXPECT_EQ(Stream.Position(), 7);
  Stream.Skip(1);
  EXPECT_EQ(ReadAll(Stream, 100), "bytes");
  EXPECT_EQ(Stream.Position(), 13);
  EXPECT_THROW(Stream.WriteBuffer("x", 1), EStreamError);
}

TEST(StdInStream, UnseekableStreamHasUnknownSizeAndFailsShortSkips) {
  TPipeBuffer Pipe("0123456789");
  std::istream In(&Pipe);
  TStdInStream Stream(In);
  EXPECT_EQ(Stream.Size(), -1);
  // Probing the size of an unseekable stream must leave it good for the reads that follow.
  EXPECT_TRUE(In.good());
  Stream.Skip(4);
  EXPECT_EQ(ReadAll(Stream, 2), "45");
  // After 6 bytes are consumed only "6789" remains, so skipping 5 runs short and throws.
  EXPECT_THROW(Stream.Skip(5), EStreamError);
}

// A stream buffer that accepts Limit bytes and then refuses every write.
class TFullBuffer : public std::streambuf {
 public:
  explicit TFullBuffer(std::size_t Limit) : FLimit(Limit) {}
  std::string Written;

 protected:
  int_type overflow(int_type Character) override {
    // No put area is ever set, so each character arrives here, and every one is refused once Limit
    // are held.
    if (Written.size() >= FLimit || traits_type::eq_int_type(Character, traits_type::eof())) return traits_type::eof();
    Written += traits_type::to_char_type(Character);
    return Character;
  }

 private:
  std::size_t FLimit;
};

TEST(StdOutStream, WritesAndReportsAFullStream) {
  TFullBuffer Full(6);
  std::ostream Out(&Full);
  TStdOutStream Stream(Out);
  Stream.WriteBuffer("abcd", 4);
  EXPECT_EQ(Stream.Position(), 4);
  // With a limit of 6 and 4 already written, only "ef" fits, so the write throws partway through.
  EXPECT_THROW(Stream.WriteBuffer("efgh", 4), EStreamError);
  EXPECT_EQ(Full.Written, "abcdef");
  char Byte;
  EXPECT_THROW(Stream.Read(&Byte, 1), EStreamError);
}

}  // namespace
}  // namespace stovrane::platform
