// TStovrane: the non-visual archive component. Packs files into a compressed
// backup archive of independently zlib-compressed chunks, reads an archive's
// title, totals and file-ID list, and restores it.
//
// This header includes only the standard library and the component's error
// type; the platform layer and zlib stay behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stovrane/errors.h"

namespace stovrane {

namespace platform {
class TPlatform;
class TStream;
class TFileStream;
struct TEntryStatus;
}  // namespace platform

struct TBackupRun;
struct TOpenedSource;
struct TRestoreRun;
struct TRestorePlace;
class TArchiveReader;
class TEntryRecorder;
namespace catalogue {
struct TCatalogue;
}
struct TMismatch;
struct TArchiveReaderHooks;
struct TArchiveWriterHooks;
class TStovrane;

// Enumerations are one byte wide with the listed ordinals.
enum TBackupMode : std::uint8_t { bmAll = 0, bmIncremental = 1 };
enum TRestoreMode : std::uint8_t { rmAll = 0, rmNoOverwrite = 1, rmNewer = 2, rmExisting = 3, rmExistingNewer = 4 };
// Not the order of increasing effort: the deflate level is looked up by
// ordinal in the table 1, 0, -1, 9.
enum TCompressionLevel : std::uint8_t { clFastest = 0, clNone = 1, clDefault = 2, clMax = 3 };
// The library that compresses and expands chunks. Both write zlib streams
// and read each other's archives; libdeflate is about twice as fast, but
// its archives differ in their bytes from zlib's at the same level.
enum TCodec : std::uint8_t { cdZlib = 0, cdLibdeflate = 1 };
// False for libdeflate where the library was built without it (the Windows
// build): the component then compresses and expands with zlib instead.
bool CodecAvailable(TCodec Codec);

// The archive name that writes to OutStream and reads from InStream instead
// of a file; case matters, any other spelling is an ordinary file name.
inline const std::string StreamArchiveName = ":STREAM";
// The stored name of the file-ID list's entry.
inline const std::string FileListEntryName = "FILE:LIST";
// Smallest non-zero MaxSize: a new volume must keep room for one chunk
// behind its block signature.
constexpr std::int32_t SmallestMaxSize = 16489;
// The volume size of a floppy disk.
constexpr std::int32_t FloppyMaxSize = 1400000;

// Position of the recursion marker in a file specification: "/s" or "/S"
// as a word of its own, after a blank and before a blank or the end of the
// line ("/srv/x" and "dir/s" are paths); on Windows the first "/s" or "/S"
// anywhere ("c:\data\*.txt/s" recurses). npos when absent.
std::size_t FindRecursionMarker(const std::string& Spec);

// A problem with a backup's sources that a run with OnSourceProblem
// assigned steps over and names.
enum TSourceProblem : std::uint8_t {
  spNoMatch = 0,           // a specification selects no file
  spFolderUnreadable = 1,  // a folder cannot be listed: its files are missing
  spFileUnreadable = 2,    // a file cannot be opened: it is not stored
  spFileVanished = 3,      // a file went away before it was stored
  spFileChanged = 4,       // stored, but changed while read: it keeps its archive mark
  spMarksUnsupported = 5   // archive marks cannot be kept for this file (raised once a run)
};

// A folder that a recursive selection does not enter, or a special file it
// does not store, named through OnPassedOver.
enum TPassedOver : std::uint8_t {
  poHiddenFolder = 0,  // a hidden folder, with EnterHiddenFolders off
  poFolderLink = 1,    // a link to a folder: never followed
  poSpecialFile = 2    // a pipe, socket or device (reported with the volume-label bit): never stored
};

// A progress percentage, 0 to 100.
using TPercentage = std::uint8_t;

// Events. Sender is always the component; a reference parameter is one whose
// value the component takes back from the handler.
using TProgressEvent =
    std::function<void(TStovrane& Sender, const std::string& Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TStovrane& Sender, std::uint16_t DiskID, bool& Continue)>;
// FA carries the entry's stored DOS date-time, not its attributes.
using TRestoreFileEvent =
    std::function<void(TStovrane& Sender, std::string& Filename, std::int32_t FA, bool& DoRestore)>;
// Raised once a restored file is whole and has its own name: Stream is the
// open file, standing at the name Filename, with every byte written out, so
// a handler may also read the file by its name. The date-time is set after
// the handler returns. A file continued on a next volume raises the event
// once more for each earlier piece, after that piece is written: Stream is
// then the temporary file in the target's folder that gathers the data
// (the target's own name is untouched until the file is whole).
// A handler may put another stream in Stream's place: the date-time is then
// set on the file behind the new stream, which the component closes and
// releases. The stream taken out is the handler's to release; the file
// behind it keeps the data restored so far (the restored file itself, or
// for an earlier piece the temporary file, which the component reopens by
// its name to go on, so the handler must not write to it).
using TFileRestoredEvent =
    std::function<void(TStovrane& Sender, std::string& Filename, std::unique_ptr<platform::TFileStream>& Stream)>;
// Raised for a file that the restore mode and OnRestoreFile chose but that
// was not restored: its folder cannot be made (the file is skipped and the
// restore goes on), its name is refused (a stored name that would leave the
// restore folder, a link on its way below the restore folder, a folder or
// the archive itself at its name), or writing it failed. Reason says why,
// with the system's error text where there is one. A file left out by the
// mode, by OnRestoreFile or by a cancel raises nothing.
using TFileNotRestoredEvent =
    std::function<void(TStovrane& Sender, const std::string& Filename, const std::string& Reason)>;
// Something Restore could not give back that does not make the restore
// fail (owners, when not permitted to set them); Filename is the first
// entry concerned. Raised once a run for each kind of warning.
using TRestoreWarningEvent =
    std::function<void(TStovrane& Sender, const std::string& Filename, const std::string& Warning)>;
using TBackupErrorEvent = std::function<void(TStovrane& Sender, int Error, const std::string& ErrString)>;
// Name is the file, folder or specification concerned; Reason says why.
using TSourceProblemEvent =
    std::function<void(TStovrane& Sender, const std::string& Name, TSourceProblem Problem, const std::string& Reason)>;

// Asked for each folder before a recursive selection enters it (IsFolder
// true) and for each file before it is selected; Path is the full path.
// Clearing Select leaves the file out, or the folder with all below it unread.
using TSelectEntryEvent = std::function<void(TStovrane& Sender, const std::string& Path, bool IsFolder, bool& Select)>;
// Names a folder or special file that the selection passes over, and why.
using TPassedOverEvent = std::function<void(TStovrane& Sender, const std::string& Name, TPassedOver Kind)>;

// Error codes recorded in ErrorCode and reported by DoError.
enum TErrorCode : int {
  ecNone = 0,
  ecCannotReadFile = 1,
  ecOverwritingFailed = 2,
  ecCannotReadArchive = 3,
  ecCannotWriteArchive = 4,
  ecInvalidArchiveType = 5,
  ecCompressionError = 6,
  ecCannotCreateTempFile = 7,
};

// The fixed text of an error code; empty for an unknown code.
std::string ErrorText(int Code);

// User-facing services the component needs when the host assigned no event
// handler. The host installs its own (the demo: message boxes and its event
// loop); the default is the console version.
class THostServices {
 public:
  virtual ~THostServices() = default;
  // The error box: shows Text as an error, with a single OK.
  virtual void ShowError(const std::string& Text) = 0;
  // The error box for a recorded failure: Text is the code's fixed text,
  // Message the full message (what failed, on which file, and why). The
  // default shows Text alone.
  virtual void ShowFailure(const std::string& Text, const std::string& Message) {
    static_cast<void>(Message);
    ShowError(Text);
  }
  // The disk-request box: shows Text with OK and Cancel; true for OK.
  virtual bool AskForDisk(const std::string& Text) = 0;
  // The message pump: handles waiting window events, then returns.
  virtual void ProcessMessages() = 0;
};

// Error to standard error; the disk question asked on the terminal when
// standard input is one, declined otherwise; pumping does nothing.
THostServices& ConsoleHostServices();

// One line of the file-ID list that GetArchiveInfo hands back.
struct TFileIdEntry {
  std::string Path;
  std::int32_t DosDateTime = 0;  // local time, packed
  std::int64_t Size = 0;
};
// Splits a file-ID line at its first TAB and the first "=" after it. False
// for a line of another form (found only in a damaged archive).
bool ParseFileIdLine(const std::string& Line, TFileIdEntry& Entry);

// The restore mode's decision for a file stored with StoredDate whose
// target is Target (as the platform reports it without following a link:
// a file or a link counts as existing, with its own date). Date-times
// compare as signed 32-bit values; equal is not newer.
bool RestoreModeChooses(TRestoreMode Mode, const platform::TEntryStatus& Target, std::int32_t StoredDate);

// What an entry of the catalogue stands for.
enum TCatalogueKind : std::uint8_t { ckFile = 0, ckFolder = 1, ckSymlink = 2 };

// One entry of an archive's catalogue (docs/FORMAT.md): a stored file with
// where its entry starts, its length and checksum, and its POSIX metadata.
struct TCatalogueEntry {
  TCatalogueKind Kind = ckFile;
  std::string Name;            // the stored name, any bytes but NUL
  std::uint32_t Volume = 0;    // where the archive entry starts; 0 when it has none
  std::uint64_t Offset = 0;    // of its name-length field in that volume
  std::uint64_t Length = 0;    // bytes of the file
  std::uint64_t Checksum = 0;  // XXH3-64 of the file's bytes
  std::uint32_t Mode = 0;      // permission bits, setuid/setgid/sticky included
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  std::string User;  // owner's name; empty when the system knew none
  std::string Group;
  std::int64_t ModifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
  std::string LinkTarget;       // a symlink's target
  std::uint32_t LinkGroup = 0;  // entries sharing a non-zero group are hard links of one file
  bool operator==(const TCatalogueEntry&) const = default;
};

// Asked by Restore about each entry of an archive file's catalogue before
// any entry is read; Target is the name Restore gives it, as OnRestoreFile
// first sees it. Clearing Chosen leaves the entry out: it is never read.
using TChooseFromCatalogueEvent =
    std::function<void(TStovrane& Sender, const TCatalogueEntry& Entry, const std::string& Target, bool& Chosen)>;

// One line of the file-ID list, handed over by ReadArchiveInfo.
using TFileIdLineEvent = std::function<void(const std::string& Line)>;

// What TestArchive found.
struct TArchiveTestResult {
  bool Intact = false;       // every record expanded and the end marker reached
  std::int32_t Entries = 0;  // file entries read, the file-ID list not counted
  std::string DamagedEntry;  // stored name of the entry where the damage lies; empty in the header
  std::string Problem;       // what is wrong; empty when intact or cancelled
  // The archive has a catalogue, and every file's name, date-time, length
  // and checksum, every listed file and every volume matched it.
  bool CatalogueChecked = false;
};

class TStovrane {
 public:
  TStovrane();
  ~TStovrane();
  TStovrane(const TStovrane&) = delete;
  TStovrane& operator=(const TStovrane&) = delete;

