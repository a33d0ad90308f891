// Restore: walks an archive entry by entry and writes the stored files back,
// to their stored names or below a restore folder, file by file as the
// restore mode and OnRestoreFile decide.
#include <exception>

#include "backup/archive_source.h"
#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "stovrane/platform.h"
#include "backup/records.h"
#include "backup/scope_exit.h"
#include "backup/target_names.h"

namespace stovrane {

namespace {

// The restore mode's decision. Date-times compare as signed 32-bit values;
// equal is not newer.
bool ChosenByMode(TRestoreMode Mode, bool TargetExists, std::int32_t TargetDate, std::int32_t StoredDate) {
  const bool TargetOlder = TargetExists && TargetDate < StoredDate;
  switch (Mode) {
    case rmAll: return true;
    case rmNoOverwrite: return !TargetExists;
    case rmNewer: return !TargetExists || TargetOlder;
    case rmExisting: return TargetExists;
    case rmExistingNewer: return TargetOlder;
  }
  return false;
}

}  // namespace

bool TStovrane::Restore(const std::string& ArchiveName, const std::string& RestorePath) {
  if (FBusy) return false;  // one operation at a time; the running one stays untouched
  TRestoreRun Run;
  Run.TargetFolder = targets::WithTrailingDelimiter(RestorePath);
  Run.StreamMode = ArchiveName == StreamArchiveName;
  Run.VolumeName = Run.FirstVolume = ArchiveName;
  FErrorCode = ecNone;
  FFilesProcessed = 0;
  FContinueFlag = true;
  if (!Run.StreamMode && !Platform().FileExists(ArchiveName)) return false;

  FBusy = true;
  TScopeExit ClearBusy([this] { FBusy = false; });  // also when an exception leaves
  try {
    Run.Archive = OpenArchiveSource(Run.StreamMode, ArchiveName);
    const records::THeader Header = records::ReadHeader(*Run.Archive);
    FTotalSize = Header.TotalSize;
    FFileCount = Header.FileCount;
  } catch (const std::exception&) {
    throw ArchiveError(ecCannotReadArchive, ArchiveName);
  }
  FBytesDone = 0;
  Run.DoRestore = true;
  // An exception leaving Restore takes the unfinished file with it.
  TScopeExit DropTarget([this, &Run] { DiscardTarget(Run); });

  std::int32_t NameLength = 0;
  do {
    NameLength = records::ReadInt32(*Run.Archive);
    if (NameLength > 0) {  // a negative length is passed over like a gap
      Run.StoredName = records::ReadName(*Run.Archive, NameLength);
      if (records::IsVolumeSwitch(Run.StoredName)) {
        SwitchVolumeForReading(Run);
      } else {
        CompleteTarget(Run);  // the file before goes on no further
        if (FContinueFlag) RestoreFileEntry(Run);
      }
    } else if (NameLength == 0) {
      CompleteTarget(Run);
    }
  } while (NameLength != 0 && FContinueFlag);
  DiscardTarget(Run);  // a file cut short by a cancel
  if (NameLength == 0 && BytesAfterEndMarker(Run.StreamMode, *Run.Archive) > 0) RecordError(ecInvalidArchiveType);

  Run.Archive.reset();  // closes the current volume; the caller's stream stays open
  const bool Result = FErrorCode == ecNone && FContinueFlag;
  RaiseProgress("", 100);
  FBusy = false;
  if (FErrorCode != ecNone) DoError(FErrorCode);
  return Result;
}

void TStovrane::RestoreFileEntry(TRestoreRun& Run) {
  Run.FA = records::ReadInt32(*Run.Archive);
  Run.EntrySeen = true;
  const targets::TTargetName Target = targets::TargetName(Run.StoredName, Run.TargetFolder, RestoreFullPath);
  FCurrentFile = Target.Name;
  // A link at the name counts as an existing target with its own date; it
  // is replaced, never written through.
  const platform::TEntryStatus Existing =
      Target.Safe ? Platform().EntryStatus(FCurrentFile, false) : platform::TEntryStatus{};
  const bool TargetExists =
      Existing.Kind == platform::TEntryStatus::File || Existing.Kind == platform::TEntryStatus::Link;
  Run.DoRestore = ChosenByMode(RestoreMode, TargetExists, Existing.Date, Run.FA);

  // An unsafe name is refused unless the caller's handler gives another one.
  bool Refused = !Target.Safe;
  if (Run.StoredName == records::FileListName) {
    Run.DoRestore = false;
  } else if (OnRestoreFile) {
    OnRestoreFile(*this, FCurrentFile, Run.FA, Run.DoRestore);
    Refused = Refused && FCurrentFile == Target.Name;
  }
  if (Run.DoRestore && Refused) {
    RecordError(ecCannotReadFile);
    FileNotRestored("the stored name has no safe place here (a \"..\" folder, a zero byte, or a Windows name "
                    "without a restore folder)");
    return;
  }

  if (Run.DoRestore) Run.DoRestore = OpenTarget(Run, Target.Safe && FCurrentFile == Target.Name);
  if (Run.DoRestore)
    RestoreFirstPiece(Run);
  else if (FContinueFlag)
    ReadBlock(*Run.Archive, nullptr, false);
}

}  // namespace stovrane
