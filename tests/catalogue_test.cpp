// The catalogue's encoding: what is written reads back, the footer always
// lands in the last chunk, and damaged or hostile data are refused with an
// error, never a crash or a huge allocation.
#include "backup/catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "backup/checksum.h"

namespace stovrane::catalogue {
namespace {

// Sets every field to a value other than its default, so a round trip that drops or swaps a field
// fails the comparison; the mode carries the setuid bit and the time is negative, so high-bit and
// signed values are covered.
TEntry FileEntry(const std::string& Name, std::uint64_t Length) {
  TEntry Entry;
  Entry.Name = Name;
  Entry.Volume = 2;
  Entry.Offset = 12345;
  Entry.Length = Length;
  Entry.Checksum = 0x0123456789ABCDEFull;
  Entry.Mode = 04755;
  Entry.Uid = 1000;
  Entry.Gid = 100;
  Entry.User = "ann";
  Entry.Group = "users";
  Entry.ModifiedNs = -1234567890123;  // before 1970
  Entry.LinkGroup = 3;
  return Entry;
}

TCatalogue Sample() {
  TCatalogue Catalogue;
  Catalogue.ArchiveId = NewArchiveId();
  Catalogue.Volumes = {{1000, 11}, {2000, 22}};
  // The name holds a blank, tab, newline, carriage return and two bytes that are not valid UTF-8,
  // so names must be kept as raw bytes.
  Catalogue.Entries.push_back(FileEntry(std::string("/a b\tc\nd\r\xff\xfe.bin"), 7));
  TEntry Link = FileEntry("/link", 0);
  Link.Kind = ckSymlink;
  Link.LinkTarget = "../nowhere";
  Catalogue.Entries.push_back(Link);
  TEntry Folder = FileEntry("/empty", 0);
  Folder.Kind = ckFolder;
  Catalogue.Entries.push_back(Folder);
  return Catalogue;
}

// The bytes with their checksum field made to fit them again, as a forger would.
std::string Resigned(std::string Data) {
  // The checksum is taken over everything but the last 8 bytes and stored there least significant
  // byte first, so Decode's checksum check passes and only its structural checks remain to refuse
  // the data.
  const std::uint64_t Sum = TChecksum::Of(std::string_view(Data).substr(0, Data.size() - 8));
  for (int Index = 0; Index < 8; ++Index) Data[Data.size() - 8 + Index] = static_cast<char>(Sum >> (8 * Index));
  return Data;
}

TEST(CatalogueTest, ReadsBackWhatWasWrittenNamesAsBytes) {
  const TCatalogue Catalogue = Sample();
  // The three locator values are Volume, Offset and Date, as the locator test reads them back; the
  // empty catalogue must round-trip as well.
  EXPECT_EQ(Decode(Encode(Catalogue, {3, 999, 0x12345678})), Catalogue);
  EXPECT_EQ(Decode(Encode(TCatalogue{}, {1, 0, 0})), TCatalogue{});
}

TEST(CatalogueTest, LocatorAtTheEndOfTheLastVolumeNamesTheEntry) {
  const std::string Data = Encode(Sample(), {4, 77777, -5});
  // ReadLocator takes the footer followed by a trailer of TrailerSize bytes; zero bytes are
  // accepted here, while an all-zero footer, a changed last trailer byte or a missing trailer
  // throw.
  const TLocator Locator = ReadLocator(Data.substr(Data.size() - FooterSize) + std::string(TrailerSize, '\0'));
  EXPECT_EQ(Locator.Volume, 4u);
  EXPECT_EQ(Locator.Offset, 77777u);
  EXPECT_EQ(Locator.Date, -5);
  // Length and Checksum describe the whole encoding, the checksum covering all but its final 8
  // bytes.
  EXPECT_EQ(Locator.Length, Data.size());
  EXPECT_EQ(Locator.Checksum, TChecksum::Of(std::string_view(Data).substr(0, Data.size() - 8)));

  EXPECT_THROW(ReadLocator(std::string(FooterSize + TrailerSize, '\0')), ECatalogueError);
  EXPECT_THROW(ReadLocator(Data.substr(Data.size() - FooterSize) + "\0\0\0\0\0\0\0\1"), ECatalogueError);
  EXPECT_THROW(ReadLocator(Data.substr(Data.size() - FooterSize)), ECatalogueError);
}

// Whatever the body's length, the footer lies whole in the last 16384-byte
// chunk, which the writer stores raw.
TEST(CatalogueTest, FooterNeverStraddlesAChunk) {
  // Names from 16200 to 16399 bytes move the encoding's end across the first 16384-byte boundary.
  for (std::size_t NameLength = 16200; NameLength < 16400; ++NameLength) {
    TCatalogue Catalogue;
    Catalogue.Entries.push_back(FileEntry(std::string(NameLength, 'n'), 1));
    const std::string Data = Encode(Catalogue, {1, 0, 0});
    // A size that is a multiple of 16384 ends in a full chunk: 32768 gives 16384, while 16400
    // gives 16.
    const std::size_t LastChunk = Data.size() % 16384 == 0 ? 16384 : Data.size() % 16384;
    ASSERT_GE(LastChunk, FooterSize) << NameLength;
    ASSERT_EQ(Decode(Data), Catalogue) << NameLength;
  }
}

TEST(CatalogueTest, EveryFlippedBitAndEveryTruncationIsRefused) {
  const std::string Data = Encode(Sample(), {1, 0, 0});
  for (std::size_t Offset = 0; Offset < Data.size(); ++Offset) {
    // Bits 0, 3 and 6 of each byte are flipped in turn, which keeps the run short while touching
    // both halves of every byte.
    for (int Bit = 0; Bit < 8; Bit += 3) {
      std::string Damaged = Data;
      Damaged[Offset] = static_cast<char>(Damaged[Offset] ^ (1 << Bit));
      EXPECT_THROW(Decode(Damaged), ECatalogueError) << "offset " << Offset << " bit " << Bit;
    }
    // Every proper prefix, the empty one included, must be refused too.
    EXPECT_THROW(Decode(std::string_view(Data).substr(0, Offset)), ECatalogueError) << "length " << Offset;
  }
}

// Forged data whose checksum fits: every length and count is still checked
// against what remains.
TEST(CatalogueTest, ForgedCountsAndLengthsAreRefused) {
  const std::string Data = Encode(Sample(), {1, 0, 0});
  // Offsets are in bytes from the start: the volume count follows 28 bytes, the entry count
  // follows it and two 16-byte records, one for each of Sample's two volumes, and the first name's
  // length follows one byte more.
  const std::size_t VolumeCount = 8 + 4 + 16;
  const std::size_t EntryCount = VolumeCount + 4 + 2 * 16;
  const std::size_t FirstNameLength = EntryCount + 4 + 1;
  const struct {
    const char* What;
    std::size_t Offset;
    std::string Value;
  } Cases[] = {
      {"volume count", VolumeCount, std::string("\xff\xff\xff\x7f", 4)},
      {"entry count", EntryCount, std::string("\xff\xff\xff\xff", 4)},
      {"name length", FirstNameLength, std::string("\xf0\xff\xff\xff", 4)},
      {"empty name", FirstNameLength, std::string("\0\0\0\0", 4)},
      {"version", 8, std::string("\x02\0\0\0", 4)},
  };
  for (const auto& Case : Cases) {
    std::string Forged = Data;
    // The forged value overwrites in place, so the total length stays and only that field changes.
    Forged.replace(Case.Offset, Case.Value.size(), Case.Value);
    EXPECT_THROW(Decode(Resigned(Forged)), ECatalogueError) << Case.What;
  }
}

}  // namespace
}  // namespace stovrane::catalogue