  // ---- Published properties ----

  // Always "5.00"; a written value is ignored.
  std::string Version() const;
  void SetVersion(const std::string& Value);

  std::string BackupTitle;
  TBackupMode BackupMode() const { return FBackupMode; }
  // A change to bmIncremental also sets SetArchiveFlag; nothing else does.
  void SetBackupMode(TBackupMode Value);
  TCompressionLevel CompressionLevel = clFastest;
  // Codec of Backup, Restore, TestArchive and GetArchiveInfo.
  TCodec Codec = cdZlib;
  // Threads that compress (Backup) and expand (Restore, TestArchive): 0 for
  // one per core, 1 for none beside the caller's. The archive, the events and
  // their order are the same whatever the number. With more than one, Backup
  // opens and reads a few files before their turn (a file gone by its turn
  // is still reported as gone and not stored).
  int Threads = 0;
  TRestoreMode RestoreMode = rmAll;
  // Size limit of one volume in bytes; 0 means one volume without limit.
  std::int32_t MaxSize = 0;
  // Once the archive is complete, Backup clears the archive mark of every
  // file it stored whole and unchanged; a failed or cancelled run clears none.
  bool SetArchiveFlag = false;
  TProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TFileRestoredEvent OnFileRestored;
  TFileNotRestoredEvent OnFileNotRestored;
  TBackupErrorEvent OnError;
  // With a restore folder, recreate each file's stored folders below it.
  bool RestoreFullPath = false;
  // Store the file-ID list as the archive's first entry, "FILE:LIST".
  bool SaveFileID = false;
  // Assigned, Backup steps over sources it cannot read (a file that cannot
  // be opened or vanished, a folder that cannot be listed) and names them
  // here with the files that changed while stored and the specifications
  // that select nothing; unassigned, a file that cannot be opened ends the run.
  TSourceProblemEvent OnSourceProblem;
  // A recursive selection enters hidden folders too (off: they are passed over).
  bool EnterHiddenFolders = false;
  // Assigned, the selection asks it about each folder and file (see the type).
  TSelectEntryEvent OnSelectEntry;
  // Assigned, the selection names each folder and special file it passes over.
  TPassedOverEvent OnPassedOver;
  // Backup writes a single-volume archive under a temporary name in its
  // folder and renames it to ArchiveName only once complete: a failed or
  // cancelled run removes it and leaves an earlier archive untouched.
  // Without effect for spanned archives (MaxSize not 0) and ":STREAM".
  bool ReplaceArchiveWhenComplete = false;
  // Backup ends the archive with the catalogue, a last entry "FILE:LIST"
  // listing every file with its checksum and metadata (docs/FORMAT.md);
  // readers of the base layout pass over it. Off, the archive holds none.
  bool WriteCatalogue = false;
  // Restore of an archive with a catalogue also gives back what the
  // catalogue records: symlinks (made as links, after every file, so no
  // entry is written through them), folders (empty ones too), hard links
  // between the files this restore writes, and modes, owners and times in
  // nanoseconds (folders' after their contents). Owners are set where
  // permitted (as root); otherwise OnRestoreWarning says so once. Links and
  // folders pass through OnRestoreFile and the restore mode as files do (a
  // folder is chosen whatever the mode). Off, only files and their DOS
  // date-times come back. What cannot be made or set raises
  // OnFileNotRestored and the restore goes on, as for a file whose folder
  // cannot be made; a link on the way or an unsafe name also records code 1.
  bool RestoreMetadata = false;
  TRestoreWarningEvent OnRestoreWarning;
  // Assigned, Restore of an archive file with a catalogue restores only the
  // entries the handler chooses (see the type), reading each file's entry
  // straight from where the catalogue places it and asking (OnNeedDisk)
  // only for the volumes that hold them; the rest of the archive is never
  // read, so damage there goes unnoticed. The restore mode, OnRestoreFile,
  // the checksum check and RestoreMetadata apply to the chosen entries as
  // in a whole restore. A catalogue entry that does not lead to its file's
  // entry (a wrong volume or offset, another name there) is damage (code 5,
  // naming the volume and the file). Without a catalogue, with a damaged
  // one, and for ":STREAM" the handler is not asked and Restore reads the
  // whole archive as when it is unassigned.
  TChooseFromCatalogueEvent OnChooseFromCatalogue;

