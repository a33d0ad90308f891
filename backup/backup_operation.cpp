// Backup: collects the files, measures them, saves the optional file-ID
// list, writes the header, one entry per file with its data blocks and the
// end marker, then reports the outcome once.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "backup/archive_source.h"
#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "stovrane/platform.h"
#include "backup/records.h"
#include "backup/scope_exit.h"

namespace stovrane {
namespace {

// Smallest volume limit that leaves room for a chunk behind a new volume's
// block signature; smaller non-zero limits would switch volumes forever.
constexpr std::int32_t SmallestMaxSize = 16489;

bool IsUsableMaxSize(std::int32_t MaxSize) { return MaxSize == 0 || MaxSize >= SmallestMaxSize; }

// The archive stores 32-bit counts; a larger value is stored as 2^31-1.
std::int32_t ClampToInt32(std::int64_t Value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(Value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool TStovrane::Backup(const std::vector<std::string>& FileSpecs, const std::string& ArchiveName) {
  if (FBusy) return false;
  TBackupRun Run;
  Run.StreamTarget = ArchiveName == StreamArchiveName;
  Run.ArchiveName = ArchiveName;
  Run.VolumeName = ArchiveName;
  FErrorCode = ecNone;
  if (!Run.StreamTarget && !IsUsableMaxSize(MaxSize)) {
    RecordError(ecCannotWriteArchive);
    DoError(FErrorCode);
    return false;
  }

  FBusy = true;
  // Also when an exception leaves: the temporary list file goes, Busy clears
  // (the run's streams close with Run itself).
  TScopeExit Release([this, &Run] {
    DeleteTempListFile(Run);
    FBusy = false;
  });

  for (const std::string& Spec : FileSpecs) CollectFiles(Run, Spec);
  FFileCount = ClampToInt32(static_cast<std::int64_t>(Run.FileList.size()));
  FContinueFlag = true;
  RaiseProgress("", 0);
  FTotalSize = 0;
  FFilesProcessed = 0;
  FBytesDone = 0;
  FBytesWritten = 0;

  MeasureFiles(Run);
  const bool WithFileIdList = SaveFileID && SaveFileIdList(Run);
  OpenArchive(Run);
  if (WithFileIdList) StoreFile(Run, Run.TempListFile, records::FileListName, false);
  for (const std::string& File : Run.FileList) StoreFile(Run, File, File, true);
  if (FContinueFlag) FinishArchive(Run);

  Run.Archive.reset();  // closes a volume file; the caller's stream stays open
  DeleteTempListFile(Run);
  RaiseProgress("", 100);
  FBusy = false;
  if (FErrorCode != ecNone) DoError(FErrorCode);
  return Run.Result;
}

void TStovrane::MeasureFiles(TBackupRun& Run) {
  for (const std::string& File : Run.FileList) {
    if (!Platform().FileExists(File)) continue;
    // A file that exists but cannot be opened leaves Backup as an exception.
    const std::int64_t Size = Platform().OpenRead(File)->Size();
    FTotalSize += Size;
    if (SaveFileID) Run.FileIDs.push_back(records::FileIdLine(File, Platform().FileAge(File), Size));
  }
}

bool TStovrane::SaveFileIdList(TBackupRun& Run) {
  bool Saved = false;
  try {
    Run.TempListFile = Platform().CreateTempFile("FID");
    std::string Text;
    for (const std::string& Line : Run.FileIDs) Text += Line + "\r\n";
    std::unique_ptr<platform::TFileStream> File = Platform().Create(Run.TempListFile);
    File->WriteBuffer(Text.data(), Text.size());
    File->Close();
    FTotalSize += static_cast<std::int64_t>(Text.size());
    Saved = true;
  } catch (const std::exception&) {
    RecordError(ecCannotCreateTempFile);
  }
  Run.FileIDs = {};
  return Saved;
}

// Runs even after a cancel or a failure, so that the archive always exists.
void TStovrane::OpenArchive(TBackupRun& Run) {
  try {
    Run.VolumeNumber = 1;
    if (Run.StreamTarget) {
      if (OutStream == nullptr) throw EStovraneError("No output stream is set for the archive \":STREAM\"");
      Run.Archive = std::make_unique<platform::TStdOutStream>(*OutStream);
    } else {
      Run.Archive = Platform().Create(Run.ArchiveName);
    }
    records::WriteHeader(*Run.Archive, {BackupTitle, ClampToInt32(FTotalSize), FFileCount});
    FBytesDone = 0;
    FBytesWritten = 0;
  } catch (const std::exception&) {
    RecordError(ecCannotWriteArchive);
  }
}

void TStovrane::StoreFile(TBackupRun& Run, const std::string& File, const std::string& EntryName,
                          bool CountsAsFile) {
  if (!FContinueFlag || !Platform().FileExists(File)) return;
  FCurrentFile = EntryName;
  // A failed write of the name leaves Backup as an exception.
  records::WriteText(*Run.Archive, EntryName);
  FCurrentFile = File;
  bool StoredWhole = false;
  try {
    Run.Source = Platform().OpenRead(File);
    Run.EntryDate = Run.Source->GetDate();
    records::WriteInt32(*Run.Archive, Run.EntryDate);
    const std::int64_t SizeAtOpen = Run.Source->Size();
    Run.Remaining = SizeAtOpen;
    if (FContinueFlag) {
      do {
        WriteFileBlock(Run);
      } while (Run.Remaining > 0 && FContinueFlag);
    }
    if (CountsAsFile) ++FFilesProcessed;
    // A file changed while it was stored is not what the archive holds.
    StoredWhole = Run.Remaining <= 0 && FErrorCode == ecNone && Run.Source->GetDate() == Run.EntryDate &&
                  Run.Source->Size() == SizeAtOpen;
  } catch (const std::exception&) {
    RecordError(ecCannotReadFile);
  }
  Run.Source.reset();
  // Only a file stored whole loses its mark: one cut short, failed or
  // changed meanwhile is stored again by the next incremental backup.
  if (SetArchiveFlag && CountsAsFile && StoredWhole) ClearArchiveMark(File);
}

void TStovrane::ClearArchiveMark(const std::string& File) {
  const int Attr = Platform().FileGetAttr(File);
  if (Attr >= 0 && (Attr & platform::faArchive) != 0) Platform().FileSetAttr(File, Attr & ~platform::faArchive);
}

// Flushes before reporting success: data still buffered that cannot be
// written make the run fail with code 4.
void TStovrane::FinishArchive(TBackupRun& Run) {
  try {
    records::WriteEndMarker(*Run.Archive);
    Run.Archive->Flush();
    Run.Result = true;
  } catch (const std::exception&) {
    RecordError(ecCannotWriteArchive);
  }
}

void TStovrane::DeleteTempListFile(TBackupRun& Run) noexcept {
  if (Run.TempListFile.empty()) return;
  try {
    if (Platform().FileExists(Run.TempListFile)) Platform().DeleteFile(Run.TempListFile);
  } catch (...) {
    // Clean-up runs while an exception may be leaving; it must not throw.
  }
  Run.TempListFile.clear();
}

}  // namespace stovrane
