// The state of one Backup or Restore run, shared by the steps of the run
// that live in separate modules (selection, block writer, volume switch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stovrane/platform.h"
#include "stovrane/stream.h"

namespace stovrane {

struct TBackupRun {
  bool StreamTarget = false;         // ArchiveName is ":STREAM"
  std::string ArchiveName;           // as the caller passed it
  std::string VolumeName;            // current volume's file name
  std::vector<std::string> FileList;             // files to store, in order
  std::unordered_set<std::string> FileListIndex;  // membership test of FileList
  std::vector<std::string> FileIDs;  // file-ID lines, with SaveFileID
  std::unordered_set<std::string> UnreadableFolders;  // named once, whichever line meets them
  std::string TempListFile;          // the "FID" temporary file, once made
  // Current volume, or the caller's stream adapter; none once a disk
  // request for the next volume was declined.
  std::unique_ptr<platform::TStream> Archive;
  std::unique_ptr<platform::TFileStream> Source;  // file being stored
  std::int64_t Remaining = 0;        // bytes of the current file not yet stored
  std::uint16_t VolumeNumber = 0;    // 1 once the archive is opened
  std::int32_t EntryDate = 0;        // current file's DOS date-time
  bool Result = false;               // end marker written
  // The file being written while the archive is unfinished, when it is
  // renamed to ArchiveName only once complete; empty otherwise.
  std::string UnfinishedArchive;
  // Files stored whole and unchanged, with the state the archive holds:
  // their marks are cleared once the archive is complete.
  std::vector<std::pair<std::string, platform::TFileState>> StoredFiles;
};

// A file being restored: its folder held open, its data written to a
// temporary file there, renamed to the file's own name once whole.
struct TRestoreTarget {
  std::unique_ptr<platform::TTargetFolder> Folder;  // none when no file is being restored
  std::string Name;                                 // the file's own name in Folder
  std::string Temporary;                            // the temporary file's name in Folder
  // The temporary file, open from a block until the record after it tells
  // whether the file goes on in the next volume.
  std::unique_ptr<platform::TFileStream> Stream;
};

// Flushes and closes a volume file, or flushes the caller's stream; a
// failure is thrown, not lost.
void CloseVolume(platform::TStream& Volume);

class TArchiveReader;

struct TRestoreRun {
  bool StreamMode = false;           // ArchiveName is ":STREAM"
  std::string FirstVolume;           // the archive's name; its volumes are never a target
  std::string TargetFolder;          // RestorePath with its trailing separator
  TArchiveReader* Reader = nullptr;  // the archive being read
  bool DoRestore = true;             // decision for the current file entry
  std::int32_t FA = 0;               // current entry's stored DOS date-time
  TRestoreTarget Target;             // the file being restored
};

}  // namespace stovrane