  // ---- Caller's streams for the archive name ":STREAM" (owned by the caller) ----
  std::istream* InStream = nullptr;
  std::ostream* OutStream = nullptr;

  // ---- Run-time state, read-only for the host ----
  std::int32_t FileCount() const { return FFileCount; }
  std::int32_t FilesProcessed() const { return FFilesProcessed; }
  std::int64_t TotalSize() const { return FTotalSize; }
  std::int64_t BytesDone() const { return FBytesDone; }
  std::int64_t BytesWritten() const { return FBytesWritten; }
  const std::string& CurrentFile() const { return FCurrentFile; }
  int ErrorCode() const { return FErrorCode; }
  // The last failure's full message: what failed, on which file, and why,
  // with the system's error text where there is one, e.g. "Cannot write to
  // archive: Cannot create file \"/etc/x.bck\": Permission denied". Set
  // with ErrorCode; OnError's ErrString stays the code's fixed text.
  const std::string& ErrorMessage() const { return FErrorMessage; }
  bool ContinueFlag() const { return FContinueFlag; }

  // ---- Operations ----

  // Writes one archive from the file specifications (names, masks, "/s").
  // True when the archive was completed, end marker included.
  bool Backup(const std::vector<std::string>& FileSpecs, const std::string& ArchiveName);
  // Restores an archive to the stored paths (empty RestorePath) or below
  // RestorePath. True when the end marker was reached without failure or cancel
  // (reading only the entries OnChooseFromCatalogue chose: when each was read
  // without failure or cancel).
  // Each file is written under a temporary name in its folder and renamed to
  // its own name only when whole: a failure or cancel leaves the previous
  // file as it was. Below RestorePath no link is followed; a link or hard link
  // at a target's name is replaced, never written through. Bytes after the
  // end marker of a file archive are damage (code 5). A name that OnRestoreFile
  // gives below RestorePath gets the same protection; elsewhere it is the
  // caller's choice and its folders are taken as they are.
  bool Restore(const std::string& ArchiveName, const std::string& RestorePath);
  // Reads the title, totals and (when FileIDs is given) the file-ID list,
  // following a list that goes on in the next volume (the disk is asked for
  // as Restore asks; declined, FileIDs stays as it was).
  // The list held never takes more than its bytes in the archive can expand
  // into (1032 bytes for each, zlib's largest expansion, a line counted with
  // the size of its string), nor more text than the header's total size: a
  // larger list is a damaged archive (code 5) and FileIDs stays as it was.
  void GetArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileIDs, std::string& Title);
  // As GetArchiveInfo, but hands each line of the file-ID list to OnLine as
  // it is expanded, so memory stays the same whatever the list's length.
  // Title, FileCount and TotalSize are set before the first line. A line
  // longer than a name can make is a damaged archive (code 5).
  void ReadArchiveInfo(const std::string& ArchiveName, const TFileIdLineEvent& OnLine, std::string& Title);
  // The entries of the archive's catalogue, read from the end of its last
  // volume (the volume holding the catalogue's start too, when another)
  // without walking the archive; the header's title and totals as
  // GetArchiveInfo reads them. False when the archive has no catalogue
  // (ErrorCode 0), or it or its header cannot be read (3, 5; ErrorMessage
  // says why). Not for ":STREAM", whose end cannot be reached first.
  bool ReadCatalogue(const std::string& ArchiveName, std::vector<TCatalogueEntry>& Entries, std::string& Title);
  // Reads every volume of an archive (or InStream for ":STREAM") and expands
  // every record without writing a file. A damaged or incomplete archive
  // gives Problem, the first damaged entry and ErrorCode 3, 5 or 6; nothing
  // is reported through DoError. A cancel (Abort, a declined disk) leaves
  // Intact false and Problem empty. Raises OnProgress and OnNeedDisk.
  TArchiveTestResult TestArchive(const std::string& ArchiveName);
  // Clears ContinueFlag: the running operation stops at its next test.
  void Abort();
  bool Busy() const { return FBusy; }
  // Percentage saved by the last Backup; 0 when TotalSize is 0.
  std::int32_t CompressionRate() const;
  // Reports one error through OnError or, without a handler, the error box.
  void DoError(int Code);

