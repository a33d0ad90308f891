/*
 * Compares one catalogue entry with what its name holds on disk and returns the first difference
 * as text. The checks run in a fixed order: presence, kind, a link's target, mode for anything but
 * a link, then the owner and group numbers.
 */
#include "cli/catalogue_compare.h"

#include <cstdio>

#include "stovrane/platform.h"

namespace stovrane::cli {
namespace {

std::string Octal(unsigned Mode) {
  char Text[8];
  // At least four octal digits: 0644 gives "0644" and 04755 gives "4755".
  std::snprintf(Text, sizeof Text, "%04o", Mode);
  return Text;
}

std::string LinkTargetOf(platform::TPlatform& Platform, const std::string& Name) {
  try {
    return Platform.ReadLink(Name);
  } catch (const platform::EFOpenError&) {
    // An unreadable link yields an empty target, which then shows as differing from any non-empty
    // stored target.
    return "";
  }
}

}  // namespace

std::string MetadataDifference(const TCatalogueEntry& Entry) {
  platform::TPlatform& Platform = platform::TPlatform::Default();
  const platform::TEntryStatus Status = Platform.EntryStatus(Entry.Name, false);
  using platform::TEntryStatus;
  if (Status.Kind == TEntryStatus::Missing) return "missing on disk";
  switch (Entry.Kind) {
    case ckFile:
      if (Status.Kind != TEntryStatus::File) return "not a file on disk";
      break;
    case ckFolder:
      if (Status.Kind != TEntryStatus::Folder) return "not a folder on disk";
      break;
    case ckSymlink:
      if (Status.Kind != TEntryStatus::Link) return "not a link on disk";
      if (const std::string Target = LinkTargetOf(Platform, Entry.Name); Target != Entry.LinkTarget)
        return "link target differs (archive " + Entry.LinkTarget + ", disk " + Target + ")";
      break;
  }
  if (Entry.Kind != ckSymlink && Status.Mode != Entry.Mode)
    return "mode differs (archive " + Octal(Entry.Mode) + ", disk " + Octal(Status.Mode) + ")";
  // Owners are compared by their numbers, not by the stored user and group names.
  if (Status.Uid != Entry.Uid || Status.Gid != Entry.Gid)
    return "owner differs (archive " + std::to_string(Entry.Uid) + ":" + std::to_string(Entry.Gid) + ", disk " +
           std::to_string(Status.Uid) + ":" + std::to_string(Status.Gid) + ")";
  return "";
}

}  // namespace stovrane::cli
