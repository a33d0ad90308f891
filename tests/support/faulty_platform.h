// A platform layer that fails on request, for the failure paths that cannot
// be produced with permissions (tests run as root).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stovrane/platform.h"
#include "support/archive_mark.h"

namespace stovrane::test {

class TFaultyPlatform : public platform::TPlatformWrapper {
 public:
  TFaultyPlatform() : TPlatformWrapper(ArchiveMarkPlatform()) {}

  // Opening FailOpenOf to read fails from its FailOpenFromCall-th call on.
  std::string FailOpenOf;
  int FailOpenFromCall = 1;
  // Counts the opens of FailOpenOf afresh, for a run that repeats another.
  void CountOpensAfresh() { FOpenCalls = 0; }
  // Creating the temporary file fails.
  bool FailTempFile = false;
  // Writes to files whose names begin with FailWritesOf, once created, fail
  // beyond their first FailWritesAfter bytes (read at each write, so a test
  // may lower it while the file is written); with FailFlush their Flush and
  // Close fail, as when buffered bytes cannot be written out.
  std::string FailWritesOf;
  std::int64_t FailWritesAfter = INT64_MAX;
  bool FailFlush = false;
  // Reads of the file FailReadsOf fail once they would go beyond its first
  // FailReadsAfter bytes, as a disk with a bad sector there would.
  std::string FailReadsOf;
  std::int64_t FailReadsAfter = INT64_MAX;
  // Reopening the temporary file of the restored file FailReopenOf (to
  // continue it from a next volume) fails.
  std::string FailReopenOf;
  // Renaming a file fails.
  bool FailRename = false;
  // The file system keeps no archive marks: MarkArchived is refused.
  bool RefuseMarks = false;
  // Owners cannot be given away, as for a user other than root:
  // SetMetadata of a restore folder reports the owner not set.
  bool RefuseOwners = false;
  // File identity cannot be told: SameFile is always false.
  bool NoFileIdentity = false;
  // The folder UnreadableFolder (ending with "/") cannot be listed: searches
  // in it find nothing and FolderReadError says why.
  std::string UnreadableFolder;
  // Every platform call and every call on a stream it handed out counts;
  // the FailCall-th of them fails (0: none) as the system would make it
  // fail: an exception, false, -1 or nothing found.
  int FailCall = 0;
  int Calls = 0;
  std::string FailedCall;  // the call that failed and the file it named
  // The temporary files handed out, in order.
  std::vector<std::string> TempFiles;
  // Bytes read through every file stream handed out.
  std::int64_t BytesRead = 0;
  // File streams handed out and not yet destroyed: 0 after an operation
  // shows that it closed every file, however it ended.
  int OpenStreams = 0;

  std::vector<platform::TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) override;
  bool FileExists(const std::string& FileName) override;
  std::int32_t FileAge(const std::string& FileName) override;
  int FileGetAttr(const std::string& FileName) override;
  bool FileSetAttr(const std::string& FileName, int Attr) override;
  bool RemoveFile(const std::string& FileName) override;
  bool DirectoryExists(const std::string& Dir) override;
  bool ForceDirectories(const std::string& Dir) override;
  std::string ExpandFileName(const std::string& FileName) override;
  bool SameFile(const std::string& A, const std::string& B) override;
  std::string CreateTempFile(const std::string& Prefix) override;
  bool IsOnFloppyDrive(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> OpenRead(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> Create(const std::string& FileName) override;
  std::unique_ptr<platform::TFileStream> OpenWrite(const std::string& FileName) override;
  // Streams of restored files count as open and fail as asked too:
  // FailWritesOf names the target, not its temporary file.
  std::unique_ptr<platform::TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) override;
  platform::TEntryStatus EntryStatus(const std::string& FileName, bool FollowLinks) override;
  std::unique_ptr<platform::TFileStream> CreateUnique(const std::string& NamePrefix) override;
  bool RenameFile(const std::string& From, const std::string& To) override;
  platform::TMarkResult MarkArchived(const std::string& FileName, const platform::TFileState& Stored) override;
  std::string FolderReadError(const std::string& Folder) override;
  std::string ReadLink(const std::string& FileName) override;

  // Counts one call, Call naming it; true when it is the one to fail.
  bool CallFails(const std::string& Call) {
    if (++Calls != FailCall) return false;
    FailedCall = Call;
    return true;
  }

 private:
  // Counts Stream among the open ones; FaultName (the file, or the target a
  // temporary file stands for) is what FailWritesOf and FailReadsOf are
  // compared with.
  std::unique_ptr<platform::TFileStream> Watch(std::unique_ptr<platform::TFileStream> Stream,
                                               const std::string& FaultName);
  // Throws the open failure of the FailCall-th call.
  void CheckOpen(const std::string& FileName);
  friend class TWatchedFolder;

  int FOpenCalls = 0;
};

}  // namespace stovrane::test
