/*
 * Compares the entries a walk of an archive read with what the archive's catalogue lists.
 * TEntryRecorder is the walk's output stream: BeginEntry opens a record for each entry, and Write
 * folds bytes into that record's length and checksum. Write also keeps the last 40 bytes, and all
 * bytes of a FILE:LIST entry; EndEntry closes the last record. Catalogue decodes a final FILE:LIST
 * entry, and Differences pairs the other entries read with the catalogue's file entries in order.
 * CompareVolumes checks each volume file against its recorded length and checksum.
 */
#include "backup/catalogue_check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "backup/records.h"
#include "stovrane/paths.h"

namespace stovrane {

std::int32_t DosDateOf(std::int64_t ModifiedNs) {
  std::int64_t Seconds = ModifiedNs / 1'000'000'000;
  // Division truncates toward zero, so this floors instead: -1 ns gives 0 with remainder -1, and
  // Seconds becomes -1.
  if (ModifiedNs % 1'000'000'000 < 0) --Seconds;
  return platform::UnixToDosDateTime(Seconds);
}

namespace {

bool EndsWithFooter(const std::string& Tail) {
  // Tail reaches 40 bytes only once the entry has written that many.
  return Tail.size() == catalogue::FooterSize && Tail.compare(0, 8, "STVCATFT") == 0;
}

}  // namespace

std::string HeadDifference(const catalogue::TEntry& Listed, const std::string& Name, std::int32_t Date) {
  // The name is checked first, so a date mismatch is reported only when the names agree.
  if (Name != Listed.Name) return "the catalogue lists \"" + Listed.Name + "\" here";
  if (Date != DosDateOf(Listed.ModifiedNs)) return "its date-time does not match the catalogue";
  return "";
}

std::string DataDifference(const catalogue::TEntry& Listed, std::uint64_t Length, std::uint64_t Checksum) {
  if (Length == Listed.Length && Checksum == Listed.Checksum) return "";
  return "its " + std::to_string(Length) + " bytes do not match the catalogue's checksum";
}

void TEntryRecorder::BeginEntry(const std::string& Name, std::int32_t Date) {
  // Closing the previous entry here stores its checksum before FSum is reset.
  EndEntry();
  FEntries.push_back({Name, Date, 0, 0});
  FSum.Reset();
  FKept.clear();
  FTail.clear();
}

std::size_t TEntryRecorder::Write(const void* Buffer, std::size_t Count) {
  // Bytes written before the first BeginEntry are dropped but still reported as written.
  if (FEntries.empty()) return Count;
  const auto* Bytes = static_cast<const char*>(Buffer);
  FSum.Add(Bytes, Count);
  FEntries.back().Length += Count;
  // FKept is cleared at each BeginEntry, so it only ever holds the entry in hand.
  if (FEntries.back().Name == records::FileListName) FKept.append(Bytes, Count);
  FTail.append(Bytes, Count);
  // Trimmed to the last FooterSize bytes, so tracking a possible footer costs 40 bytes whatever
  // the entry's length.
  if (FTail.size() > catalogue::FooterSize) FTail.erase(0, FTail.size() - catalogue::FooterSize);
  return Count;
}

void TEntryRecorder::EndEntry() {
  if (!FEntries.empty()) FEntries.back().Checksum = FSum.Value();
}

std::optional<catalogue::TCatalogue> TEntryRecorder::Catalogue() const {
  if (FEntries.empty()) return std::nullopt;
  // The first entry is never taken for the catalogue, even when it is named FILE:LIST.
  const bool IsCatalogue = FEntries.size() > 1 && FEntries.back().Name == records::FileListName;
  if (IsCatalogue) {
    catalogue::TCatalogue Catalogue = catalogue::Decode(FKept);
    // With the zero trailer appended, FTail has the form ReadLocator requires; a last entry
    // shorter than 40 bytes fails there.
    const catalogue::TLocator Footer = catalogue::ReadLocator(FTail + std::string(catalogue::TrailerSize, '\0'));
    if (Footer.Date != FEntries.back().Date)
      throw catalogue::ECatalogueError("The catalogue's entry has another date-time than its footer gives");
    return Catalogue;
  }
  if (EndsWithFooter(FTail))
    throw catalogue::ECatalogueError("The archive's last entry ends like a catalogue but is named \"" +
                                     FEntries.back().Name + "\"");
  return std::nullopt;
}

std::vector<TMismatch> TEntryRecorder::Differences(const catalogue::TCatalogue& Catalogue) const {
  std::vector<TMismatch> Found;
  auto Files = Catalogue.Entries.begin();
  // Files steps through the catalogue once, in step with FEntries; NextFile skips folders and
  // symlinks.
  auto NextFile = [&] {
    while (Files != Catalogue.Entries.end() && Files->Kind != catalogue::ckFile) ++Files;
  };
  for (const TEntryRead& Read : FEntries) {
    // FILE:LIST entries have no catalogue entry of their own to pair with.
    if (Read.Name == records::FileListName) continue;
    NextFile();
    if (Files == Catalogue.Entries.end()) {
      Found.push_back({Read.Name, "the entry is not in the catalogue"});
      continue;
    }
    const catalogue::TEntry& Listed = *Files++;
    std::string Difference = HeadDifference(Listed, Read.Name, Read.Date);
    // Bytes are compared only when the name and date-time agree.
    if (Difference.empty()) Difference = DataDifference(Listed, Read.Length, Read.Checksum);
    if (!Difference.empty()) Found.push_back({Read.Name, Difference});
  }
  // Any catalogue files left once every entry read has been paired have no entry in the archive.
  for (NextFile(); Files != Catalogue.Entries.end(); ++Files, NextFile())
    Found.push_back({Files->Name, "the catalogue lists it, but the archive holds no entry for it"});
  return Found;
}

std::optional<TMismatch> TEntryRecorder::Compare(const catalogue::TCatalogue& Catalogue) const {
  std::vector<TMismatch> Found = Differences(Catalogue);
  if (Found.empty()) return std::nullopt;
  return std::move(Found.front());
}

std::optional<TMismatch> CompareVolumes(platform::TPlatform& Platform, const std::string& FirstVolume,
                                        const std::vector<catalogue::TVolumeSum>& Sums) {
  std::string Volume = FirstVolume;
  std::vector<char> Buffer(1 << 20);
  for (std::size_t Index = 0; Index < Sums.size(); ++Index) {
    if (Index > 0) Volume = records::VolumeName(Volume, records::VolumeDigits(static_cast<int>(Index + 1)));
    std::unique_ptr<platform::TFileStream> File = Platform.OpenRead(Volume);
    TChecksum Sum;
    std::uint64_t Left = Sums[Index].Length;
    while (Left > 0) {
      const std::size_t Count =
          File->Read(Buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(Left, Buffer.size())));
      // A file shorter than the recorded length leaves Left above zero and counts as a mismatch.
      // Bytes past that length are never read.
      if (Count == 0) break;
      Sum.Add(Buffer.data(), Count);
      Left -= Count;
    }
    if (Left > 0 || Sum.Value() != Sums[Index].Checksum)
      return TMismatch{
          "",
          Volume + ": the volume differs from the one this archive was written to (altered, or of another archive)"};
  }
  return std::nullopt;
}

}  // namespace stovrane
