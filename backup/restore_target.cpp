// The file being restored: its folder made and held open, its data written
// under a temporary name, and the temporary file renamed to the target's
// name once whole, or removed. Restore and the volume switch share it.
#include <exception>

#include "backup/archive_reader.h"
#include "backup/catalogue_check.h"
#include "backup/current_failure.h"
#include "backup/hashing_sink.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "backup/target_names.h"
#include "stovrane/backup.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane {

namespace {

// True when Existing is one of the archive's volumes that are on hand.
bool IsArchiveVolume(platform::TPlatform& Platform, const TRestoreRun& Run, const platform::TEntryStatus& Existing) {
  if (Run.StreamMode) return false;
  if (Existing.SameEntryAs(Platform.EntryStatus(Run.FirstVolume, true)) ||
      Existing.SameEntryAs(Platform.EntryStatus(Run.Reader->VolumeName(), true)))
    return true;
  for (int Volume = 2; Volume <= records::MaxVolumes; ++Volume) {
    const platform::TEntryStatus Other =
        Platform.EntryStatus(records::VolumeName(Run.FirstVolume, records::VolumeDigits(Volume)), true);
    if (Other.Kind == platform::TEntryStatus::Missing) break;
    if (Existing.SameEntryAs(Other)) return true;
  }
  return false;
}

}  // namespace

std::string TStovrane::RestoreHeadline() const { return "Cannot restore \"" + FCurrentFile + "\""; }

void TStovrane::FileNotRestored(const std::string& Reason) {
  if (OnFileNotRestored) OnFileNotRestored(*this, FCurrentFile, Reason);
}

TRestorePlace TStovrane::PlaceOf(const TRestoreRun& Run) const {
  // Below the restore folder the folders come from the archive (or from a
  // handler that renamed the target there): none of them may be a link.
  // Elsewhere they are the user's own (or the caller's choice) and are taken
  // as they are.
  TRestorePlace Place{targets::FolderOf(FCurrentFile), "", platform::ExtractFileName(FCurrentFile), FCurrentFile};
  const std::string PartBelow = targets::PartBelow(FCurrentFile, Run.TargetFolder);
  if (!PartBelow.empty()) {
    Place.Base = Run.TargetFolder;
    Place.Below = targets::FolderOf(PartBelow);
  }
  return Place;
}

bool TStovrane::OpenTarget(TRestoreRun& Run) {
  Run.Target.Place = PlaceOf(Run);
  try {
    Run.Target.Folder = Run.Folders.Open(Platform(), Run.Target.Place.Base, Run.Target.Place.Below);
  } catch (const platform::ELinkInPathError& Failure) {
    FileNotRestored(Failure.what());
    RecordError(ecCannotReadFile, Failure.what(), RestoreHeadline());
    return false;
  } catch (const platform::EFOpenError& Failure) {
    FileNotRestored(Failure.what());  // a folder that cannot be made skips its file
    return false;
  }
  return true;
}

void TStovrane::CheckTargetName(const TRestoreRun& Run) {
  const std::string Prefix = "Cannot create file \"" + FCurrentFile + "\": ";
  if (Run.Target.Place.Name.empty()) throw platform::EFOpenError(Prefix + "the name has no file part");
  const platform::TEntryStatus Existing = Run.Target.Folder->Status(Run.Target.Place.Name);
  if (Existing.Kind == platform::TEntryStatus::Folder) throw platform::EFOpenError(Prefix + "a folder has that name");
  if (Existing.Kind == platform::TEntryStatus::Other) throw platform::EFOpenError(Prefix + "not a regular file");
  if (Existing.Kind == platform::TEntryStatus::File && IsArchiveVolume(Platform(), Run, Existing))
    throw platform::EFOpenError(Prefix + "it is the archive being read");
}

