// The catalogue: the last entry "FILE:LIST" of an archive written with
// WriteCatalogue, listing every entry with where it starts, its length, the
// checksum of its bytes and its POSIX metadata, the archive's id and the
// checksum of every volume. Its data end with a fixed-size footer (the
// locator) found from the end of the last volume. docs/FORMAT.md gives the
// layout. Decoding treats the bytes as outside input: every length and
// count is checked against what remains before anything is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stovrane/backup.h"
#include "stovrane/errors.h"

namespace stovrane::catalogue {

constexpr std::uint32_t Version = 1;
// The footer at the end of the catalogue's data.
constexpr std::size_t FooterSize = 40;
// Bytes after the footer at the end of the last volume: the end of block
// and the end marker.
constexpr std::size_t TrailerSize = 8;

// A damaged or unreadable catalogue.
class ECatalogueError : public EStovraneError {
 public:
  using EStovraneError::EStovraneError;
};

using TKind = TCatalogueKind;
using stovrane::ckFile;
using stovrane::ckFolder;
using stovrane::ckSymlink;
using TEntry = TCatalogueEntry;

struct TVolumeSum {
  std::uint64_t Length = 0;  // bytes of the volume covered
  std::uint64_t Checksum = 0;
  bool operator==(const TVolumeSum&) const = default;
};

struct TCatalogue {
  std::array<std::uint8_t, 16> ArchiveId{};
  std::vector<TVolumeSum> Volumes;
  std::vector<TEntry> Entries;
  bool operator==(const TCatalogue&) const = default;
};

// Where the catalogue entry starts, and what its data are.
struct TLocator {
  std::uint32_t Volume = 0;  // volume number of the entry's name-length field
  std::uint64_t Offset = 0;  // its byte offset in that volume
  std::int32_t Date = 0;     // the entry's DOS date-time, which the checksum covers this way
  std::uint64_t Length = 0;  // bytes of the catalogue's data, footer included
  std::uint64_t Checksum = 0;
};

// The catalogue's data: body, padding, footer. Of Entry, the volume, offset
// and date-time go into the footer; the length and checksum are the data's. The padding keeps the whole
// footer inside the last 16384-byte chunk.
std::string Encode(const TCatalogue& Catalogue, const TLocator& Entry);
// The catalogue held by Data (all of its data); ECatalogueError naming what is
// wrong when the checksum, a length or a count does not hold.
TCatalogue Decode(std::string_view Data);
// The locator in the last FooterSize + TrailerSize bytes of the last volume;
// ECatalogueError when they hold none.
TLocator ReadLocator(std::string_view Tail);
// A random archive id.
std::array<std::uint8_t, 16> NewArchiveId();

}  // namespace stovrane::catalogue
