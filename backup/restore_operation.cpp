// Restore: walks an archive entry by entry and writes the stored files back,
// to their stored names or below a restore folder, file by file as the
// restore mode and OnRestoreFile decide.
#include <exception>

#include "backup/archive_reader.h"
#include "backup/catalogue_check.h"
#include "backup/operation_runs.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "backup/target_names.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

bool RestoreModeChooses(TRestoreMode Mode, const platform::TEntryStatus& Target, std::int32_t StoredDate) {
  const bool TargetExists = Target.Kind == platform::TEntryStatus::File || Target.Kind == platform::TEntryStatus::Link;
  const bool TargetOlder = TargetExists && Target.Date < StoredDate;
  switch (Mode) {
    case rmAll: return true;
    case rmNoOverwrite: return !TargetExists;
    case rmNewer: return !TargetExists || TargetOlder;
    case rmExisting: return TargetExists;
    case rmExistingNewer: return TargetOlder;
  }
  return false;
}

bool TStovrane::Restore(const std::string& ArchiveName, const std::string& RestorePath) {
  if (FBusy) return false;  // one operation at a time; the running one stays untouched
  TRestoreRun Run;
  Run.TargetFolder = targets::WithTrailingDelimiter(RestorePath);
  Run.StreamMode = ArchiveName == StreamArchiveName;
  Run.FirstVolume = ArchiveName;
  FErrorCode = ecNone;
  FErrorMessage.clear();
  FFilesProcessed = 0;
  FContinueFlag = true;
  if (!Run.StreamMode && !Platform().FileExists(ArchiveName)) return false;

  FBusy = true;
  TScopeExit ClearBusy([this] { FBusy = false; });  // also when an exception leaves
  LoadCatalogue(Run, ArchiveName);
  if (Run.StreamMode) Run.StreamEntries = std::make_unique<TEntryRecorder>();
  TArchiveReaderHooks Hooks = ReaderHooks(true);
  Hooks.EntryEnds = [this, &Run] {  // the file before goes on no further
    CompleteTarget(Run);
    return FContinueFlag;
  };
  Hooks.VolumeEnds = [this, &Run] { HandOverEarlierPiece(Run); };
  std::unique_ptr<TArchiveReader> Reader;
  try {
    Reader = OpenReader(ArchiveName, std::move(Hooks));
    const records::THeader Header = Reader->ReadHeader();
    FTotalSize = Header.TotalSize;
    FFileCount = Header.FileCount;
  } catch (const std::exception&) {
    throw EStovraneError(ErrorText(ecCannotReadArchive) + ": " + ArchiveName);
  }
  Run.Reader = Reader.get();
  FBytesDone = 0;
  Run.DoRestore = true;
  // An exception leaving Restore takes the unfinished file with it.
  TScopeExit DropTarget([this, &Run] { DiscardTarget(Run); });

  bool ReachedEnd = false;
  if (Run.Seeking)
    RestoreChosenEntries(Run);
  else
    ReachedEnd = WalkEntries(Run);
  DiscardTarget(Run);  // a file cut short by a cancel
  if (Run.StreamEntries && ReachedEnd) CheckStreamEntries(Run);
  if (Run.WithCatalogue && RestoreMetadata && FContinueFlag) GiveBackMetadata(Run);
  if (FErrorCode == ecNone && FContinueFlag) {
    if (!Run.CatalogueProblem.empty())
      RecordError(ecInvalidArchiveType, Run.CatalogueProblem);
    else if (Run.WithCatalogue && !Run.Seeking && Run.FilesMet < Run.CatalogueFiles.size())
      RecordError(ecInvalidArchiveType, "\"" + Run.CatalogueFiles[Run.FilesMet].Name +
                                            "\": the catalogue lists it, but the archive holds no entry for it");
  }
  if (ReachedEnd && Reader->BytesAfterEnd() > 0)
    RecordError(ecInvalidArchiveType,
                Reader->VolumeName() + ": " + std::to_string(Reader->BytesAfterEnd()) + " bytes after the end marker");

  Reader->Close();  // closes the current volume; the caller's stream stays open
  const bool Result = FErrorCode == ecNone && FContinueFlag;
  RaiseProgress("", 100);
  FBusy = false;
  if (FErrorCode != ecNone) DoError(FErrorCode);
  return Result;
}

