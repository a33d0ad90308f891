// Symbolic links and junctions on Windows: the target a link holds, read
// from its reparse data without following it.
#include <cstddef>
#include <cstring>
#include <vector>

#include "backup/platform/windows_services.h"

// After windows.h, whose types it uses.
#include <winioctl.h>

namespace stovrane::platform::windows {

namespace {

// The head of the reparse data of a symbolic link or junction; the names
// follow in one buffer of UTF-16 text (a symbolic link has Flags first).
struct TLinkReparseHead {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
};

// Flags of a symbolic link: its target is relative to the link's folder.
constexpr ULONG RelativeLink = 1;
constexpr std::wstring_view NtPrefix = L"\\??\\";

std::wstring NameAt(const std::vector<char>& Data, std::size_t Start, WORD Offset, WORD Length) {
  if (Start + Offset + Length > Data.size()) return {};
  std::wstring Name(Length / sizeof(wchar_t), L'\0');
  std::memcpy(Name.data(), Data.data() + Start + Offset, Length);
  return Name;
}

}  // namespace

std::string ReadLink(const std::string& Shown) {
  const THandle Link(::CreateFileW(LongPath(Shown).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!Link.Valid()) FailOpen("Cannot read link", Shown, ::GetLastError());
  std::vector<char> Data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD Returned = 0;
  if (!::DeviceIoControl(Link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, Data.data(), static_cast<DWORD>(Data.size()),
                         &Returned, nullptr))
    FailOpen("Cannot read link", Shown, ::GetLastError());
  Data.resize(Returned);
  TLinkReparseHead Head{};
  if (Data.size() < sizeof Head) FailOpen("Cannot read link", Shown, ERROR_NOT_A_REPARSE_POINT);
  std::memcpy(&Head, Data.data(), sizeof Head);
  const bool Symlink = Head.ReparseTag == IO_REPARSE_TAG_SYMLINK;
  if (!Symlink && Head.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT)
    FailOpen("Cannot read link", Shown, ERROR_NOT_A_REPARSE_POINT);
  const std::size_t Names = sizeof Head + (Symlink ? sizeof(ULONG) : 0);
  ULONG Flags = 0;
  if (Symlink && Data.size() >= Names) std::memcpy(&Flags, Data.data() + sizeof Head, sizeof Flags);
  // The name shown to users, else the system's own without its prefix.
  std::wstring Target = NameAt(Data, Names, Head.PrintNameOffset, Head.PrintNameLength);
  if (Target.empty()) {
    Target = NameAt(Data, Names, Head.SubstituteNameOffset, Head.SubstituteNameLength);
    if ((Flags & RelativeLink) == 0 && Target.starts_with(NtPrefix)) Target.erase(0, NtPrefix.size());
  }
  if (Target.empty()) FailOpen("Cannot read link", Shown, ERROR_INVALID_REPARSE_DATA);
  return Narrow(Target);
}

}  // namespace stovrane::platform::windows