  // ---- Host wiring ----

  // Installs the host's services; nullptr restores the console version.
  // The component does not own them.
  void SetHostServices(THostServices* Services);
  THostServices& HostServices() const;
  // Installs the platform layer the component uses (tests inject faults
  // through a wrapper); nullptr restores the default for this system.
  void SetPlatform(platform::TPlatform* Platform);
  platform::TPlatform& Platform() const;

 private:
  // Steps of the operations, each defined in its own module.
  void CollectFiles(TBackupRun& Run, const std::string& Spec);
  // With WriteCatalogue: a folder entered or a link selected, listed in the
  // catalogue only, with its metadata (a link's target too).
  void KeepCatalogueEntry(TBackupRun& Run, const std::string& Path, TCatalogueKind Kind);

  // Steps of Backup (backup_operation.cpp).
  void MeasureFiles(TBackupRun& Run);
  bool SaveFileIdList(TBackupRun& Run);
  void OpenArchive(TBackupRun& Run);
  // Opens File for storing and, unless it failed, queues its data with
  // the writer.
  TOpenedSource OpenSource(TBackupRun& Run, const std::string& File, bool CountsAsFile);
  // The file of FileList at Index, opened with those after it that the
  // writer can read ahead.
  TOpenedSource TakeSource(TBackupRun& Run, std::size_t Index);
  void StoreFile(TBackupRun& Run, TOpenedSource& Source, const std::string& EntryName, bool CountsAsFile);
  void StoreData(TBackupRun& Run, TOpenedSource& Source, bool CountsAsFile);
  void StoreCatalogue(TBackupRun& Run);
  // The writer's hooks: counts, codes, pumping, progress and the next disk.
  TArchiveWriterHooks WriterHooks(TBackupRun& Run);
  // The source's data blocks; returns the bytes not stored.
  std::int64_t WriteData(TBackupRun& Run, TOpenedSource& Source);
  void FinishArchive(TBackupRun& Run);
  void ClearArchiveMarks(TBackupRun& Run);
  void DeleteTempListFile(TBackupRun& Run) noexcept;
  void DeleteUnfinishedArchive(TBackupRun& Run) noexcept;
  // Deletes a file the run made, if any, and forgets its name; never throws.
  void DeleteRunFile(std::string& FileName) noexcept;
  bool ReportsSourceProblems() const { return static_cast<bool>(OnSourceProblem); }
  void ReportSourceProblem(const std::string& Name, TSourceProblem Problem, const std::string& Reason);