bool TStovrane::WalkEntries(TRestoreRun& Run) {
  TArchiveReader::TRecord Record = TArchiveReader::Gap;
  Run.Reader->ReadAheadAcrossEntries();
  do {
    Record = Run.Reader->Next();  // a negative name length is passed over like a gap
    if (Record == TArchiveReader::Entry)
      RestoreFileEntry(Run);
    else if (Record == TArchiveReader::MoreData)
      ContinueFile(Run);
  } while (Record != TArchiveReader::EndMarker && FContinueFlag);
  return Record == TArchiveReader::EndMarker;
}

void TStovrane::RestoreFileEntry(TRestoreRun& Run) {
  const std::string& StoredName = Run.Reader->EntryName();
  Run.FA = Run.Reader->EntryDate();
  if (Run.StreamEntries) Run.StreamEntries->BeginEntry(StoredName, Run.FA);
  const targets::TTargetName Target = targets::TargetName(StoredName, Run.TargetFolder, RestoreFullPath);
  FCurrentFile = Target.Name;
  // A link at the name counts as an existing target with its own date; it
  // is replaced, never written through.
  const platform::TEntryStatus Existing =
      Target.Safe ? Platform().EntryStatus(FCurrentFile, false) : platform::TEntryStatus{};
  Run.DoRestore = RestoreModeChooses(RestoreMode, Existing, Run.FA);

  if (StoredName != records::FileListName && !MatchCatalogue(Run)) return;
  // An unsafe name is refused unless the caller's handler gives another one.
  bool Refused = !Target.Safe;
  if (StoredName == records::FileListName) {
    Run.DoRestore = false;
  } else if (OnRestoreFile) {
    OnRestoreFile(*this, FCurrentFile, Run.FA, Run.DoRestore);
    Refused = Refused && FCurrentFile == Target.Name;
  }
  if (Run.DoRestore && Refused) {
    const std::string Reason =
        "the stored name has no safe place here (a \"..\" folder, a zero byte, a name this system forbids, or a name "
        "made on another system without a restore folder)";
    RecordError(ecCannotReadFile, Reason, RestoreHeadline());
    FileNotRestored(Reason);
    return;
  }

  if (Run.DoRestore) Run.DoRestore = OpenTarget(Run);
  if (Run.DoRestore) Run.Target.StoredName = StoredName;
  if (Run.DoRestore)
    RestoreFirstPiece(Run);
  else if (FContinueFlag && Run.StreamEntries)
    Run.Reader->ReadData(*Run.StreamEntries);  // checked once the catalogue has come
  else if (FContinueFlag && !Run.Seeking)
    Run.Reader->Skip();  // a chosen entry left out is not read at all
}

bool TStovrane::MatchCatalogue(TRestoreRun& Run) {
  Run.Expected = nullptr;
  if (!Run.WithCatalogue) return true;
  const std::string& StoredName = Run.Reader->EntryName();
  std::string Difference = "the entry is not in the catalogue";
  if (Run.FilesMet < Run.CatalogueFiles.size()) {
    Run.Expected = &Run.CatalogueFiles[Run.FilesMet];
    Difference = HeadDifference(*Run.Expected, StoredName, Run.FA);
  }
  ++Run.FilesMet;
  if (Difference.empty()) return true;
  RecordError(ecInvalidArchiveType, "\"" + StoredName + "\": " + Difference + ": the archive is damaged");
  FileNotRestored(Difference);
  return false;
}

// The entry in hand goes on in the volume just opened.
void TStovrane::ContinueFile(TRestoreRun& Run) {
  if (Run.DoRestore && Run.Target.Folder)
    ContinueTarget(Run);
  else
    Run.Reader->Skip();
}

}  // namespace stovrane
