// Folders that restored files are written into: made and entered one name
// at a time from a descriptor, so that below the chosen folder no link is
// followed, and filled through temporary files renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backup/platform/path_parts.h"
#include "backup/platform/posix_services.h"
#include "backup/platform/random_names.h"
#include "stovrane/paths.h"

namespace stovrane::platform::posix {

namespace {

constexpr int TempNameAttempts = 100;

[[noreturn]] void Fail(const std::string& What, const std::string& Path, int Error) {
  throw EFOpenError(What + " \"" + Path + "\": " + std::strerror(Error));
}

std::string Joined(const std::string& Folder, const std::string& Name) {
  return Folder.empty() || Folder.back() == PathDelim ? Folder + Name : Folder + PathDelim + Name;
}

// Makes (when missing) and opens the folder Name of Parent; Shown names it in
// messages. Without FollowLinks a link there is refused. MakeFailure is the
// reason an earlier step could not make a parent, told when opening fails
// because the folder is missing.
int OpenFolder(int Parent, const std::string& Name, const std::string& Shown, bool FollowLinks, int MakeFailure) {
  if (::mkdirat(Parent, Name.c_str(), 0777) != 0 && errno != EEXIST) MakeFailure = errno;
  const int Descriptor =
      ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (FollowLinks ? 0 : O_NOFOLLOW));
  if (Descriptor >= 0) return Descriptor;
  const int Error = errno;
  struct stat Status {};
  if (!FollowLinks && ::fstatat(Parent, Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(Status.st_mode))
    throw ELinkInPathError("Cannot use folder \"" + Shown + "\": it is a link, which is not followed here");
  Fail("Cannot make folder", Shown, Error == ENOENT && MakeFailure != 0 ? MakeFailure : Error);
}

// fchmodat that never follows a link at Name. The C library does it in four
// system calls (an O_PATH open, fstat, chmod through /proc, close); Linux 6.6
// and later do it in one (fchmodat2), tried first. Any failure of that one
// falls back to the library, whose answer counts.
int ChangeModeNoFollow(int Folder, const char* Name, mode_t Mode) {
#if defined(__linux__) && !defined(__alpha__)
  constexpr long Fchmodat2 = 452;  // the same number on every Linux architecture but Alpha
  static std::atomic<bool> Missing{false};
  if (!Missing.load(std::memory_order_relaxed)) {
    if (::syscall(Fchmodat2, Folder, Name, Mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno == ENOSYS) Missing.store(true, std::memory_order_relaxed);
  }
#endif
  return ::fchmodat(Folder, Name, Mode, AT_SYMLINK_NOFOLLOW);
}

// Base with every missing parent made; its links are followed.
int OpenBase(const std::string& Base) {
  int MakeFailure = 0;
  for (std::size_t Delim = Base.find(PathDelim, 1); Delim != std::string::npos; Delim = Base.find(PathDelim, Delim + 1))
    if (::mkdir(Base.substr(0, Delim).c_str(), 0777) != 0 && errno != EEXIST) MakeFailure = errno;
  return OpenFolder(AT_FDCWD, Base, Base, true, MakeFailure);
}

class TPosixTargetFolder final : public TTargetFolder {
 public:
  TPosixTargetFolder(std::string Path, int Descriptor) : FPath(std::move(Path)), FDescriptor(Descriptor) {}
  ~TPosixTargetFolder() override { ::close(FDescriptor); }
  TPosixTargetFolder(const TPosixTargetFolder&) = delete;
  TPosixTargetFolder& operator=(const TPosixTargetFolder&) = delete;

  const std::string& Path() const override { return FPath; }

  // Each folder of Below in turn from this one, which stays open.
  std::unique_ptr<TTargetFolder> OpenBelow(const std::string& Below) const override {
    int Descriptor = FDescriptor;
    const auto CloseStep = [&] {
      if (Descriptor != FDescriptor) ::close(Descriptor);
    };
    std::string Path = FPath;
    for (const std::string& Name : PathNames(Below)) {
      Path = Joined(Path, Name);
      int Next = -1;
      try {
        if (Name == "..") throw ELinkInPathError("Cannot use folder \"" + Path + "\": it leaves the restore folder");
        Next = OpenFolder(Descriptor, Name, Path, false, 0);
      } catch (...) {
        CloseStep();
        throw;
      }
      CloseStep();
      Descriptor = Next;
    }
    if (Descriptor == FDescriptor) Descriptor = ::fcntl(FDescriptor, F_DUPFD_CLOEXEC, 0);
    if (Descriptor < 0) Fail("Cannot open folder", Path, errno);
    return std::make_unique<TPosixTargetFolder>(Path, Descriptor);
  }

  TEntryStatus Status(const std::string& Name) override {
    struct stat Status {};
    if (::fstatat(FDescriptor, Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return StatusOf(Status);
  }

  std::unique_ptr<TFileStream> CreateTemporary(const std::string& Name) override {
    for (int Attempt = 0; Attempt < TempNameAttempts; ++Attempt) {
      const std::string Temporary = TemporaryNameFor(Name);
      const int Descriptor =
          ::openat(FDescriptor, Temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (Descriptor >= 0) return FileStreamOf(Joined(FPath, Temporary), Descriptor, true);
      if (errno != EEXIST) Fail("Cannot create a file in folder", FPath, errno);
    }
    Fail("Cannot create a file in folder", FPath, EEXIST);
  }

  std::unique_ptr<TFileStream> OpenWrite(const std::string& Name) override {
    const std::string Shown = Joined(FPath, Name);
    const int Descriptor =
        ::openat(FDescriptor, Name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Descriptor < 0) Fail("Cannot open file", Shown, errno);
    struct stat Status {};
    if (::fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
      ::close(Descriptor);
      throw EFOpenError("Cannot open file \"" + Shown + "\": not a regular file");
    }
    ::fcntl(Descriptor, F_SETFL, ::fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
    return FileStreamOf(Shown, Descriptor, true);
  }

  void Rename(const std::string& From, const std::string& To) override {
    struct stat Replaced {};
    if (::fstatat(FDescriptor, To.c_str(), &Replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(Replaced.st_mode)) {
      // The owner first: changing it clears set-id bits. Without the right to
      // change it the new file stays the restoring user's, without set-id bits.
      const bool OwnerKept =
          ::fchownat(FDescriptor, From.c_str(), Replaced.st_uid, Replaced.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
      const mode_t Mode = Replaced.st_mode & (OwnerKept ? 07777 : 01777);
      if (::fchmodat(FDescriptor, From.c_str(), Mode, 0) != 0)
        Fail("Cannot give the permissions of the file it replaces to", Joined(FPath, From), errno);
    }
    if (::renameat(FDescriptor, From.c_str(), FDescriptor, To.c_str()) != 0)
      Fail("Cannot give its name to file", Joined(FPath, To), errno);
  }

  bool Remove(const std::string& Name) override { return ::unlinkat(FDescriptor, Name.c_str(), 0) == 0; }

  void CreateSymlink(const std::string& Name, const std::string& Target) override {
    ReplaceWith(Name, "Cannot create link", [&](const std::string& Temporary) {
      return ::symlinkat(Target.c_str(), FDescriptor, Temporary.c_str()) == 0;
    });
  }

  void LinkFrom(TTargetFolder& Source, const std::string& SourceName, const std::string& Name) override {
    auto* PosixSource = dynamic_cast<TPosixTargetFolder*>(&Source);
    if (PosixSource == nullptr) throw EFOpenError("Cannot link \"" + Joined(FPath, Name) + "\": foreign folder");
    ReplaceWith(Name, "Cannot link to \"" + Joined(Source.Path(), SourceName) + "\" as",
                [&](const std::string& Temporary) {
                  return ::linkat(PosixSource->FDescriptor, SourceName.c_str(), FDescriptor, Temporary.c_str(), 0) == 0;
                });
  }

  bool SetMetadata(const std::string& Name, const TEntryMetadata& Metadata) override {
    const std::string Shown = Name == "." ? FPath : Joined(FPath, Name);
    bool OwnerSet = true;
    if (::fchownat(FDescriptor, Name.c_str(), Metadata.Uid, Metadata.Gid, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != EPERM) Fail("Cannot change the owner of", Shown, errno);
      OwnerSet = false;
    }
    if (Metadata.SetMode && ChangeModeNoFollow(FDescriptor, Name.c_str(), Metadata.Mode & 07777) != 0)
      Fail("Cannot change the permissions of", Shown, errno);
    const std::int64_t Second = 1'000'000'000;
    const std::int64_t Seconds = Metadata.ModifiedNs / Second - (Metadata.ModifiedNs % Second < 0 ? 1 : 0);
    const struct timespec Times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(Seconds), static_cast<long>(Metadata.ModifiedNs - Seconds * Second)}};
    if (::utimensat(FDescriptor, Name.c_str(), Times, AT_SYMLINK_NOFOLLOW) != 0)
      Fail("Cannot set the time of", Shown, errno);
    return OwnerSet;
  }

 private:
  // Makes a new entry with Make under a fresh temporary name, then gives it
  // the name Name in one step; What begins the message on failure.
  template <typename TMake>
  void ReplaceWith(const std::string& Name, const std::string& What, TMake Make) {
    const std::string Shown = Joined(FPath, Name);
    for (int Attempt = 0; Attempt < TempNameAttempts; ++Attempt) {
      const std::string Temporary = TemporaryNameFor(Name);
      if (!Make(Temporary)) {
        if (errno == EEXIST) continue;
        Fail(What, Shown, errno);
      }
      if (::renameat(FDescriptor, Temporary.c_str(), FDescriptor, Name.c_str()) != 0) {
        const int Error = errno;
        ::unlinkat(FDescriptor, Temporary.c_str(), 0);
        Fail(What, Shown, Error);
      }
      return;
    }
    Fail(What, Shown, EEXIST);
  }

  std::string FPath;
  int FDescriptor;
};

}  // namespace

std::string ReadLink(int Folder, const std::string& Name, const std::string& Shown) {
  std::string Target(256, '\0');
  for (;;) {
    const ssize_t Length = ::readlinkat(Folder, Name.c_str(), Target.data(), Target.size());
    if (Length < 0) Fail("Cannot read link", Shown, errno);
    if (static_cast<std::size_t>(Length) < Target.size()) {
      Target.resize(static_cast<std::size_t>(Length));
      return Target;
    }
    Target.resize(Target.size() * 2);
  }
}

TEntryStatus StatusOf(const struct stat& Status) {
  TEntryStatus Result;
  if (S_ISREG(Status.st_mode))
    Result.Kind = TEntryStatus::File;
  else if (S_ISDIR(Status.st_mode))
    Result.Kind = TEntryStatus::Folder;
  else if (S_ISLNK(Status.st_mode))
    Result.Kind = TEntryStatus::Link;
  else
    Result.Kind = TEntryStatus::Other;
  Result.Date = UnixToDosDateTime(Status.st_mtim.tv_sec);
  Result.Device = static_cast<std::uint64_t>(Status.st_dev);
  Result.Inode = static_cast<std::uint64_t>(Status.st_ino);
  Result.Mode = static_cast<std::uint32_t>(Status.st_mode & 07777);
  Result.Uid = static_cast<std::uint32_t>(Status.st_uid);
  Result.Gid = static_cast<std::uint32_t>(Status.st_gid);
  Result.Size = static_cast<std::int64_t>(Status.st_size);
  Result.ModifiedNs = std::int64_t{Status.st_mtim.tv_sec} * 1'000'000'000 + Status.st_mtim.tv_nsec;
  return Result;
}

std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) {
  if (Base.empty()) throw EStovraneError("Cannot create a folder with an empty name");
  std::string Path = Base;
  while (Path.size() > 1 && Path.back() == PathDelim) Path.pop_back();
  const TPosixTargetFolder Folder(Path, OpenBase(Base));
  return Folder.OpenBelow(Below);
}

}  // namespace stovrane::platform::posix
