#include "cli/catalogue_compare.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace stovrane::cli {
namespace {

std::string Octal(unsigned Mode) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "%04o", Mode);
  return Text;
}

std::string LinkTargetOf(const std::string& Name, std::size_t Size) {
  std::vector<char> Target(Size + 1);
  const ssize_t Length = ::readlink(Name.c_str(), Target.data(), Target.size());
  return Length < 0 ? std::string() : std::string(Target.data(), static_cast<std::size_t>(Length));
}

}  // namespace

std::string MetadataDifference(const TCatalogueEntry& Entry) {
  struct stat Status {};
  if (::lstat(Entry.Name.c_str(), &Status) != 0) return "missing on disk";
  switch (Entry.Kind) {
    case ckFile:
      if (!S_ISREG(Status.st_mode)) return "not a file on disk";
      break;
    case ckFolder:
      if (!S_ISDIR(Status.st_mode)) return "not a folder on disk";
      break;
    case ckSymlink:
      if (!S_ISLNK(Status.st_mode)) return "not a link on disk";
      if (const std::string Target = LinkTargetOf(Entry.Name, static_cast<std::size_t>(Status.st_size));
          Target != Entry.LinkTarget)
        return "link target differs (archive " + Entry.LinkTarget + ", disk " + Target + ")";
      break;
  }
  if (Entry.Kind != ckSymlink && (Status.st_mode & 07777) != Entry.Mode)
    return "mode differs (archive " + Octal(Entry.Mode) + ", disk " + Octal(Status.st_mode & 07777) + ")";
  if (Status.st_uid != Entry.Uid || Status.st_gid != Entry.Gid)
    return "owner differs (archive " + std::to_string(Entry.Uid) + ":" + std::to_string(Entry.Gid) + ", disk " +
           std::to_string(Status.st_uid) + ":" + std::to_string(Status.st_gid) + ")";
  return "";
}

}  // namespace stovrane::cli