void TStovrane::RestoreFirstPiece(TRestoreRun& Run) {
  try {
    CheckTargetName(Run);
    Run.Target.Stream = Run.Target.Folder->CreateTemporary(Run.Target.Place.Name);
    Run.Target.Temporary = platform::ExtractFileName(Run.Target.Stream->FileName());
    THashingSink Sink(*Run.Target.Stream, Run.Target.Sum, Run.Target.Length, Run.StreamEntries.get());
    Run.Reader->ReadData(Sink);
  } catch (...) {  // the file's own failure, a handler's exception included
    TargetFailed(Run, CurrentFailure());
    return;
  }
  CheckPiece(Run);
}

void TStovrane::ContinueTarget(TRestoreRun& Run) {
  try {
    Run.Target.Stream = Run.Target.Folder->OpenWrite(Run.Target.Temporary);
    Run.Target.Stream->Seek(Run.Target.Stream->Size());
    THashingSink Sink(*Run.Target.Stream, Run.Target.Sum, Run.Target.Length);
    Run.Reader->ReadData(Sink);
  } catch (...) {
    DiscardTarget(Run);  // the failure leaves Restore; the unfinished file goes first
    throw;
  }
  CheckPiece(Run);
}

void TStovrane::CheckPiece(TRestoreRun& Run) {
  if (FErrorCode != ecNone)
    TargetFailed(Run, FErrorCode == ecCannotReadFile ? FErrorReason : ErrorText(FErrorCode));
  else if (!FContinueFlag)
    DiscardTarget(Run);  // cancelled: the previous file stays as it was
}

void TStovrane::HandOverEarlierPiece(TRestoreRun& Run) {
  if (!Run.Target.Stream) return;
  try {
    Run.Target.Stream->Flush();
  } catch (...) {
    TargetFailed(Run, CurrentFailure());
    return;
  }
  HandOver(Run.Target.Stream, Run.FA);
}

void TStovrane::CompleteTarget(TRestoreRun& Run) {
  if (!Run.Target.Stream) return;
  // Checked against the catalogue before it takes the place of a file there.
  if (Run.Expected) {
    const std::string Difference = DataDifference(*Run.Expected, Run.Target.Length, Run.Target.Sum.Value());
    if (!Difference.empty()) {
      TargetFailed(Run, Difference + ": the archive is damaged");
      return;
    }
  }
  try {
    Run.Target.Stream->Flush();
    Run.Target.Folder->Rename(Run.Target.Temporary, Run.Target.Place.Name);
  } catch (...) {
    TargetFailed(Run, CurrentFailure());
    return;
  }
  std::unique_ptr<platform::TFileStream> Stream = std::move(Run.Target.Stream);
  Stream->SetFileName(FCurrentFile);  // it now stands at the target's name
  if (RestoreMetadata) Run.Restored[Run.Target.StoredName] = Run.Target.Place;
  Run.Target = {};
  ++FFilesProcessed;
  HandOver(Stream, Run.FA);
}

void TStovrane::HandOver(std::unique_ptr<platform::TFileStream>& Stream, std::int32_t FA) {
  if (OnFileRestored) OnFileRestored(*this, FCurrentFile, Stream);
  if (!Stream) return;
  try {
    Stream->SetDate(FA);  // a date that cannot be set is no failure of the restore
    Stream->Close();
  } catch (...) {
    RecordError(ecCannotReadFile, CurrentFailure(), RestoreHeadline());
  }
  Stream.reset();
}

void TStovrane::TargetFailed(TRestoreRun& Run, const std::string& Reason) {
  DiscardTarget(Run);
  if (FErrorCode == ecNone)
    RecordError(ecCannotReadFile, Reason, RestoreHeadline());
  else
    FContinueFlag = false;
  FileNotRestored(Reason);
}

void TStovrane::DiscardTarget(TRestoreRun& Run) noexcept {
  if (Run.Target.Stream) {
    try {
      Run.Target.Stream->Close();
    } catch (...) {
      // The file is removed next; what it held no longer matters.
    }
  }
  if (Run.Target.Folder && !Run.Target.Temporary.empty()) Run.Target.Folder->Remove(Run.Target.Temporary);
  Run.Target = {};
}

}  // namespace stovrane
