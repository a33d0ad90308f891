// Restore of the entries chosen from the catalogue: each file's entry is
// reached straight from the volume and offset the catalogue gives, and
// only the volumes holding them are asked for. The catalogue is outside
// input: the entry found there must carry the listed name.
#include <exception>
#include <string>

#include "backup/archive_reader.h"
#include "backup/operation_runs.h"
#include "backup/target_names.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

bool TStovrane::ChosenFromCatalogue(const TRestoreRun& Run, const TCatalogueEntry& Entry) {
  bool Chosen = true;
  OnChooseFromCatalogue(*this, Entry, targets::TargetName(Entry.Name, Run.TargetFolder, RestoreFullPath).Name, Chosen);
  return Chosen;
}

void TStovrane::RestoreChosenEntries(TRestoreRun& Run) {
  for (const catalogue::TEntry& Entry : Run.CatalogueFiles) {
    if (!FContinueFlag || !ReachEntry(Run, Entry)) return;
    RestoreFileEntry(Run);
    if (!Run.Target.Folder) continue;  // not restored: its data are never read
    while (FContinueFlag && Run.Target.Folder && Run.Reader->ContinuesOnNextVolume()) ContinueTarget(Run);
    if (FContinueFlag) CompleteTarget(Run);
  }
}

bool TStovrane::ReachEntry(TRestoreRun& Run, const TCatalogueEntry& Entry) {
  FCurrentFile = targets::TargetName(Entry.Name, Run.TargetFolder, RestoreFullPath).Name;
  std::string Found;
  try {
    if (Entry.Volume > Run.CatalogueVolume)
      throw EStovraneError("the catalogue itself starts in volume " + std::to_string(Run.CatalogueVolume));
    if (!Run.Reader->MoveTo(Entry.Volume, Entry.Offset)) return false;  // the volume was declined
    const TArchiveReader::TRecord Record = Run.Reader->Next();
    if (Record == TArchiveReader::Entry && Run.Reader->EntryName() == Entry.Name) return true;
    if (Record == TArchiveReader::Stopped) return false;  // cancelled
    Found = Record == TArchiveReader::Entry ? "the entry of \"" + Run.Reader->EntryName() + "\" starts there"
                                            : "no entry starts there";
  } catch (const platform::EFOpenError&) {
    throw;  // a volume that cannot be opened is no damage of the catalogue
  } catch (const std::exception& Failure) {
    Found = Failure.what();
  }
  const std::string Reason = "its entry is not where the catalogue places it (volume " +
                             std::to_string(Entry.Volume) + ", offset " + std::to_string(Entry.Offset) + "): " + Found +
                             ": the archive is damaged";
  RecordError(ecInvalidArchiveType, Run.Reader->VolumeName() + ": \"" + Entry.Name + "\": " + Reason);
  FileNotRestored(Reason);
  return false;
}

}  // namespace stovrane
