// Reads the catalogue before a restore, from the end of an archive file: the
// footer names where its entry begins, which is read from there alone.
#include <exception>

#include "backup/archive_reader.h"
#include "backup/catalogue.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

// Only a catalogue that begins in the first volume and ends there is read
// here; a damaged one is noted, and the files are then restored unchecked.
void TStovrane::LoadCatalogue(TRestoreRun& Run, const std::string& ArchiveName) {
  if (Run.StreamMode) return;
  try {
    std::unique_ptr<platform::TFileStream> File = Platform().OpenRead(ArchiveName);
    const std::int64_t Size = File->Size();
    constexpr auto TailSize = static_cast<std::int64_t>(catalogue::FooterSize + catalogue::TrailerSize);
    if (Size < TailSize) return;
    std::string Tail(static_cast<std::size_t>(TailSize), '\0');
    File->Seek(Size - TailSize);
    File->ReadBuffer(Tail.data(), Tail.size());
    catalogue::TLocator Locator;
    try {
      Locator = catalogue::ReadLocator(Tail);
    } catch (const catalogue::ECatalogueError&) {
      return;  // an archive without a catalogue
    }
    if (Locator.Volume != 1 || Locator.Offset >= static_cast<std::uint64_t>(Size) ||
        Locator.Length >= static_cast<std::uint64_t>(Size))
      return;
    File->Seek(static_cast<std::int64_t>(Locator.Offset));
    TArchiveReader Reader(std::move(File), ArchiveName, false, Codec, {});
    if (Reader.Next() != TArchiveReader::Entry || Reader.EntryName() != records::FileListName)
      throw catalogue::ECatalogueError("the footer does not point at the catalogue");
    platform::TMemoryStream Data(static_cast<std::size_t>(Locator.Length));
    Reader.ReadData(Data);
    if (Data.Data().size() < Locator.Length) return;  // it goes on in the next volume
    const catalogue::TCatalogue Catalogue = catalogue::Decode(std::string_view(Data.Data().data(), Data.Data().size()));
    for (const catalogue::TEntry& Entry : Catalogue.Entries)
      if (Entry.Kind == catalogue::ckFile) Run.CatalogueFiles.push_back(Entry);
    Run.WithCatalogue = true;
  } catch (const std::exception& Failure) {
    Run.CatalogueProblem = ArchiveName + ": the catalogue cannot be read: " + Failure.what();
  }
}

}  // namespace stovrane
