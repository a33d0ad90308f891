/*
 * Converts the catalogue to bytes and back. Integers are fixed-width and little-endian, and texts
 * carry a length prefix; PutInt and PutText write them, and TFieldReader reads them back, throwing
 * ECatalogueError rather than reading past its view. Encode lays out a body, zero padding and a
 * 40-byte footer whose last field is a checksum of everything before it. Decode checks the magic,
 * footer, length and checksum before it parses the body, then requires the body's length field and
 * padding to agree exactly. ReadLocator parses the footer alone, as found at a volume's end
 * followed by its 8-byte trailer.
 */
#include "backup/catalogue.h"

#include <random>

#include "backup/checksum.h"

namespace stovrane::catalogue {
namespace {

constexpr std::string_view BodyMagic("STVCATLG", 8);
constexpr std::string_view FooterMagic("STVCATFT", 8);
constexpr std::size_t ChunkSize = 16384;
// Volume numbers and volume counts above this are treated as damage, in entries and locators
// alike.
constexpr std::uint32_t MaxVolumes = 999;
// The fixed part of an entry: kind, six counts and sums, four texts' lengths.
constexpr std::size_t MinEntrySize = 1 + 4 + 4 + 8 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 8 + 4 + 4;

// Appends the low Width bytes of Value, least significant first, and drops higher bytes: 0x1234
// with Width 1 gives the single byte 0x34.
void PutInt(std::string& Out, std::uint64_t Value, int Width) {
  for (int Index = 0; Index < Width; ++Index) Out += static_cast<char>((Value >> (8 * Index)) & 0xFF);
}

// A 4-byte length, then the text's bytes with no terminator; TFieldReader::Text reads the same
// layout back.
void PutText(std::string& Out, const std::string& Text) {
  PutInt(Out, Text.size(), 4);
  Out += Text;
}

// Reads the catalogue's fields front to back; never past the end.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view Data) : FData(Data) {}

  // Rebuilds the value from the last byte down, the inverse of PutInt; Field only names the field
  // in the error message.
  std::uint64_t Int(int Width, const char* Field) {
    const std::string_view Raw = Bytes(static_cast<std::size_t>(Width), Field);
    std::uint64_t Value = 0;
    for (int Index = Width - 1; Index >= 0; --Index) Value = (Value << 8) | static_cast<unsigned char>(Raw[Index]);
    return Value;
  }

  std::string Text(const char* Field) {
    const std::uint64_t Length = Int(4, Field);
    return std::string(Bytes(Length, Field));
  }

  // Count is compared with what remains, not FPosition + Count with the size, so a huge count from
  // damaged data cannot overflow the test. The returned view points into the data given to the
  // constructor.
  std::string_view Bytes(std::uint64_t Count, const char* Field) {
    if (Count > FData.size() - FPosition)
      throw ECatalogueError(std::string("Catalogue is damaged: ") + Field + " runs past its end");
    const std::string_view Result = FData.substr(FPosition, static_cast<std::size_t>(Count));
    FPosition += static_cast<std::size_t>(Count);
    return Result;
  }

  std::size_t Remaining() const { return FData.size() - FPosition; }

