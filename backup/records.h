// Every record of the archive format, written and read in one place:
// int32 little-endian, header, entry name, block signature, chunk record,
// end of block, volume-switch record, end marker, volume names and the
// file-ID line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "stovrane/backup.h"
#include "stovrane/stream.h"

namespace stovrane::records {

// Largest chunk of file data, and the largest absolute record length.
constexpr std::int32_t ChunkSize = 16384;
// Name of the entry that holds the file-ID list.
inline const std::string& FileListName = FileListEntryName;
// First nine characters of a volume-switch record's text.
inline const std::string VolumeSwitchPrefix = "NEXT:DISK";
// An archive has at most this many volumes.
constexpr int MaxVolumes = 999;

struct THeader {
  std::string Title;
  std::int32_t TotalSize = 0;
  std::int32_t FileCount = 0;
};

// Checked writes: EStreamError on a short write.
void WriteInt32(platform::TStream& Stream, std::int32_t Value);
// A length-prefixed text: title, entry name, volume-switch text.
void WriteText(platform::TStream& Stream, const std::string& Text);
void WriteHeader(platform::TStream& Stream, const THeader& Header);
void WriteBlockSignature(platform::TStream& Stream);
// A chunk record: the length (positive for a zlib stream, negative for raw
// bytes), then the Count bytes of Data. Returns the bytes written, 4 + Count.
std::int64_t WriteChunkRecord(platform::TStream& Stream, bool Compressed, const void* Data, std::size_t Count);
// The end of block and the end marker are both an int32 0.
void WriteEndOfBlock(platform::TStream& Stream);
void WriteEndMarker(platform::TStream& Stream);
// "NEXT:DISK" and the three digits of Volume, behind its length 12.
void WriteVolumeSwitch(platform::TStream& Stream, int Volume);

// Reads: EStreamError when the data end early.
std::int32_t ReadInt32(platform::TStream& Stream);
// Length bytes of text. A length larger than what remains of a stream of
// known size is a damaged archive (EStreamError), never an allocation.
std::string ReadText(platform::TStream& Stream, std::int32_t Length);
// Longest entry name an archive may hold; a longer one is damage.
constexpr std::int32_t MaxNameLength = 32768;
// An entry name of Length bytes, refused (EStreamError) before anything is
// allocated when Length is beyond MaxNameLength.
std::string ReadName(platform::TStream& Stream, std::int32_t Length);
// Title length, title, total size, file count. A negative title length is
// a damaged header (EStreamError).
THeader ReadHeader(platform::TStream& Stream);
// Reads 4 bytes; unless they are the block signature 45 43 32 00,
// EStovraneError "Invalid archive type: " and the stream's name, so that a
// wrong disk is named.
void ReadBlockSignature(platform::TStream& Stream);

// True when an entry name is a volume-switch record's text.
bool IsVolumeSwitch(const std::string& Name);
// "002" for 2: the number zero-padded to three digits.
std::string VolumeDigits(int Volume);
// The next volume's name: the extension of the file-name part replaced by
// "." and Digits, or that added when the name has none.
std::string VolumeName(const std::string& CurrentName, const std::string& Digits);

// A file-ID line without its line end: path, TAB, DOS date-time, "=", size.
std::string FileIdLine(const std::string& Path, std::int32_t DosDateTime, std::int64_t Size);
// Splits a line at its first TAB and the first "=" after it. False when the
// line lacks either, or the date-time is not a number.
struct TFileIdFields {
  std::string Path;
  std::int32_t DosDateTime = 0;
  std::string Size;
};
bool SplitFileIdLine(const std::string& Line, TFileIdFields& Fields);

}  // namespace stovrane::records
