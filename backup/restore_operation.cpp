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
  Run.VolumeName = ArchiveName;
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

  std::int32_t NameLength = 0;
  do {
    NameLength = records::ReadInt32(*Run.Archive);
    if (NameLength > 0) {  // a negative length is passed over like a gap
      Run.StoredName = records::ReadText(*Run.Archive, NameLength);
      if (records::IsVolumeSwitch(Run.StoredName))
        SwitchVolumeForReading(Run);
      else
        RestoreFileEntry(Run);
    }
  } while (NameLength != 0 && FContinueFlag);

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
  const bool TargetExists = Target.Safe && Platform().FileExists(FCurrentFile);
  const std::int32_t TargetDate = TargetExists ? Platform().FileAge(FCurrentFile) : 0;
  Run.DoRestore = ChosenByMode(RestoreMode, TargetExists, TargetDate, Run.FA);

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
    return;
  }

  if (Run.DoRestore) {
    const std::string Folder = targets::FolderOf(FCurrentFile);
    Platform().ForceDirectories(Folder);
    Run.DoRestore = Platform().DirectoryExists(Folder);
  }
  if (!Run.DoRestore) {
    ReadBlock(*Run.Archive, nullptr, false);
    return;
  }

  std::unique_ptr<platform::TFileStream> TargetStream;
  try {
    TargetStream = Platform().Create(FCurrentFile);
    ReadBlock(*Run.Archive, TargetStream.get(), true);
    ++FFilesProcessed;
  } catch (...) {  // the file's own failure, a handler's exception included
    RecordError(ecCannotReadFile);
  }
  if (TargetStream) FinishTarget(TargetStream, Run.FA);
}

}  // namespace stovrane