  // Steps of TestArchive (archive_test.cpp).
  void TestEntries(TArchiveReader& Reader, TEntryRecorder& Sink, TArchiveTestResult& Result);
  std::optional<TMismatch> CheckCatalogue(const std::string& ArchiveName, TEntryRecorder& Recorder,
                                          TArchiveTestResult& Result);

  // GetArchiveInfo and ReadArchiveInfo: reads the header and, when OnLine is
  // given, hands on each line of the file-ID list with the count of the
  // list's bytes read from the archive so far. True when a list was read.
  bool ReadInfo(const std::string& ArchiveName,
                const std::function<void(const std::string& Line, std::int64_t ListBytes)>& OnLine, std::string& Title);

  // Reading an archive (archive_reading.cpp).
  // The reader of InStream for ":STREAM" (EStovraneError when there is
  // none), otherwise of the file.
  std::unique_ptr<TArchiveReader> OpenReader(const std::string& ArchiveName, TArchiveReaderHooks Hooks);
  // Hooks that pump messages after each record, record a failed record's
  // code, raise progress for expanded data when ReportsProgress, and ask
  // for the next volume.
  TArchiveReaderHooks ReaderHooks(bool ReportsProgress);
  // Asks for volume Number until its file Name is there; nullptr when declined.
  std::unique_ptr<platform::TStream> OpenNextVolume(std::uint16_t Number, const std::string& Name);

