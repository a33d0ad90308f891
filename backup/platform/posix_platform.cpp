// TPlatform on POSIX: file names keep their case, "/" separates folders,
// attributes and the archive mark as posix_attributes.cpp gives them.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform {

namespace {

// Follows links; true only when stat succeeds.
bool StatOf(const std::string& FileName, struct stat& Status) { return ::stat(FileName.c_str(), &Status) == 0; }

// getcwd fails with ERANGE while the buffer is too small, so it grows 4096, 8192, 16384 until the
// path fits; any other error throws.
std::string CurrentFolder() {
  std::string Folder(4096, '\0');
  while (::getcwd(Folder.data(), Folder.size()) == nullptr) {
    if (errno != ERANGE) throw EStovraneError(std::string("Cannot read the current folder: ") + std::strerror(errno));
    Folder.resize(Folder.size() * 2);
  }
  // Trims the unused zero bytes after the path.
  Folder.resize(std::strlen(Folder.c_str()));
  return Folder;
}

// TMPDIR when set and non-empty, else /tmp; trailing slashes are dropped but a lone "/" stays, so
// "/var/tmp//" gives "/var/tmp".
std::string TemporaryFolder() {
  const char* Configured = std::getenv("TMPDIR");
  std::string Folder = Configured != nullptr && *Configured != '\0' ? Configured : "/tmp";
  while (Folder.size() > 1 && Folder.back() == PathDelim) Folder.pop_back();
  return Folder;
}

// The name the user or group database gives Id (getpwuid_r, getgrgid_r);
// empty when it has none.
template <typename TRecord, typename TId>
std::string NameOf(int (*LookUp)(TId, TRecord*, char*, std::size_t, TRecord**), TId Id, char* TRecord::*Name) {
  // A record larger than this buffer makes the lookup fail, and the name comes back empty.
  std::vector<char> Buffer(16384);
  TRecord Record{};
  TRecord* Found = nullptr;
  const int Result = LookUp(Id, &Record, Buffer.data(), Buffer.size(), &Found);
  return Result == 0 && Found != nullptr ? std::string(Found->*Name) : std::string();
}

// Holds no state; each override forwards to a posix helper or a single system call.
class TPosixPlatform final : public TPlatform {
 public:
  std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) override {
    return posix::FindFiles(Mask, AttrRequest);
  }

  // Links are followed; a folder or special file gives false.
  bool FileExists(const std::string& FileName) override {
    struct stat Status {};
    return StatOf(FileName, Status) && S_ISREG(Status.st_mode);
  }

  // -1 for a missing entry or one that is not a regular file.
  std::int32_t FileAge(const std::string& FileName) override {
    struct stat Status {};
    if (!StatOf(FileName, Status) || !S_ISREG(Status.st_mode)) return -1;
    return UnixToDosDateTime(Status.st_mtim.tv_sec);
  }

  int FileGetAttr(const std::string& FileName) override {
    return posix::AttributesOf(FileName, ExtractFileName(FileName));
  }

  bool FileSetAttr(const std::string& FileName, int Attr) override { return posix::SetAttributes(FileName, Attr); }

  bool RemoveFile(const std::string& FileName) override { return ::unlink(FileName.c_str()) == 0; }

  bool DirectoryExists(const std::string& Dir) override {
    struct stat Status {};
    return StatOf(Dir, Status) && S_ISDIR(Status.st_mode);
  }

  // Makes each prefix in turn, ignoring errors such as already existing folders; "/a/b/c" tries
  // "/a", "/a/b", then "/a/b/c". Only the final DirectoryExists decides the result.
  bool ForceDirectories(const std::string& Dir) override {
    if (Dir.empty()) throw EStovraneError("Cannot create a folder with an empty name");
    const std::string Full = ExpandFileName(Dir);
    // Starting at 1 skips the root slash, so "/" itself is never made.
    for (std::size_t Delim = Full.find(PathDelim, 1); Delim != std::string::npos;
         Delim = Full.find(PathDelim, Delim + 1))
      ::mkdir(Full.substr(0, Delim).c_str(), 0777);
    ::mkdir(Full.c_str(), 0777);
    return DirectoryExists(Full);
  }

