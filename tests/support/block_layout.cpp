/*
 * Decodes a data block without the component's reader: a four-byte signature, then chunk records
 * each led by a little-endian int32 length, closed by a zero length. Positive lengths are zlib
 * data that is expanded, negative ones raw bytes. Malformed input becomes a gtest failure, and
 * parsing stops with the records read so far.
 */
#include "support/block_layout.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

namespace stovrane::test {

std::string TDataBlock::Data() const {
  std::string Result;
  for (const TChunkRecord& Record : Records) Result += Record.Data;
  return Result;
}

// Lowest byte first: 1 gives 01 00 00 00, and -1 gives four FF bytes.
std::string Int32Bytes(std::int32_t Value) {
  const auto Bits = static_cast<std::uint32_t>(Value);
  return {static_cast<char>(Bits), static_cast<char>(Bits >> 8), static_cast<char>(Bits >> 16),
          static_cast<char>(Bits >> 24)};
}

std::int32_t Int32At(const std::string& Bytes, std::size_t Offset) {
  if (Offset + 4 > Bytes.size()) {
    ADD_FAILURE() << "no int32 at offset " << Offset << " of " << Bytes.size() << " bytes";
    return 0;
  }
  std::uint32_t Bits = 0;
  // Builds the value from the highest byte down, the inverse of Int32Bytes.
  for (int Index = 3; Index >= 0; --Index) Bits = Bits << 8 | static_cast<std::uint8_t>(Bytes[Offset + Index]);
  return static_cast<std::int32_t>(Bits);
}

TDataBlock ParseBlock(const std::string& Bytes, std::size_t Offset) {
  TDataBlock Block;
  if (Bytes.compare(Offset, 4, std::string("EC2\0", 4)) != 0) {
    ADD_FAILURE() << "no block signature at offset " << Offset;
    return Block;
  }
  Offset += 4;
  // A zero length ends the block; a length missing past the end also reads as 0 after its failure
  // is reported, so a truncated block ends the loop too.
  for (std::int32_t Length = Int32At(Bytes, Offset); Length != 0; Length = Int32At(Bytes, Offset)) {
    const std::size_t Size = static_cast<std::size_t>(std::abs(Length));
    // A record holds at most 16384 stored bytes and must lie wholly within Bytes.
    if (Size > 16384 || Offset + 4 + Size > Bytes.size()) {
      ADD_FAILURE() << "bad record length " << Length << " at offset " << Offset;
      return Block;
    }
    TChunkRecord Record{Length, Bytes.substr(Offset + 4, Size)};
    if (Length > 0) {
      // The buffer caps an expanded chunk at 16384 bytes; a chunk that expands to more makes
      // uncompress fail, and the expectation reports it.
      std::string Expanded(16384, '\0');
      uLongf ExpandedLength = Expanded.size();
      EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Expanded.data()), &ExpandedLength,
                           reinterpret_cast<const Bytef*>(Record.Data.data()), static_cast<uLong>(Size)),
                Z_OK)
          << "record at offset " << Offset;
      Record.Data = Expanded.substr(0, ExpandedLength);
    }
    Block.Records.push_back(Record);
    Offset += 4 + Size;
  }
  // End steps over the four bytes of the zero length that closed the block.
  Block.End = Offset + 4;
  return Block;
}

}  // namespace stovrane::test
