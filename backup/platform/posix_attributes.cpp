// File attributes on POSIX: read-only from the owner's write permission,
// hidden from a leading dot, system for a link to a folder, and the archive
// mark kept in an extended attribute.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

#include "backup/platform/posix_services.h"

namespace stovrane::platform::posix {

namespace {

constexpr mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t PermissionBits = 07777;

// What the mark of a file with this status holds: modification time and size.
std::string MarkValue(const struct stat& Status) {
  return std::to_string(Status.st_mtim.tv_sec) + "." + std::to_string(Status.st_mtim.tv_nsec) + " " +
         std::to_string(Status.st_size);
}

bool MarkMatches(const std::string& Path, const struct stat& Status) {
  const std::string Expected = MarkValue(Status);
  std::string Stored(Expected.size() + 1, '\0');
  const ssize_t Length = getxattr(Path.c_str(), ArchivedAttribute.c_str(), Stored.data(), Stored.size());
  return Length == static_cast<ssize_t>(Expected.size()) && Stored.compare(0, Expected.size(), Expected) == 0;
}

bool IsHiddenName(const std::string& Name) { return !Name.empty() && Name[0] == '.' && Name != "." && Name != ".."; }

bool ChangeMode(const std::string& FileName, mode_t Mode) {
  return chmod(FileName.c_str(), Mode & PermissionBits) == 0;
}

bool WriteMark(const std::string& FileName, bool Archived) {
  struct stat Status {};
  if (stat(FileName.c_str(), &Status) != 0) return false;
  if (Archived) {
    const std::string Value = MarkValue(Status);
    return setxattr(FileName.c_str(), ArchivedAttribute.c_str(), Value.data(), Value.size(), 0) == 0;
  }
  return removexattr(FileName.c_str(), ArchivedAttribute.c_str()) == 0 || errno == ENODATA;
}

}  // namespace

int AttributesOf(const std::string& Path, const std::string& Name) {
  struct stat Status {};
  if (lstat(Path.c_str(), &Status) != 0) return -1;
  const bool IsLink = S_ISLNK(Status.st_mode);
  if (IsLink && stat(Path.c_str(), &Status) != 0) return -1;
  int Attr = 0;
  if (S_ISDIR(Status.st_mode)) {
    Attr |= faDirectory;
    if (IsLink) Attr |= faSysFile;  // recursion never follows a folder link
  } else if (!S_ISREG(Status.st_mode)) {
    return -1;
  }
  if ((Status.st_mode & S_IWUSR) == 0) Attr |= faReadOnly;
  if (IsHiddenName(Name)) Attr |= faHidden;
  if (!MarkMatches(Path, Status)) Attr |= faArchive;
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
  Done = WriteMark(FileName, (Attr & faArchive) == 0) && Done;
  if (!WasReadOnly && MakeReadOnly) Done = ChangeMode(FileName, Status.st_mode & ~AnyWrite) && Done;
  return Done;
}

}  // namespace stovrane::platform::posix
