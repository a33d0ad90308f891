// Entries and attributes on Windows: the real read-only, hidden, system and
// archive attributes, links and junctions told apart from what they name,
// and the archive attribute cleared only for a file still as it was stored.
#include "backup/platform/windows_services.h"

namespace stovrane::platform::windows {

namespace {

// The attributes the component reads and sets are those of DOS.
constexpr DWORD SettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD DosAttributes = SettableAttributes | FILE_ATTRIBUTE_DIRECTORY;
// What a program may set on a file at all (SetFileAttributes).
constexpr DWORD SystemSettableAttributes =
    SettableAttributes | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The reparse tag of a reparse point, read from its directory entry.
DWORD ReparseTagOf(const std::string& FileName) {
  WIN32_FIND_DATAW Data{};
  const HANDLE Search = ::FindFirstFileW(LongPath(FileName).c_str(), &Data);
  if (Search == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(Search);
  return Data.dwReserved0;
}

struct TBasics {
  FILE_BASIC_INFO Basic{};
  BY_HANDLE_FILE_INFORMATION Info{};
};

bool BasicsOf(HANDLE Handle, TBasics& Basics) {
  return ::GetFileInformationByHandle(Handle, &Basics.Info) &&
         ::GetFileInformationByHandleEx(Handle, FileBasicInfo, &Basics.Basic, sizeof Basics.Basic);
}

FILETIME FileTimeOf(const LARGE_INTEGER& Time) {
  return {static_cast<DWORD>(Time.QuadPart & 0xFFFFFFFF), static_cast<DWORD>(Time.QuadPart >> 32)};
}

TFileState StateOf(const TBasics& Basics) {
  const BY_HANDLE_FILE_INFORMATION& Info = Basics.Info;
  return {Info.dwVolumeSerialNumber, static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32 | Info.nFileIndexLow,
          static_cast<std::int64_t>(static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32 | Info.nFileSizeLow),
          UnixNs(Info.ftLastWriteTime), UnixNs(FileTimeOf(Basics.Basic.ChangeTime))};
}

// Sets the attributes of Handle and, unless zero, its last-write time.
bool SetAttributesOf(HANDLE Handle, DWORD Attributes, std::int64_t WrittenTicks = 0) {
  FILE_BASIC_INFO Basic{};  // zero times: left as they are
  Basic.LastWriteTime.QuadPart = WrittenTicks;
  Basic.FileAttributes = Attributes == 0 ? FILE_ATTRIBUTE_NORMAL : Attributes;
  return ::SetFileInformationByHandle(Handle, FileBasicInfo, &Basic, sizeof Basic) != 0;
}

}  // namespace

bool IsLink(DWORD Attributes, DWORD ReparseTag) {
  return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (ReparseTag == IO_REPARSE_TAG_SYMLINK || ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

TFileState StateOf(HANDLE Handle) {
  TBasics Basics;
  if (!BasicsOf(Handle, Basics)) return {};
  return StateOf(Basics);
}

TEntryStatus StatusOf(HANDLE Handle) {
  TBasics Basics;
  if (!BasicsOf(Handle, Basics)) return {};
  const DWORD Attributes = Basics.Info.dwFileAttributes;
  FILE_ATTRIBUTE_TAG_INFO Tag{};
  const bool Tagged = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      ::GetFileInformationByHandleEx(Handle, FileAttributeTagInfo, &Tag, sizeof Tag);
  const TFileState State = StateOf(Basics);
  TEntryStatus Status;
  if (Tagged && IsLink(Attributes, Tag.ReparseTag))
    Status.Kind = TEntryStatus::Link;
  else if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    Status.Kind = TEntryStatus::Folder;
  else
    Status.Kind = TEntryStatus::File;
  Status.Date = DosDateOf(Basics.Info.ftLastWriteTime);
  Status.Device = State.Device;
  Status.Inode = State.Inode;
  // Read-only is the one permission Windows keeps in the attributes.
  Status.Mode = (Attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  Status.Size = State.Size;
  Status.ModifiedNs = State.ModifiedNs;
  return Status;
}

int AttributesOf(const std::string& FileName) {
  const DWORD Attributes = ::GetFileAttributesW(LongPath(FileName).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return -1;
  int Attr = static_cast<int>(Attributes & DosAttributes);
  if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !IsLink(Attributes, ReparseTagOf(FileName))) return Attr;
  return Attr | faSymLink | ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? faSysFile : 0);
}

bool SetAttributes(const std::string& FileName, int Attr) {
  const std::wstring Name = LongPath(FileName);
  const DWORD Current = ::GetFileAttributesW(Name.c_str());
  if (Current == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD Wanted =
      (Current & SystemSettableAttributes & ~SettableAttributes) | (static_cast<DWORD>(Attr) & SettableAttributes);
  return ::SetFileAttributesW(Name.c_str(), Wanted == 0 ? FILE_ATTRIBUTE_NORMAL : Wanted) != 0;
}

bool SetTimeAndReadOnly(HANDLE Handle, std::int64_t ModifiedNs, bool SetReadOnly, bool ReadOnly) {
  TBasics Basics;
  if (!BasicsOf(Handle, Basics)) return false;
  DWORD Attributes = Basics.Info.dwFileAttributes & SystemSettableAttributes;
  if (SetReadOnly && (Basics.Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    Attributes = ReadOnly ? Attributes | FILE_ATTRIBUTE_READONLY : Attributes & ~FILE_ATTRIBUTE_READONLY;
  const FILETIME Written = FileTimeOfUnixNs(ModifiedNs);
  return SetAttributesOf(
      Handle, Attributes,
      static_cast<std::int64_t>(static_cast<std::uint64_t>(Written.dwHighDateTime) << 32 | Written.dwLowDateTime));
}

TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) {
  // The file itself, never a link's target; open so that it cannot be
  // written meanwhile.
  const THandle File(::CreateFileW(LongPath(FileName).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!File.Valid()) return ::GetLastError() == ERROR_SHARING_VIOLATION ? TMarkResult::Changed : TMarkResult::Refused;
  TBasics Basics;
  if (!BasicsOf(File.Get(), Basics)) return TMarkResult::Refused;
  const DWORD Attributes = Basics.Info.dwFileAttributes;
  if ((Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return TMarkResult::Changed;
  // Clearing the attribute moves the change time: compare without it.
  TFileState Current = StateOf(Basics);
  Current.ChangedNs = Stored.ChangedNs;
  if (Current != Stored) return TMarkResult::Changed;
  if ((Attributes & FILE_ATTRIBUTE_ARCHIVE) == 0) return TMarkResult::Marked;
  return SetAttributesOf(File.Get(), Attributes & SystemSettableAttributes & ~FILE_ATTRIBUTE_ARCHIVE)
             ? TMarkResult::Marked
             : TMarkResult::Refused;
}

}  // namespace stovrane::platform::windows
