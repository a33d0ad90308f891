// Reads archive bytes back independently of the component, so that tests
// check what was written against the layout rather than against the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stovrane::test {

struct TChunkRecord {
  std::int32_t Length = 0;  // as stored: positive compressed, negative raw
  std::string Data;         // the chunk, expanded
};

struct TDataBlock {
  std::vector<TChunkRecord> Records;
  std::size_t End = 0;  // offset just behind the end-of-block record
  std::string Data() const;
};

// The data block at Offset of Bytes; a test failure when it is malformed.
TDataBlock ParseBlock(const std::string& Bytes, std::size_t Offset = 0);
// A signed 32-bit value as its four little-endian bytes.
std::string Int32Bytes(std::int32_t Value);
std::int32_t Int32At(const std::string& Bytes, std::size_t Offset);

}  // namespace stovrane::test
