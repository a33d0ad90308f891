/*
 * Appends archive records to one byte string, with integers in little-endian order. Every method
 * returns the builder so calls chain, and the larger records are built from the smaller ones. File
 * is Entry then Block, and Block is Signature, compressed chunks, then EndOfBlock. Compress makes
 * each chunk a single zlib stream at level 6.
 */
#include "support/archive_builder.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "support/test_support.h"

namespace stovrane::test {

std::int32_t DosDate(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  // Year is stored as an offset from 1980 at bit 25, month at 21, day at 16, hour at 11 and minute
  // at 5. Seconds are halved in the low bits, so 31 is stored as 15. Fields are not range-checked,
  // so an oversized one spills into its neighbour.
  const std::uint32_t Value = static_cast<std::uint32_t>(Year - 1980) << 25 | static_cast<std::uint32_t>(Month) << 21 |
                              static_cast<std::uint32_t>(Day) << 16 | static_cast<std::uint32_t>(Hour) << 11 |
                              static_cast<std::uint32_t>(Minute) << 5 | static_cast<std::uint32_t>(Second / 2);
  return static_cast<std::int32_t>(Value);
}

std::string Compress(const std::string& Data) {
  // compressBound gives zlib's worst-case output size, so compress2 cannot run out of room, and
  // the buffer is then cut to the real length.
  std::string Output(compressBound(Data.size()), '\0');
  uLongf Length = Output.size();
  if (compress2(reinterpret_cast<Bytef*>(Output.data()), &Length, reinterpret_cast<const Bytef*>(Data.data()),
                Data.size(), 6) != Z_OK)
    throw std::runtime_error("zlib cannot compress a test chunk");
  Output.resize(Length);
  return Output;
}

TArchiveBytes& TArchiveBytes::Int32(std::int32_t Value) {
  const auto Bits = static_cast<std::uint32_t>(Value);
  // Low byte first: 0x01020304 is appended as 04 03 02 01.
  for (int Shift = 0; Shift < 32; Shift += 8) FBytes += static_cast<char>((Bits >> Shift) & 0xFF);
  return *this;
}

TArchiveBytes& TArchiveBytes::Raw(const std::string& Bytes) {
  FBytes += Bytes;
  return *this;
}

TArchiveBytes& TArchiveBytes::Text(const std::string& Text) {
  // The prefix is the byte count of Text.
  return Int32(static_cast<std::int32_t>(Text.size())).Raw(Text);
}

TArchiveBytes& TArchiveBytes::Header(const std::string& Title, std::int32_t TotalSize, std::int32_t FileCount) {
  return Text(Title).Int32(TotalSize).Int32(FileCount);
}

TArchiveBytes& TArchiveBytes::Entry(const std::string& Name, std::int32_t DateTime) {
  return Text(Name).Int32(DateTime);
}

TArchiveBytes& TArchiveBytes::Signature() { return Raw(std::string("EC2\0", 4)); }

TArchiveBytes& TArchiveBytes::CompressedChunk(const std::string& Data) {
  const std::string Stream = Compress(Data);
  return Int32(static_cast<std::int32_t>(Stream.size())).Raw(Stream);
}

TArchiveBytes& TArchiveBytes::RawChunk(const std::string& Data) {
  // A negative length marks a stored chunk. Empty Data gives 0, which readers take as the end of
  // the block.
  return Int32(-static_cast<std::int32_t>(Data.size())).Raw(Data);
}

TArchiveBytes& TArchiveBytes::EndOfBlock() { return Int32(0); }

TArchiveBytes& TArchiveBytes::Block(const std::string& Data) {
  Signature();
  // 40000 bytes become chunks of 16384, 16384 and 7232. Empty Data writes only the signature and
  // the end record.
  for (std::size_t Start = 0; Start < Data.size(); Start += 16384) CompressedChunk(Data.substr(Start, 16384));
  return EndOfBlock();
}

TArchiveBytes& TArchiveBytes::File(const std::string& Name, std::int32_t DateTime, const std::string& Data) {
  return Entry(Name, DateTime).Block(Data);
}

TArchiveBytes& TArchiveBytes::VolumeSwitch(int Volume) {
  char Digits[4];
  std::snprintf(Digits, sizeof Digits, "%03d", Volume);
  // Volume 7 gives the text NEXT:DISK007.
  return Text(std::string("NEXT:DISK") + Digits);
}

// Writes the same zero as EndOfBlock; only its place in the archive tells them apart.
TArchiveBytes& TArchiveBytes::EndMarker() { return Int32(0); }

void TArchiveBytes::SaveTo(const std::string& FileName) const { WriteFile(FileName, FBytes); }

}  // namespace stovrane::test
