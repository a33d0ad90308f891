// The platform services the component needs: directory search, file
// attributes and dates, folders, the temporary file and file streams.
// One interface; the implementation for this system is chosen at build time
// and returned by TPlatform::Default(). Tests wrap it to inject failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stovrane/stream.h"

namespace stovrane::platform {

// File attribute bits.
constexpr int faReadOnly = 1;
constexpr int faHidden = 2;
constexpr int faSysFile = 4;
constexpr int faVolumeID = 8;
constexpr int faDirectory = 16;
constexpr int faArchive = 32;
constexpr int faAnyFile = 63;
// Set for a symbolic link. A search returns a link whose target is missing
// (with this bit alone, and hidden) only when the request names this bit.
constexpr int faSymLink = 0x400;

// A failure to open, create or change a file; the message names the file.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// What a name stands for, as the system reports it. A link is reported as a
// link when it is not followed.
struct TEntryStatus {
  enum TKind { Missing, File, Folder, Link, Other };
  TKind Kind = Missing;
  std::int32_t Date = -1;  // last-write time as a local DOS date-time
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint32_t Mode = 0;  // permission bits with setuid, setgid and sticky
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
  // True when both name the same existing file or folder.
  bool SameEntryAs(const TEntryStatus& Other) const {
    return Kind != Missing && Other.Kind != Missing && Device == Other.Device && Inode == Other.Inode;
  }
};

// What a restore gives back to a name besides its contents.
struct TEntryMetadata {
  std::uint32_t Mode = 0;  // permission bits with setuid, setgid and sticky
  bool SetMode = true;     // false for a link, whose mode means nothing
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  std::int64_t ModifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
};

// A folder on the way to a restored file is a link, which is never followed there.
class ELinkInPathError : public EFOpenError {
 public:
  using EFOpenError::EFOpenError;
};

// A folder that restored files are written into, held open so that renaming
// or replacing a folder on its path meanwhile cannot redirect them. Names
// given to it are plain names of its entries, without separators.
class TTargetFolder {
 public:
  virtual ~TTargetFolder() = default;
  // The folder's path, as messages name it.
  virtual const std::string& Path() const = 0;
  // The folder Below this one, as TPlatform::OpenTargetFolder opens it below
  // its base: each folder in turn, made when missing, never following a link.
  // This folder stays open and unchanged; an empty Below opens it again.
  virtual std::unique_ptr<TTargetFolder> OpenBelow(const std::string& Below) const = 0;
  // The entry Name of this folder; a link is not followed.
  virtual TEntryStatus Status(const std::string& Name) = 0;
  // A new, empty file of this folder with a unique hidden name made from
  // Name, open to read and write. EFOpenError on failure.
  virtual std::unique_ptr<TFileStream> CreateTemporary(const std::string& Name) = 0;
  // Opens the existing file Name of this folder to write, without following
  // a link. EFOpenError on failure.
  virtual std::unique_ptr<TFileStream> OpenWrite(const std::string& Name) = 0;
  // Gives the file From the name To in one step, replacing a file or link of
  // that name (a replaced file's permissions pass to the new one).
  // EFOpenError on failure.
  virtual void Rename(const std::string& From, const std::string& To) = 0;
  virtual bool Remove(const std::string& Name) = 0;
  // Makes Name a symbolic link holding Target, replacing a file or link of
  // that name in one step, never a folder (POSIX: symlinkat to a temporary
  // name, then renameat). EFOpenError on failure.
  virtual void CreateSymlink(const std::string& Name, const std::string& Target) = 0;
  // Makes Name another name (a hard link) of the file SourceName of Source,
  // replacing a file or link of that name in one step; a link at SourceName
  // is linked itself, never followed (POSIX: linkat without
  // AT_SYMLINK_FOLLOW to a temporary name, then renameat). Source comes from
  // the same platform. EFOpenError on failure.
  virtual void LinkFrom(TTargetFolder& Source, const std::string& SourceName, const std::string& Name) = 0;
  // Gives Name ("." for this folder itself; a link is never followed) the
  // owner, then the mode, then the modification time of Metadata (POSIX:
  // fchownat, fchmodat, utimensat with AT_SYMLINK_NOFOLLOW). False when the
  // owner cannot be changed for want of permission: the mode and time are
  // set all the same. EFOpenError on any other failure.
  virtual bool SetMetadata(const std::string& Name, const TEntryMetadata& Metadata) = 0;
};

// How clearing an archive mark went.
enum class TMarkResult {
  Marked,   // the mark now records the stored state
  Changed,  // the file is not in the stored state (or is a link): left marked
  Refused   // the file system keeps no marks here (or refused this one)
};

// One directory entry found by a search: its name without path, its attributes.
struct TSearchRec {
  std::string Name;
  int Attr = 0;
};

class TPlatform {
 public:
  virtual ~TPlatform() = default;
  // The implementation for this operating system.
  static TPlatform& Default();

