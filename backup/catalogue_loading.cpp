// Reads an archive's catalogue from the end, without walking the archive:
// the footer at the end of the last volume names the volume and offset
// where the catalogue's entry begins, which is read from there alone.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

#include "backup/archive_reader.h"
#include "backup/catalogue.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {
namespace {

std::string VolumeFileName(const std::string& FirstVolume, std::uint32_t Number) {
  return Number == 1 ? FirstVolume : records::VolumeName(FirstVolume, records::VolumeDigits(static_cast<int>(Number)));
}

// The number of the last volume on hand: the first one whose successor is missing.
std::uint32_t LastVolume(platform::TPlatform& Platform, const std::string& FirstVolume) {
  std::uint32_t Number = 1;
  while (Number < records::MaxVolumes && Platform.FileExists(VolumeFileName(FirstVolume, Number + 1))) ++Number;
  return Number;
}

}  // namespace

std::optional<catalogue::TCatalogue> TStovrane::FindCatalogue(const std::string& ArchiveName, bool FirstVolumeOnly) {
  const std::uint32_t Last = FirstVolumeOnly ? 1 : LastVolume(Platform(), ArchiveName);
  std::unique_ptr<platform::TFileStream> File = Platform().OpenRead(VolumeFileName(ArchiveName, Last));
  const std::int64_t Size = File->Size();
  constexpr auto TailSize = static_cast<std::int64_t>(catalogue::FooterSize + catalogue::TrailerSize);
  if (Size < TailSize) return std::nullopt;
  std::string Tail(static_cast<std::size_t>(TailSize), '\0');
  File->Seek(Size - TailSize);
  File->ReadBuffer(Tail.data(), Tail.size());
  catalogue::TLocator Locator;
  try {
    Locator = catalogue::ReadLocator(Tail);
  } catch (const catalogue::ECatalogueError&) {
    return std::nullopt;  // an archive without a catalogue
  }
  if (Locator.Volume > Last) throw catalogue::ECatalogueError("the footer names a volume after the last one");
  if (FirstVolumeOnly && Locator.Length >= static_cast<std::uint64_t>(Size)) return std::nullopt;
  if (Locator.Volume != Last) File = Platform().OpenRead(VolumeFileName(ArchiveName, Locator.Volume));
  if (Locator.Offset >= static_cast<std::uint64_t>(File->Size()))
    throw catalogue::ECatalogueError("the footer points past the end of its volume");
  File->Seek(static_cast<std::int64_t>(Locator.Offset));

  TArchiveReaderHooks Hooks = ReaderHooks(false);
  Hooks.RecordRead = nullptr;  // no progress, no pump: a short read of one entry
  TArchiveReader Reader(std::move(File), VolumeFileName(ArchiveName, Locator.Volume), false, Codec, std::move(Hooks));
  if (Reader.Next() != TArchiveReader::Entry || Reader.EntryName() != records::FileListName)
    throw catalogue::ECatalogueError("the footer does not point at the catalogue");
  // Never more than the footer says: a damaged archive cannot make it grow.
  platform::TMemoryStream Data(static_cast<std::size_t>(std::min<std::uint64_t>(Locator.Length, SIZE_MAX)));
  bool More = true;
  while (More) {
    if (const TRecordFailure Failure = Reader.ReadData(Data); Failure.Kind != TRecordFailure::None)
      throw catalogue::ECatalogueError(Failure.Reason);
    if (FirstVolumeOnly && Data.Data().size() < Locator.Length) return std::nullopt;  // it goes on in the next volume
    More = Data.Data().size() < Locator.Length && Reader.ContinuesOnNextVolume();
  }
  return catalogue::Decode(std::string_view(Data.Data().data(), Data.Data().size()));
}

// Only a catalogue that begins and ends in the first volume is read before a
// restore; a damaged one is noted, and the files are then restored unchecked.
void TStovrane::LoadCatalogue(TRestoreRun& Run, const std::string& ArchiveName) {
  if (Run.StreamMode) return;
  try {
    const std::optional<catalogue::TCatalogue> Catalogue = FindCatalogue(ArchiveName, true);
    if (!Catalogue) return;
    for (const catalogue::TEntry& Entry : Catalogue->Entries)
      if (Entry.Kind == catalogue::ckFile) Run.CatalogueFiles.push_back(Entry);
    if (RestoreMetadata) Run.CatalogueEntries = Catalogue->Entries;
    Run.WithCatalogue = true;
  } catch (const std::exception& Failure) {
    Run.CatalogueProblem = ArchiveName + ": the catalogue cannot be read: " + Failure.what();
  }
}

bool TStovrane::ReadCatalogue(const std::string& ArchiveName, std::vector<TCatalogueEntry>& Entries,
                              std::string& Title) {
  if (FBusy) return false;
  FErrorCode = ecNone;
  FErrorMessage.clear();
  ReadInfo(ArchiveName, nullptr, Title);
  if (FErrorCode != ecNone || ArchiveName == StreamArchiveName || !Platform().FileExists(ArchiveName)) return false;
  FBusy = true;
  TScopeExit ClearBusy([this] { FBusy = false; });
  FContinueFlag = true;
  try {
    std::optional<catalogue::TCatalogue> Catalogue = FindCatalogue(ArchiveName, false);
    if (!Catalogue) return false;
    Entries = std::move(Catalogue->Entries);
    return true;
  } catch (const std::exception& Failure) {
    RecordError(ecInvalidArchiveType, ArchiveName + ": the catalogue cannot be read: " + Failure.what());
    DoError(FErrorCode);
    return false;
  }
}

}  // namespace stovrane
