// Builds archive bytes record by record, on its own writing of the layout
// (it shares no code with the component's writer), so that tests can feed
// readers well-formed, multi-volume, damaged and hostile archives.
#pragma once

#include <cstdint>
#include <string>

namespace stovrane::test {

// A DOS date-time: 2001-03-04 10:20:30.
constexpr std::int32_t SampleDosDate = 711217807;
// A DOS date-time from its parts (seconds are stored halved).
std::int32_t DosDate(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0);

class TArchiveBytes {
 public:
  TArchiveBytes& Int32(std::int32_t Value);
  TArchiveBytes& Raw(const std::string& Bytes);
  // A length-prefixed text: the title, an entry name, a switch record.
  TArchiveBytes& Text(const std::string& Text);
  TArchiveBytes& Header(const std::string& Title, std::int32_t TotalSize, std::int32_t FileCount);
  // An entry's name record and date-time.
  TArchiveBytes& Entry(const std::string& Name, std::int32_t DateTime);
  TArchiveBytes& Signature();
  // A chunk record holding Data as one zlib stream.
  TArchiveBytes& CompressedChunk(const std::string& Data);
  TArchiveBytes& RawChunk(const std::string& Data);
  TArchiveBytes& EndOfBlock();
  // A complete data block: Data cut into compressed chunks of 16384 bytes.
  TArchiveBytes& Block(const std::string& Data);
  // An entry with one complete data block.
  TArchiveBytes& File(const std::string& Name, std::int32_t DateTime, const std::string& Data);
  TArchiveBytes& VolumeSwitch(int Volume);
  TArchiveBytes& EndMarker();

  const std::string& Bytes() const { return FBytes; }
  void SaveTo(const std::string& FileName) const;

 private:
  std::string FBytes;
};

// Data as one zlib stream (level 6), as a compressed chunk record holds it.
std::string Compress(const std::string& Data);

}  // namespace stovrane::test
