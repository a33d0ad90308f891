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

constexpr auto TailSize = static_cast<std::int64_t>(catalogue::FooterSize + catalogue::TrailerSize);

// The last TailSize bytes of File; shorter when the file is.
std::string TailOf(platform::TFileStream& File) {
  const std::int64_t Size = File.Size();
  std::string Tail(static_cast<std::size_t>(std::min(Size, TailSize)), '\0');
  File.Seek(Size - static_cast<std::int64_t>(Tail.size()));
  File.ReadBuffer(Tail.data(), Tail.size());
  return Tail;
}

// The archive's last volume, open: the first from the first on that ends
// with the end marker (zero bytes, where every other volume ends with the
// name of the next one), so that volumes left over from a longer archive
// under the same name are never taken for its end. Otherwise the last on hand.
std::unique_ptr<platform::TFileStream> OpenLastVolume(platform::TPlatform& Platform, const std::string& FirstVolume,
                                                      std::uint32_t& Number, std::string& Tail) {
  for (Number = 1;; ++Number) {
    std::unique_ptr<platform::TFileStream> File = Platform.OpenRead(VolumeFileName(FirstVolume, Number));
    Tail = TailOf(*File);
    const bool EndsWithMarker = Tail.size() >= catalogue::TrailerSize &&
                                Tail.find_first_not_of('\0', Tail.size() - catalogue::TrailerSize) == std::string::npos;
    if (EndsWithMarker || Number == records::MaxVolumes ||
        !Platform.FileExists(VolumeFileName(FirstVolume, Number + 1)))
      return File;
  }
}

}  // namespace

std::optional<catalogue::TCatalogue> TStovrane::FindCatalogue(const std::string& ArchiveName, std::uint32_t* Volume) {
  std::uint32_t Last = 1;
  std::string Tail;
  std::unique_ptr<platform::TFileStream> File = OpenLastVolume(Platform(), ArchiveName, Last, Tail);
  catalogue::TLocator Locator;
  try {
    Locator = catalogue::ReadLocator(Tail);
  } catch (const catalogue::ECatalogueError&) {
    return std::nullopt;  // an archive without a catalogue
  }
  if (Locator.Volume > Last) throw catalogue::ECatalogueError("the footer names a volume after the last one");
  if (Volume != nullptr) *Volume = Locator.Volume;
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
    More = Data.Data().size() < Locator.Length && Reader.ContinuesOnNextVolume();
  }
  return catalogue::Decode(std::string_view(Data.Data().data(), Data.Data().size()));
}

// The catalogue is read from the last volume on hand before a restore (a
// spanned archive whose later volumes are not on hand is restored
// unchecked); a damaged one is noted, and the files are then restored unchecked.
// With OnChooseFromCatalogue, only the entries it chooses are kept.
void TStovrane::LoadCatalogue(TRestoreRun& Run, const std::string& ArchiveName) {
  if (Run.StreamMode) return;
  std::optional<catalogue::TCatalogue> Catalogue;
  try {
    Catalogue = FindCatalogue(ArchiveName, &Run.CatalogueVolume);
  } catch (const std::exception& Failure) {
    Run.CatalogueProblem = ArchiveName + ": the catalogue cannot be read: " + Failure.what();
    return;
  }
  if (!Catalogue) return;
  Run.Seeking = static_cast<bool>(OnChooseFromCatalogue);
  for (const catalogue::TEntry& Entry : Catalogue->Entries) {
    if (Run.Seeking && !ChosenFromCatalogue(Run, Entry)) continue;
    if (Entry.Kind == catalogue::ckFile) Run.CatalogueFiles.push_back(Entry);
    if (RestoreMetadata) Run.CatalogueEntries.push_back(Entry);
  }
  Run.WithCatalogue = true;
}

void TStovrane::CheckStreamEntries(TRestoreRun& Run) {
  Run.StreamEntries->EndEntry();
  std::optional<catalogue::TCatalogue> Catalogue;
  try {
    Catalogue = Run.StreamEntries->Catalogue();
  } catch (const std::exception& Failure) {
    Run.CatalogueProblem = StreamArchiveName + ": the catalogue cannot be read: " + Failure.what();
    return;
  }
  if (!Catalogue) return;
  for (const TMismatch& Mismatch : Run.StreamEntries->Differences(*Catalogue)) {
    FCurrentFile = Mismatch.Entry;
    const std::string Reason = Mismatch.Problem + ": the archive is damaged";
    if (FErrorCode == ecNone)
      RecordError(ecCannotReadFile, Reason, "\"" + Mismatch.Entry + "\" does not match the catalogue");
    FileNotRestored(Reason);
  }
  Run.WithCatalogue = true;
  if (RestoreMetadata) Run.CatalogueEntries = std::move(Catalogue->Entries);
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
    std::optional<catalogue::TCatalogue> Catalogue = FindCatalogue(ArchiveName);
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