  // Steps of Restore.
  void RestoreFileEntry(TRestoreRun& Run);
  void ContinueFile(TRestoreRun& Run);

  // The file being restored (restore_target.cpp).
  // Where FCurrentFile goes: held below the restore folder when it lies there.
  TRestorePlace PlaceOf(const TRestoreRun& Run) const;
  // Makes and opens the target's folder; false when the file is not restored.
  bool OpenTarget(TRestoreRun& Run);
  // Refuses a target name held by a folder, a special file or the archive.
  void CheckTargetName(const TRestoreRun& Run);
  // The entry's first block into a new temporary file.
  void RestoreFirstPiece(TRestoreRun& Run);
  void LoadCatalogue(TRestoreRun& Run, const std::string& ArchiveName);
  // Restore's walk: every entry read in archive order. True when the end
  // marker was reached.
  bool WalkEntries(TRestoreRun& Run);

  // Restoring the entries chosen from the catalogue (restore_seeking.cpp).
  // Asks OnChooseFromCatalogue about Entry.
  bool ChosenFromCatalogue(const TRestoreRun& Run, const TCatalogueEntry& Entry);
  // Each chosen file read from where the catalogue places it, in archive order.
  void RestoreChosenEntries(TRestoreRun& Run);
  // Moves the reader to Entry's entry and reads its name and date-time;
  // false (recorded as damage) when another entry or none lies there, or
  // when the volume holding it was declined.
  bool ReachEntry(TRestoreRun& Run, const TCatalogueEntry& Entry);
  // From a stream: every entry read against the catalogue that came last;
  // each difference is named (OnFileNotRestored) and the first recorded (code 1).
  void CheckStreamEntries(TRestoreRun& Run);
  // The catalogue found from the end of the archive's last volume on hand;
  // none when the archive has none. Damage throws. Volume, when given, gets
  // the volume where the catalogue's entry starts: no file's entry starts later.
  std::optional<catalogue::TCatalogue> FindCatalogue(const std::string& ArchiveName, std::uint32_t* Volume = nullptr);
  // With a catalogue, the entry in hand is the file it lists next: false
  // (recorded) when its name or date-time differ.
  bool MatchCatalogue(TRestoreRun& Run);
  // The continuation block on a next volume, appended to the temporary file.
  void ContinueTarget(TRestoreRun& Run);
  // After a block: a failure or cancel removes the temporary file.
  void CheckPiece(TRestoreRun& Run);
  // A piece that goes on in the next volume: written out, handed over.
  void HandOverEarlierPiece(TRestoreRun& Run);
  // The file is whole: written out, renamed to its name, counted, handed over.
  void CompleteTarget(TRestoreRun& Run);
  // OnFileRestored, then the date-time FA set on the stream the handler
  // left, then that stream closed. A failure to close records code 1.
  void HandOver(std::unique_ptr<platform::TFileStream>& Stream, std::int32_t FA);
  // Removes the temporary file, records code 1 (unless a code is recorded)
  // and raises OnFileNotRestored with Reason.
  void TargetFailed(TRestoreRun& Run, const std::string& Reason);
  void DiscardTarget(TRestoreRun& Run) noexcept;
  void FileNotRestored(const std::string& Reason);

