// UTF-8 and UTF-16 at the boundary to the Win32 calls, long names, and the
// system's error texts.
#include "backup/platform/windows_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::windows {

// Converts in two passes: the first call, given no buffer, returns the number of UTF-16 units, and
// the second fills a string of that size. Empty text returns at once, since a zero length makes
// the call fail.
std::wstring Wide(const std::string& Text) {
  if (Text.empty()) return {};
  const int Size = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size);
  return Result;
}

// The same two passes in the other direction, counting UTF-8 bytes first.
std::string Narrow(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int Size =
      ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<std::size_t>(Size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size, nullptr, nullptr);
  return Result;
}

std::string FullName(const std::string& FileName) {
  std::wstring Current(MAX_PATH, L'\0');
  DWORD Length = ::GetCurrentDirectoryW(static_cast<DWORD>(Current.size()), Current.data());
  // When the buffer is too small, the call returns the size needed including the terminator. A
  // 300-character folder gives 301, the second call writes 300, and the resize below drops the
  // spare slot.
  if (Length >= Current.size()) {
    Current.resize(Length);
    Length = ::GetCurrentDirectoryW(static_cast<DWORD>(Current.size()), Current.data());
  }
  Current.resize(Length);
  return ExpandPath(FileName, Narrow(Current));
}

std::wstring LongPath(const std::string& FileName) {
  const std::string Full = FullName(FileName);
  // A name that already has the prefix is kept as it is. A share name such as \\server\share\x
  // loses its two leading backslashes and becomes \\?\UNC\server\share\x.
  if (Full.rfind("\\\\?\\", 0) == 0) return Wide(Full);
  if (Full.rfind("\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Wide(Full.substr(2));
  return L"\\\\?\\" + Wide(Full);
}

std::string ErrorText(DWORD Error) {
  wchar_t* Buffer = nullptr;
  const DWORD Length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::string Text = Length > 0 ? Narrow(std::wstring(Buffer, Length)) : "system error " + std::to_string(Error);
  if (Buffer != nullptr) ::LocalFree(Buffer);
  // Trailing periods, spaces and line ends are cut, so the text ends cleanly after the colon that
  // FailOpen puts before it.
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ' || Text.back() == '.'))
    Text.pop_back();
  return Text;
}

// The message reads What, then FileName in quotes, a colon and the system's text.
void FailOpen(const std::string& What, const std::string& FileName, DWORD Error) {
  throw EFOpenError(What + " \"" + FileName + "\": " + ErrorText(Error));
}

THandle OpenForStatus(const std::string& FileName, bool FollowLinks) {
  const DWORD Flags = FILE_FLAG_BACKUP_SEMANTICS | (FollowLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Asks only to read attributes and shares every mode, so the open does not block other users.
  // Backup semantics lets folders open as well.
  return THandle(::CreateFileW(LongPath(FileName).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, Flags,
                               nullptr));
}

}  // namespace stovrane::platform::windows