  // Entries matching Mask (wildcards * and ? in the last component), in the
  // order the file system lists them. An entry is returned unless it has one
  // of hidden, system, volume label or directory that AttrRequest leaves out.
  virtual std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) = 0;
  // True only for an existing file, never for a folder.
  virtual bool FileExists(const std::string& FileName) = 0;
  // Last-write time as a local DOS date-time; -1 for a missing file or a folder.
  virtual std::int32_t FileAge(const std::string& FileName) = 0;
  // Attribute bits, or -1 when the file cannot be examined.
  virtual int FileGetAttr(const std::string& FileName) = 0;
  virtual bool FileSetAttr(const std::string& FileName, int Attr) = 0;
  // Removes a file (not named DeleteFile, which a Windows header defines as a macro).
  virtual bool RemoveFile(const std::string& FileName) = 0;
  virtual bool DirectoryExists(const std::string& Dir) = 0;
  // Creates Dir with every missing parent; false when it cannot.
  // Throws EStovraneError for an empty path.
  virtual bool ForceDirectories(const std::string& Dir) = 0;
  // Absolute, lexically normalised path (relative to the current folder).
  virtual std::string ExpandFileName(const std::string& FileName) = 0;
  // True when both names exist and are the same file.
  virtual bool SameFile(const std::string& A, const std::string& B) = 0;
  // A new, empty, private file in the temporary folder whose name begins
  // with Prefix; returns its full name. Throws EFOpenError on failure.
  virtual std::string CreateTempFile(const std::string& Prefix) = 0;
  // True when the file lies on a floppy disk drive.
  virtual bool IsOnFloppyDrive(const std::string& FileName) = 0;

  // Opens to read; others may read and write meanwhile.
  virtual std::unique_ptr<TFileStream> OpenRead(const std::string& FileName) = 0;
  // Creates (an existing file is emptied) to read and write.
  virtual std::unique_ptr<TFileStream> Create(const std::string& FileName) = 0;
  // Opens an existing file to write, without creating it.
  virtual std::unique_ptr<TFileStream> OpenWrite(const std::string& FileName) = 0;

