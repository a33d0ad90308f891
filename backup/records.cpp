/*
 * Writes and reads the archive's records on a TStream. Every integer is four bytes with the least
 * significant first, and every text is such a length followed by its bytes. Writers refuse values
 * the format cannot hold. Readers refuse lengths that damaged data could make too large, before
 * any memory is given to them. Volume names and file-ID lines are plain text that is built and
 * split here.
 */
#include "backup/records.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "stovrane/paths.h"

namespace stovrane::records {

namespace {

constexpr char BlockSignature[4] = {'E', 'C', '2', '\0'};
// Text read in steps of this size when the stream cannot tell how much
// remains, so that a damaged length costs no more memory than the data.
constexpr std::size_t TextStep = 65536;

// The length prefix is an int32, so a longer text is refused before anything is written.
std::int32_t TextLength(const std::string& Text) {
  if (Text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw platform::EStreamError("Text of " + std::to_string(Text.size()) + " bytes is too long for an archive");
  return static_cast<std::int32_t>(Text.size());
}

}  // namespace

void WriteInt32(platform::TStream& Stream, std::int32_t Value) {
  // Going through unsigned bits fixes the byte order on any host: 0x01020304 is written 04 03 02
  // 01, and -1 as FF FF FF FF.
  const std::uint32_t Bits = static_cast<std::uint32_t>(Value);
  const std::uint8_t Bytes[4] = {static_cast<std::uint8_t>(Bits), static_cast<std::uint8_t>(Bits >> 8),
                                 static_cast<std::uint8_t>(Bits >> 16), static_cast<std::uint8_t>(Bits >> 24)};
  Stream.WriteBuffer(Bytes, sizeof Bytes);
}

void WriteText(platform::TStream& Stream, const std::string& Text) {
  WriteInt32(Stream, TextLength(Text));
  Stream.WriteBuffer(Text.data(), Text.size());
}

void WriteHeader(platform::TStream& Stream, const THeader& Header) {
  WriteText(Stream, Header.Title);
  WriteInt32(Stream, Header.TotalSize);
  WriteInt32(Stream, Header.FileCount);
}

void WriteBlockSignature(platform::TStream& Stream) { Stream.WriteBuffer(BlockSignature, sizeof BlockSignature); }

std::int64_t WriteChunkRecord(platform::TStream& Stream, bool Compressed, const void* Data, std::size_t Count) {
  // A length of 0 would read as the end of block, and the sign carries the compression flag, so
  // Count must be 1 to ChunkSize. For example, 100 raw bytes are written as -100 and return 104.
  if (Count == 0 || Count > static_cast<std::size_t>(ChunkSize))
    throw platform::EStreamError("Chunk record of " + std::to_string(Count) + " bytes for " + Stream.Name());
  const std::int32_t Length = static_cast<std::int32_t>(Count);
  WriteInt32(Stream, Compressed ? Length : -Length);
  Stream.WriteBuffer(Data, Count);
  return 4 + static_cast<std::int64_t>(Count);
}

void WriteEndOfBlock(platform::TStream& Stream) { WriteInt32(Stream, 0); }

void WriteEndMarker(platform::TStream& Stream) { WriteInt32(Stream, 0); }

void WriteVolumeSwitch(platform::TStream& Stream, int Volume) {
  // Volume 2 gives the 12-character text NEXT:DISK002.
  WriteText(Stream, VolumeSwitchPrefix + VolumeDigits(Volume));
}

std::int32_t ReadInt32(platform::TStream& Stream) {
  std::uint8_t Bytes[4];
  Stream.ReadBuffer(Bytes, sizeof Bytes);
  const std::uint32_t Bits = static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
                             static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
  return static_cast<std::int32_t>(Bits);
}

std::string ReadText(platform::TStream& Stream, std::int32_t Length) {
  if (Length < 0) throw platform::EStreamError("Damaged archive " + Stream.Name() + ": negative text length");
  // A negative size means the stream cannot tell what remains, so this check is skipped and the
  // reading steps below bound the memory instead.
  const std::int64_t Size = Stream.Size();
  if (Size >= 0 && Length > Size - Stream.Position())
    throw platform::EStreamError("Damaged archive " + Stream.Name() + ": a text runs past the end of the data");
  std::string Text;
  const std::size_t Wanted = static_cast<std::size_t>(Length);
  // Each pass grows the text by at most TextStep bytes and reads into the new part, so an early
  // end raises from ReadBuffer having allocated at most one step past the data.
  while (Text.size() < Wanted) {
    const std::size_t Done = Text.size();
    Text.resize(Done + std::min(TextStep, Wanted - Done));
    Stream.ReadBuffer(Text.data() + Done, Text.size() - Done);
  }
  return Text;
}

std::string ReadName(platform::TStream& Stream, std::int32_t Length) {
  // A negative length passes this check and is refused by ReadText.
  if (Length > MaxNameLength)
    throw platform::EStreamError("Damaged archive " + Stream.Name() + ": an entry name of " + std::to_string(Length) +
                                 " bytes, longer than " + std::to_string(MaxNameLength));
  return ReadText(Stream, Length);
}

THeader ReadHeader(platform::TStream& Stream) {
  THeader Header;
  Header.Title = ReadText(Stream, ReadInt32(Stream));
  Header.TotalSize = ReadInt32(Stream);
  Header.FileCount = ReadInt32(Stream);
  return Header;
}

void ReadBlockSignature(platform::TStream& Stream) {
  char Bytes[sizeof BlockSignature];
  Stream.ReadBuffer(Bytes, sizeof Bytes);
  // All four bytes, the trailing zero too, must match.
  if (!std::equal(Bytes, Bytes + sizeof Bytes, BlockSignature))
    throw EStovraneError("Invalid archive type: " + Stream.Name());
}

bool IsVolumeSwitch(const std::string& Name) {
  // A name shorter than the prefix compares unequal, so it is not taken as a switch.
  return Name.compare(0, VolumeSwitchPrefix.size(), VolumeSwitchPrefix) == 0;
}

std::string VolumeDigits(int Volume) {
  // 2 is padded to 002, and 45 to 0045, whose last three characters, 045, are kept; 999, the most
  // volumes, stays 999.
  const std::string Padded = "00" + std::to_string(Volume);
  return Padded.substr(Padded.size() - 3);
}

std::string VolumeName(const std::string& CurrentName, const std::string& Digits) {
  return platform::ChangeFileExt(CurrentName, "." + Digits);
}

std::string FileIdLine(const std::string& Path, std::int32_t DosDateTime, std::int64_t Size) {
  // Path a.txt, date 1234 and size 99 give a.txt, a TAB, then 1234=99.
  return Path + '\t' + std::to_string(DosDateTime) + '=' + std::to_string(Size);
}

bool SplitFileIdLine(const std::string& Line, TFileIdFields& Fields) {
  const std::size_t Tab = Line.find('\t');
  if (Tab == std::string::npos) return false;
  // Looking for the = only after the TAB lets the path itself hold = characters.
  const std::size_t Equals = Line.find('=', Tab + 1);
  if (Equals == std::string::npos) return false;
  const char* First = Line.data() + Tab + 1;
  const char* Last = Line.data() + Equals;
  std::int32_t DosDateTime = 0;
  const auto [End, Error] = std::from_chars(First, Last, DosDateTime);
  // The date-time must fill its whole field as a decimal int32. Fields is written only once every
  // check holds, and Size is kept as unparsed text.
  if (First == Last || Error != std::errc() || End != Last) return false;
  Fields.Path = Line.substr(0, Tab);
  Fields.DosDateTime = DosDateTime;
  Fields.Size = Line.substr(Equals + 1);
  return true;
}

}  // namespace stovrane::records