  // Giving back what the catalogue records (restore_metadata.cpp), once
  // every file is restored.
  void GiveBackMetadata(TRestoreRun& Run);
  // The place of a link or folder of the catalogue, as Restore decides it
  // for a file; none when it is not restored (a refused name is recorded).
  std::optional<TRestorePlace> ChooseKeptEntry(TRestoreRun& Run, const TCatalogueEntry& Entry);
  // Owner, mode and time of Entry given to Place; false when the owner
  // could not be set. A failure is recorded with Entry's name.
  bool ApplyMetadata(TRestoreRun& Run, const TRestorePlace& Place, const TCatalogueEntry& Entry);
  // Records a failure to give back the entry FCurrentFile: code 1, OnFileNotRestored.
  void MetadataFailed(const std::string& Reason);

  // Shared helpers of the operations.
  // Records a failure: its code, why it happened (Reason, naming the file)
  // and the full message, Headline (by default the code's text) and Reason.
  void RecordError(int Code, const std::string& Reason = {}, const std::string& Headline = {});
  // The headline of a file that Restore could not restore: its target.
  std::string RestoreHeadline() const;
  TPercentage Percentage() const;
  void RaiseProgress(const std::string& Filename, TPercentage Percent);
  void PumpMessages();
  // Raises OnNeedDisk or shows the disk box; leaves the answer in ContinueFlag.
  void AskForDisk(std::uint16_t DiskID);

  TBackupMode FBackupMode = bmAll;
  std::int32_t FFileCount = 0;
  std::int32_t FFilesProcessed = 0;
  std::int64_t FTotalSize = 0;
  std::int64_t FBytesDone = 0;
  std::int64_t FBytesWritten = 0;
  std::string FCurrentFile;
  bool FBusy = false;
  bool FContinueFlag = false;
  int FErrorCode = 0;
  std::string FErrorReason;   // why the last recorded failure happened
  std::string FErrorMessage;  // the last recorded failure's full message
  THostServices* FHostServices = nullptr;
  platform::TPlatform* FPlatform = nullptr;
};

}  // namespace stovrane