  // ---- Restoring without being redirected ----
  // What FileName stands for; with FollowLinks false a link at its last
  // name is reported as the link itself.
  virtual TEntryStatus EntryStatus(const std::string& FileName, bool FollowLinks) = 0;
  // Opens the folder Base, made with its missing parents first (its links
  // are followed: it is the user's own), then below it each folder of the
  // relative path Below in turn, made when missing, never following a link
  // (ELinkInPathError). EFOpenError with the system's reason when a folder
  // cannot be made or opened; EStovraneError for an empty Base.
  virtual std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) = 0;

  // ---- Backing up without losing the last good state ----
  // A new file, to read and write, in the folder of NamePrefix with a unique
  // name that begins with NamePrefix (the stream's FileName). Throws
  // EFOpenError when it cannot be made.
  virtual std::unique_ptr<TFileStream> CreateUnique(const std::string& NamePrefix) = 0;
  // Renames From to To, replacing an existing To in one step; false on failure.
  virtual bool RenameFile(const std::string& From, const std::string& To) = 0;
  // Clears the archive mark of FileName, recording Stored as what the archive
  // holds, provided the file (never a link's target) is still in that state.
  virtual TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) = 0;
  // Empty when Folder can be listed; otherwise why it cannot.
  virtual std::string FolderReadError(const std::string& Folder) = 0;

  // ---- Owners, by number and by name ----
  // The name of user Uid and of group Gid; empty when the system knows none.
  virtual std::string UserName(std::uint32_t Uid) = 0;
  virtual std::string GroupName(std::uint32_t Gid) = 0;
  // The target a symbolic link holds, as text (POSIX: readlink).
  // EFOpenError naming the link when FileName is no link or cannot be read.
  virtual std::string ReadLink(const std::string& FileName) = 0;
};

// Forwards every call to a target platform; tests subclass it and override
// the calls they want to fail.
class TPlatformWrapper : public TPlatform {
 public:
  explicit TPlatformWrapper(TPlatform& Target) : FTarget(Target) {}
  std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) override {
    return FTarget.FindFiles(Mask, AttrRequest);
  }
  bool FileExists(const std::string& FileName) override { return FTarget.FileExists(FileName); }
  std::int32_t FileAge(const std::string& FileName) override { return FTarget.FileAge(FileName); }
  int FileGetAttr(const std::string& FileName) override { return FTarget.FileGetAttr(FileName); }
  bool FileSetAttr(const std::string& FileName, int Attr) override { return FTarget.FileSetAttr(FileName, Attr); }
  bool RemoveFile(const std::string& FileName) override { return FTarget.RemoveFile(FileName); }
  bool DirectoryExists(const std::string& Dir) override { return FTarget.DirectoryExists(Dir); }
  bool ForceDirectories(const std::string& Dir) override { return FTarget.ForceDirectories(Dir); }
  std::string ExpandFileName(const std::string& FileName) override { return FTarget.ExpandFileName(FileName); }
  bool SameFile(const std::string& A, const std::string& B) override { return FTarget.SameFile(A, B); }
  std::string CreateTempFile(const std::string& Prefix) override { return FTarget.CreateTempFile(Prefix); }
  bool IsOnFloppyDrive(const std::string& FileName) override { return FTarget.IsOnFloppyDrive(FileName); }
  std::unique_ptr<TFileStream> OpenRead(const std::string& FileName) override { return FTarget.OpenRead(FileName); }
  std::unique_ptr<TFileStream> Create(const std::string& FileName) override { return FTarget.Create(FileName); }
  std::unique_ptr<TFileStream> OpenWrite(const std::string& FileName) override { return FTarget.OpenWrite(FileName); }
  std::string UserName(std::uint32_t Uid) override { return FTarget.UserName(Uid); }
  std::string GroupName(std::uint32_t Gid) override { return FTarget.GroupName(Gid); }
  std::string ReadLink(const std::string& FileName) override { return FTarget.ReadLink(FileName); }
  TEntryStatus EntryStatus(const std::string& FileName, bool FollowLinks) override {
    return FTarget.EntryStatus(FileName, FollowLinks);
  }
  std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) override {
    return FTarget.OpenTargetFolder(Base, Below);
  }
  std::unique_ptr<TFileStream> CreateUnique(const std::string& NamePrefix) override {
    return FTarget.CreateUnique(NamePrefix);
  }
  bool RenameFile(const std::string& From, const std::string& To) override { return FTarget.RenameFile(From, To); }
  TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) override {
    return FTarget.MarkArchived(FileName, Stored);
  }
  std::string FolderReadError(const std::string& Folder) override { return FTarget.FolderReadError(Folder); }

 protected:
  TPlatform& Target() { return FTarget; }

 private:
  TPlatform& FTarget;
};

}  // namespace stovrane::platform