 private:
  std::string_view FData;
  std::size_t FPosition = 0;
};

// The field order must match GetEntry exactly, and MinEntrySize adds up these fixed widths.
// ModifiedNs is stored as its two's-complement bits, which GetEntry casts back.
void PutEntry(std::string& Out, const TEntry& Entry) {
  PutInt(Out, Entry.Kind, 1);
  PutText(Out, Entry.Name);
  PutInt(Out, Entry.Volume, 4);
  PutInt(Out, Entry.Offset, 8);
  PutInt(Out, Entry.Length, 8);
  PutInt(Out, Entry.Checksum, 8);
  PutInt(Out, Entry.Mode, 4);
  PutInt(Out, Entry.Uid, 4);
  PutInt(Out, Entry.Gid, 4);
  PutText(Out, Entry.User);
  PutText(Out, Entry.Group);
  PutInt(Out, static_cast<std::uint64_t>(Entry.ModifiedNs), 8);
  PutText(Out, Entry.LinkTarget);
  PutInt(Out, Entry.LinkGroup, 4);
}

TEntry GetEntry(TFieldReader& Reader) {
  TEntry Entry;
  const std::uint64_t Kind = Reader.Int(1, "an entry's kind");
  // Kinds above ckSymlink are refused, so the cast to TKind below only ever sees known values.
  if (Kind > ckSymlink)
    throw ECatalogueError("Catalogue is damaged: an entry has the unknown kind " + std::to_string(Kind));
  Entry.Kind = static_cast<TKind>(Kind);
  Entry.Name = Reader.Text("an entry's name");
  if (Entry.Name.empty() || Entry.Name.find('\0') != std::string::npos)
    throw ECatalogueError("Catalogue is damaged: an entry's name is empty or holds a zero byte");
  Entry.Volume = static_cast<std::uint32_t>(Reader.Int(4, "an entry's volume"));
  if (Entry.Volume > MaxVolumes)
    throw ECatalogueError("Catalogue is damaged: \"" + Entry.Name + "\" is said to start in volume " +
                          std::to_string(Entry.Volume));
  Entry.Offset = Reader.Int(8, "an entry's offset");
  Entry.Length = Reader.Int(8, "an entry's length");
  Entry.Checksum = Reader.Int(8, "an entry's checksum");
  Entry.Mode = static_cast<std::uint32_t>(Reader.Int(4, "an entry's mode"));
  Entry.Uid = static_cast<std::uint32_t>(Reader.Int(4, "an entry's owner"));
  Entry.Gid = static_cast<std::uint32_t>(Reader.Int(4, "an entry's group"));
  Entry.User = Reader.Text("an entry's owner name");
  Entry.Group = Reader.Text("an entry's group name");
  Entry.ModifiedNs = static_cast<std::int64_t>(Reader.Int(8, "an entry's time"));
  Entry.LinkTarget = Reader.Text("an entry's link target");
  Entry.LinkGroup = static_cast<std::uint32_t>(Reader.Int(4, "an entry's link group"));
  return Entry;
}

// Zero bytes that bring the footer wholly into the last chunk of the data.
std::size_t PaddingFor(std::size_t BodySize) {
  // With BodySize 16350, (16350 + 40) % 16384 is 6, so 34 zero bytes are added and the footer
  // fills bytes 16384 to 16423 instead of straddling the boundary. A remainder of 0, or of 40 or
  // more, already leaves the footer in one chunk.
  const std::size_t LastChunk = (BodySize + FooterSize) % ChunkSize;
  return LastChunk != 0 && LastChunk < FooterSize ? FooterSize - LastChunk : 0;
}

}  // namespace

std::string Encode(const TCatalogue& Catalogue, const TLocator& Entry) {
  std::string Out(BodyMagic);
  PutInt(Out, Version, 4);
  Out.append(reinterpret_cast<const char*>(Catalogue.ArchiveId.data()), Catalogue.ArchiveId.size());
  PutInt(Out, Catalogue.Volumes.size(), 4);
  for (const TVolumeSum& Volume : Catalogue.Volumes) {
    PutInt(Out, Volume.Length, 8);
    PutInt(Out, Volume.Checksum, 8);
  }
  PutInt(Out, Catalogue.Entries.size(), 4);
  for (const TEntry& Entry : Catalogue.Entries) PutEntry(Out, Entry);
  PutInt(Out, Out.size(), 8);  // the body's own length, padding excluded
  // The padding is computed with the length field already counted, which Decode mirrors with
  // BodyBefore + 8.
  Out.append(PaddingFor(Out.size()), '\0');

  Out += FooterMagic;
  PutInt(Out, Entry.Volume, 4);
  PutInt(Out, static_cast<std::uint32_t>(Entry.Date), 4);
  PutInt(Out, Entry.Offset, 8);
  // Adding 16 counts this length field and the checksum still to come, so the value is the whole
  // data's length.
  PutInt(Out, Out.size() + 16, 8);
  // The checksum covers every byte before it, footer fields included; Decode recomputes it over
  // all but the last 8 bytes.
  PutInt(Out, TChecksum::Of(Out), 8);
  return Out;
}

TLocator ReadLocator(std::string_view Tail) {
  // Tail must be exactly the footer plus an all-zero 8-byte trailer.
  if (Tail.size() != FooterSize + TrailerSize || Tail.substr(0, FooterMagic.size()) != FooterMagic ||
      Tail.substr(FooterSize) != std::string_view("\0\0\0\0\0\0\0\0", TrailerSize))
    throw ECatalogueError("The archive has no catalogue at its end");
  // Reading starts after the magic; the trailer bytes are left unread.
  TFieldReader Reader(Tail.substr(FooterMagic.size()));
  TLocator Locator;
  Locator.Volume = static_cast<std::uint32_t>(Reader.Int(4, "the locator's volume"));
  Locator.Date = static_cast<std::int32_t>(Reader.Int(4, "the locator's date-time"));
  Locator.Offset = Reader.Int(8, "the locator's offset");
  Locator.Length = Reader.Int(8, "the locator's length");
  Locator.Checksum = Reader.Int(8, "the locator's checksum");
  // A Length below FooterSize could not even hold the footer itself.
  if (Locator.Volume < 1 || Locator.Volume > MaxVolumes || Locator.Length < FooterSize)
    throw ECatalogueError("The catalogue's locator is damaged");
  return Locator;
}

