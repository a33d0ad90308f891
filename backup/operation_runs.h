// The state of one Backup or Restore run, shared by the steps of the run
// that live in separate modules (selection, the writer's hooks, the file
// being restored).
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backup/archive_writer.h"
#include "backup/catalogue.h"
#include "backup/catalogue_check.h"
#include "backup/catalogue_metadata.h"
#include "backup/checksum.h"
#include "backup/target_folder_cache.h"
#include "stovrane/platform.h"
#include "stovrane/stream.h"

namespace stovrane {

class TArchiveReader;

// A file opened for storing, before its turn when files are read ahead:
// its stream and what opening it found. Its data are queued with the
// writer once it is open and measured.
struct TOpenedSource {
  std::string File;
  std::unique_ptr<platform::TFileStream> Stream;
  std::exception_ptr OpenFailure;  // it cannot be opened
  std::exception_ptr ReadFailure;  // opened, but its date-time or state cannot be read
  std::int32_t Date = 0;
  platform::TFileState Before;    // its state before its data are read
  platform::TEntryStatus Status;  // its metadata, for the catalogue
  bool Queued = false;            // the writer may be reading it ahead
};

struct TBackupRun {
  bool StreamTarget = false;                          // ArchiveName is ":STREAM"
  std::string ArchiveName;                            // as the caller passed it
  std::vector<std::string> FileList;                  // files to store, in order
  std::unordered_set<std::string> FileListIndex;      // membership test of FileList
  std::vector<std::string> FileIDs;                   // file-ID lines, with SaveFileID
  std::unordered_set<std::string> UnreadableFolders;  // named once, whichever line meets them
  std::string TempListFile;                           // the "FID" temporary file, once made
  std::unique_ptr<TArchiveWriter> Writer;             // the archive being written, once opened
  std::deque<TOpenedSource> Ahead;                    // files opened before their turn, in order
  std::size_t Opened = 0;                             // files of FileList opened so far
  bool Result = false;                                // end marker written
  bool EntryWritten = false;                          // an entry was begun
  std::vector<catalogue::TEntry> Catalogue;           // the files stored, with WriteCatalogue
  std::vector<TFileIdentity> FileIdentities;          // of each file in Catalogue, for link groups
  std::vector<catalogue::TEntry> KeptEntries;         // folders and links, listed in the catalogue only
  TOwnerNames Owners;                                 // owner names looked up so far
  // The file being written while the archive is unfinished, when it is
  // renamed to ArchiveName only once complete; empty otherwise.
  std::string UnfinishedArchive;
  // Files stored whole and unchanged, with the state the archive holds:
  // their marks are cleared once the archive is complete.
  std::vector<std::pair<std::string, platform::TFileState>> StoredFiles;
};

// Where a restored entry lies: its folder, reached from Base through the
// relative folders Below (never following a link there), and its name in it.
struct TRestorePlace {
  std::string Base;
  std::string Below;
  std::string Name;
  std::string Path;  // the whole name, as messages give it
};

// A file being restored: its folder held open, its data written to a
// temporary file there, renamed to the file's own name once whole.
struct TRestoreTarget {
  std::shared_ptr<platform::TTargetFolder> Folder;  // none when no file is being restored
  TRestorePlace Place;                              // where Folder is, and the file's own name in it
  std::string StoredName;                           // the entry's name in the archive
  std::string Temporary;                            // the temporary file's name in Folder
  // The temporary file, open from a block until the record after it tells
  // whether the file goes on in the next volume.
  std::unique_ptr<platform::TFileStream> Stream;
  TChecksum Sum;             // of the bytes written so far
  std::uint64_t Length = 0;  // bytes written so far
};

struct TRestoreRun {
  bool StreamMode = false;           // ArchiveName is ":STREAM"
  std::string FirstVolume;           // the archive's name; its volumes are never a target
  std::string TargetFolder;          // RestorePath with its trailing separator
  TArchiveReader* Reader = nullptr;  // the archive being read
  bool DoRestore = true;             // decision for the current file entry
  std::int32_t FA = 0;               // current entry's stored DOS date-time
  TRestoreTarget Target;             // the file being restored
  TTargetFolderCache Folders;        // the last target's folder
  // With OnChooseFromCatalogue and a catalogue: only the chosen files are
  // read, each from where the catalogue places it; CatalogueFiles and
  // CatalogueEntries hold the chosen entries alone.
  bool Seeking = false;
  std::uint32_t CatalogueVolume = 0;  // where the catalogue's entry starts
  // With a catalogue read before the entries: its files in archive order,
  // the file entries met so far, and what the entry in hand must hold.
  bool WithCatalogue = false;
  std::vector<catalogue::TEntry> CatalogueFiles;
  std::size_t FilesMet = 0;
  const catalogue::TEntry* Expected = nullptr;
  std::string CatalogueProblem;  // why a catalogue found at the end could not be read
  // With RestoreMetadata: the whole catalogue, and the place of each file
  // restored whole by its stored name.
  std::vector<catalogue::TEntry> CatalogueEntries;
  std::unordered_map<std::string, TRestorePlace> Restored;
  // From a stream, whose catalogue comes last: every entry's bytes, checked
  // against it after the fact.
  std::unique_ptr<TEntryRecorder> StreamEntries;
};

}  // namespace stovrane