  std::string ExpandFileName(const std::string& FileName) override {
    // Absolute and empty names do not depend on the current folder, so getcwd is skipped for them.
    if (FileName.empty() || FileName.front() == PathDelim) return ExpandPath(FileName, "/");
    return ExpandPath(FileName, CurrentFolder());
  }

  // Compares device and inode, with links followed; false when either name cannot be examined.
  bool SameFile(const std::string& A, const std::string& B) override {
    struct stat StatusA {};
    struct stat StatusB {};
    return StatOf(A, StatusA) && StatOf(B, StatusB) && StatusA.st_dev == StatusB.st_dev &&
           StatusA.st_ino == StatusB.st_ino;
  }

  // The file is closed at once and only its name returned; it stays on disk for the caller.
  std::string CreateTempFile(const std::string& Prefix) override {
    std::string Name = TemporaryFolder() + PathDelim + Prefix + "XXXXXX";
    const int Descriptor = ::mkostemp(Name.data(), O_CLOEXEC);  // mode 0600
    if (Descriptor < 0)
      throw EFOpenError("Cannot create a temporary file in \"" + TemporaryFolder() + "\": " + std::strerror(errno));
    ::close(Descriptor);
    return Name;
  }

  bool IsOnFloppyDrive(const std::string& FileName) override {
    // Expanded first so the search for the device can walk up through parent folders of a relative
    // name.
    return posix::IsOnFloppyDrive(ExpandFileName(FileName));
  }

  std::unique_ptr<TFileStream> OpenRead(const std::string& FileName) override {
    return posix::OpenFileStream(FileName, posix::TOpenMode::Read);
  }
  std::unique_ptr<TFileStream> Create(const std::string& FileName) override {
    return posix::OpenFileStream(FileName, posix::TOpenMode::Create);
  }
  std::unique_ptr<TFileStream> OpenWrite(const std::string& FileName) override {
    return posix::OpenFileStream(FileName, posix::TOpenMode::Write);
  }

  TEntryStatus EntryStatus(const std::string& FileName, bool FollowLinks) override {
    struct stat Status {};
    // FollowLinks chooses between examining the target and the link itself.
    const int Result = FollowLinks ? ::stat(FileName.c_str(), &Status) : ::lstat(FileName.c_str(), &Status);
    // A default status when the entry cannot be examined.
    return Result == 0 ? posix::StatusOf(Status) : TEntryStatus{};
  }

  std::string UserName(std::uint32_t Uid) override {
    return NameOf(::getpwuid_r, static_cast<uid_t>(Uid), &passwd::pw_name);
  }
  std::string GroupName(std::uint32_t Gid) override {
    return NameOf(::getgrgid_r, static_cast<gid_t>(Gid), &group::gr_name);
  }
  // AT_FDCWD resolves a relative name against the current folder, and errors show the name as
  // given.
  std::string ReadLink(const std::string& FileName) override { return posix::ReadLink(AT_FDCWD, FileName, FileName); }

  std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) override {
    return posix::OpenTargetFolder(Base, Below);
  }

  // The stream's name is NamePrefix plus the six characters mkostemp chose.
  std::unique_ptr<TFileStream> CreateUnique(const std::string& NamePrefix) override {
    return posix::OpenFileStream(NamePrefix, posix::TOpenMode::CreateUnique);
  }

  bool RenameFile(const std::string& From, const std::string& To) override {
    // std::rename replaces an existing To on this system.
    return std::rename(From.c_str(), To.c_str()) == 0;
  }

  TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) override {
    return posix::MarkArchived(FileName, Stored);
  }

  // Empty when the folder opens, else the strerror text; an empty Folder means the current folder.
  std::string FolderReadError(const std::string& Folder) override {
    DIR* Directory = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (Directory == nullptr) return std::strerror(errno);
    ::closedir(Directory);
    return "";
  }
};

}  // namespace

// Built on the first call and shared by every caller after it.
TPlatform& TPlatform::Default() {
  static TPosixPlatform Platform;
  return Platform;
}

}  // namespace stovrane::platform