TCatalogue Decode(std::string_view Data) {
  if (Data.size() < BodyMagic.size() + FooterSize || Data.substr(0, BodyMagic.size()) != BodyMagic)
    throw ECatalogueError("Catalogue is damaged: it does not begin with its mark");
  const std::string_view Footer = Data.substr(Data.size() - FooterSize);
  if (Footer.substr(0, FooterMagic.size()) != FooterMagic)
    throw ECatalogueError("Catalogue is damaged: it does not end with its footer");
  // The footer is given the zero trailer ReadLocator expects, so the same parse serves both a
  // volume's end and the decoded data.
  const TLocator Locator = ReadLocator(std::string(Footer) + std::string(TrailerSize, '\0'));
  if (Locator.Length != Data.size())
    throw ECatalogueError("Catalogue is damaged: its length does not match its footer");
  if (TChecksum::Of(Data.substr(0, Data.size() - 8)) != Locator.Checksum)
    throw ECatalogueError("Catalogue is damaged: its checksum does not match");

  // This reader covers only the body and padding, between the body magic and the footer.
  TFieldReader Reader(Data.substr(BodyMagic.size(), Data.size() - BodyMagic.size() - FooterSize));
  const std::uint64_t FoundVersion = Reader.Int(4, "the version");
  if (FoundVersion != Version)
    throw ECatalogueError("Catalogue has version " + std::to_string(FoundVersion) + ", which this program cannot read");
  TCatalogue Catalogue;
  const std::string_view Id = Reader.Bytes(Catalogue.ArchiveId.size(), "the archive id");
  for (std::size_t Index = 0; Index < Id.size(); ++Index)
    Catalogue.ArchiveId[Index] = static_cast<std::uint8_t>(Id[Index]);
  const std::uint64_t VolumeCount = Reader.Int(4, "the volume count");
  // Each volume takes 16 bytes. Because VolumeCount fits in 32 bits, the product cannot overflow,
  // and both limits are tested before anything is stored.
  if (VolumeCount > MaxVolumes || VolumeCount * 16 > Reader.Remaining())
    throw ECatalogueError("Catalogue is damaged: it claims " + std::to_string(VolumeCount) + " volumes");
  for (std::uint64_t Index = 0; Index < VolumeCount; ++Index) {
    TVolumeSum Volume;
    Volume.Length = Reader.Int(8, "a volume's length");
    Volume.Checksum = Reader.Int(8, "a volume's checksum");
    Catalogue.Volumes.push_back(Volume);
  }
  const std::uint64_t EntryCount = Reader.Int(4, "the entry count");
  // Every entry needs at least MinEntrySize bytes, so a count above Remaining / MinEntrySize
  // cannot be met and is refused before reserve allocates for it.
  if (EntryCount > Reader.Remaining() / MinEntrySize)
    throw ECatalogueError("Catalogue is damaged: it claims " + std::to_string(EntryCount) + " entries");
  Catalogue.Entries.reserve(static_cast<std::size_t>(EntryCount));
  for (std::uint64_t Index = 0; Index < EntryCount; ++Index) Catalogue.Entries.push_back(GetEntry(Reader));
  // The body's length counts the bytes before its own field.
  const std::uint64_t BodyBefore = Data.size() - FooterSize - Reader.Remaining();
  // BodyBefore is the field's offset from the start of Data, magic included, which is what Encode
  // wrote as Out.size().
  const std::uint64_t BodyLength = Reader.Int(8, "the body's length");
  // Only zero padding may follow the field, exactly as much as PaddingFor gives; trailing bytes of
  // any other length or content count as damage.
  if (BodyLength != BodyBefore || Reader.Remaining() != PaddingFor(static_cast<std::size_t>(BodyBefore) + 8) ||
      Reader.Bytes(Reader.Remaining(), "the padding").find_first_not_of('\0') != std::string_view::npos)
    throw ECatalogueError("Catalogue is damaged: its body's length does not match");
  return Catalogue;
}

std::array<std::uint8_t, 16> NewArchiveId() {
  std::random_device Source;
  std::array<std::uint8_t, 16> Id{};
  // Each of the 16 bytes takes the low 8 bits of one random_device draw.
  for (std::uint8_t& Byte : Id) Byte = static_cast<std::uint8_t>(Source());
  return Id;
}

}  // namespace stovrane::catalogue
