// File attributes on POSIX: read-only from the owner's write permission,
// hidden from a leading dot, system for a link to a folder, and the archive
// mark kept in an extended attribute of the file itself (never of a link's
// target).
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <cerrno>
#include <sstream>

#include "backup/platform/posix_services.h"

namespace stovrane::platform::posix {

namespace {

constexpr mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t PermissionBits = 07777;
// Writing the mark moves the change time itself: a change time up to this
// long after the mark was taken is the mark's own write.
constexpr std::int64_t MarkSettleNs = 1'000'000'000;

// The mark holds the stored state and the moment it was written.
struct TMark {
  TFileState Stored;
  std::int64_t WrittenNs = 0;
};

std::int64_t NowNs() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  return std::int64_t{Now.tv_sec} * 1'000'000'000 + Now.tv_nsec;
}

std::string MarkText(const TMark& Mark) {
  return std::to_string(Mark.Stored.ModifiedNs) + " " + std::to_string(Mark.Stored.Size) + " " +
         std::to_string(Mark.Stored.Device) + " " + std::to_string(Mark.Stored.Inode) + " " +
         std::to_string(Mark.WrittenNs);
}

// False for a missing mark or one of another form (an older version's).
bool ReadMark(const std::string& Path, TMark& Mark) {
  std::string Text(128, '\0');
  const ssize_t Length = lgetxattr(Path.c_str(), ArchivedAttribute.c_str(), Text.data(), Text.size());
  if (Length <= 0) return false;
  Text.resize(static_cast<std::size_t>(Length));
  std::istringstream In(Text);
  In >> Mark.Stored.ModifiedNs >> Mark.Stored.Size >> Mark.Stored.Device >> Mark.Stored.Inode >> Mark.WrittenNs;
  return !In.fail() && In.eof();
}

// The file is what its mark records: same place, size and modification
// time, and no change since the mark was written.
bool MarkMatches(const std::string& Path, const TFileState& Current) {
  TMark Mark;
  if (!ReadMark(Path, Mark)) return false;
  return Mark.Stored.Device == Current.Device && Mark.Stored.Inode == Current.Inode &&
         Mark.Stored.Size == Current.Size && Mark.Stored.ModifiedNs == Current.ModifiedNs &&
         Current.ChangedNs <= Mark.WrittenNs + MarkSettleNs;
}

bool IsHiddenName(const std::string& Name) { return !Name.empty() && Name[0] == '.' && Name != "." && Name != ".."; }

bool ChangeMode(const std::string& FileName, mode_t Mode) {
  return chmod(FileName.c_str(), Mode & PermissionBits) == 0;
}

bool WriteMark(const std::string& FileName, const TFileState& Stored) {
  const std::string Value = MarkText({Stored, NowNs()});
  return lsetxattr(FileName.c_str(), ArchivedAttribute.c_str(), Value.data(), Value.size(), 0) == 0;
}

bool RemoveMark(const std::string& FileName) {
  return lremovexattr(FileName.c_str(), ArchivedAttribute.c_str()) == 0 || errno == ENODATA;
}

}  // namespace

TFileState StateOf(const struct stat& Status) {
  return {static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino),
          static_cast<std::int64_t>(Status.st_size),
          std::int64_t{Status.st_mtim.tv_sec} * 1'000'000'000 + Status.st_mtim.tv_nsec,
          std::int64_t{Status.st_ctim.tv_sec} * 1'000'000'000 + Status.st_ctim.tv_nsec};
}

int AttributesOf(const std::string& Path, const std::string& Name) {
  struct stat Status {};
  if (lstat(Path.c_str(), &Status) != 0) return -1;
  const bool IsLink = S_ISLNK(Status.st_mode);
  // A link carries no mark of its own: it is always stored.
  const bool Marked = !IsLink && MarkMatches(Path, StateOf(Status));
  if (IsLink && stat(Path.c_str(), &Status) != 0) return -1;
  int Attr = IsLink ? faSymLink : 0;
  if (S_ISDIR(Status.st_mode)) {
    Attr |= faDirectory;
    if (IsLink) Attr |= faSysFile;  // recursion never follows a folder link
  } else if (!S_ISREG(Status.st_mode)) {
    return faVolumeID | Attr;  // a pipe, socket or device: never stored, but named when passed over
  }
  if ((Status.st_mode & S_IWUSR) == 0) Attr |= faReadOnly;
  if (IsHiddenName(Name)) Attr |= faHidden;
  if (!Marked) Attr |= faArchive;
  return Attr;
}

bool SetAttributes(const std::string& FileName, int Attr) {
  struct stat Status {};
  if (stat(FileName.c_str(), &Status) != 0) return false;
  const bool WasReadOnly = (Status.st_mode & S_IWUSR) == 0;
  const bool MakeReadOnly = (Attr & faReadOnly) != 0;
  bool Done = true;
  // Writable first and read-only last: the mark needs write permission.
  if (WasReadOnly && !MakeReadOnly) Done = ChangeMode(FileName, Status.st_mode | S_IWUSR);
  struct stat Current {};
  const bool Archived = (Attr & faArchive) == 0;
  const bool Marked =
      Archived ? lstat(FileName.c_str(), &Current) == 0 && WriteMark(FileName, StateOf(Current)) : RemoveMark(FileName);
  Done = Marked && Done;
  if (!WasReadOnly && MakeReadOnly) Done = ChangeMode(FileName, Status.st_mode & ~AnyWrite) && Done;
  return Done;
}

TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) {
  struct stat Status {};
  if (lstat(FileName.c_str(), &Status) != 0 || StateOf(Status) != Stored) return TMarkResult::Changed;
  if (WriteMark(FileName, Stored)) return TMarkResult::Marked;
  // The owner of a read-only file may write its mark once it is writable
  // for a moment (the change times this causes fall within the mark's own).
  if (errno != EACCES || (Status.st_mode & S_IWUSR) != 0) return TMarkResult::Refused;
  if (!ChangeMode(FileName, Status.st_mode | S_IWUSR)) return TMarkResult::Refused;
  const bool Written = WriteMark(FileName, Stored);
  ChangeMode(FileName, Status.st_mode);
  return Written ? TMarkResult::Marked : TMarkResult::Refused;
}

}  // namespace stovrane::platform::posix
