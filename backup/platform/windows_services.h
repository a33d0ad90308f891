// Building blocks of the Windows platform layer, each in its own module;
// the platform class in windows_platform.cpp puts them behind TPlatform.
// Names are UTF-8 everywhere else and UTF-16 from here on.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "stovrane/platform.h"

namespace stovrane::platform::windows {

std::wstring Wide(const std::string& Text);
std::string Narrow(const std::wstring& Text);
// The full name of FileName with the "\\?\" prefix (or "\\?\UNC\"), which
// lifts the 260-character limit and takes the name as it is.
std::wstring LongPath(const std::string& FileName);
// FileName made absolute against the current folder.
std::string FullName(const std::string& FileName);
// The system's text for Error (GetLastError), without its line end.
std::string ErrorText(DWORD Error);
[[noreturn]] void FailOpen(const std::string& What, const std::string& FileName, DWORD Error);

// Closes a handle when it leaves scope.
class THandle {
 public:
  explicit THandle(HANDLE Handle = INVALID_HANDLE_VALUE) : FHandle(Handle) {}
  ~THandle() {
    if (Valid()) ::CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  THandle(THandle&& Other) noexcept : FHandle(Other.Release()) {}
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  HANDLE Get() const { return FHandle; }
  HANDLE Release() {
    const HANDLE Handle = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    return Handle;
  }

 private:
  HANDLE FHandle;
};

// Opens FileName for its metadata alone; a link or junction is opened
// itself unless FollowLinks. Invalid when it cannot be opened.
THandle OpenForStatus(const std::string& FileName, bool FollowLinks);

// ---- Dates ----
// A FILETIME (100 ns since 1601, UTC) in nanoseconds since 1970.
std::int64_t UnixNs(const FILETIME& Time);
// Nanoseconds since 1970 as a FILETIME, rounded down to its 100 ns.
FILETIME FileTimeOfUnixNs(std::int64_t Ns);
// A FILETIME as a local DOS date-time, -1 when it cannot be given.
std::int32_t DosDateOf(const FILETIME& Time);
// A local DOS date-time as a FILETIME; false for an invalid one.
bool FileTimeOfDos(std::int32_t DosDateTime, FILETIME& Time);

// ---- Entries ----
// What the open Handle stands for, and its state.
TEntryStatus StatusOf(HANDLE Handle);
TFileState StateOf(HANDLE Handle);
// A link or junction: reparse points that name another entry.
bool IsLink(DWORD Attributes, DWORD ReparseTag);
// Attribute bits of FileName; -1 when it cannot be examined. A link has the
// link bit; a folder link (junction or symbolic link) also the system bit,
// so that recursion never follows it.
int AttributesOf(const std::string& FileName);
bool SetAttributes(const std::string& FileName, int Attr);
// Clears the archive attribute of FileName when it is still in state Stored.
TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored);

// Gives the open Handle the modification time ModifiedNs and, for a file
// when SetReadOnly, the read-only attribute Windows keeps for permissions.
bool SetTimeAndReadOnly(HANDLE Handle, std::int64_t ModifiedNs, bool SetReadOnly, bool ReadOnly);

// The target a symbolic link or junction holds, as text; EFOpenError naming
// FileName when it is no link or cannot be read.
std::string ReadLink(const std::string& FileName);

std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest);

// ---- Streams ----
enum class TOpenMode { Read, Create, Write, CreateUnique };
// A buffered stream on a disk file; EFOpenError naming the file when it
// cannot be opened or is not a disk file. CreateUnique adds characters to
// the name that make it unique; the stream's FileName is the name opened.
std::unique_ptr<TFileStream> OpenFileStream(const std::string& FileName, TOpenMode Mode);
// The same stream on Handle, already open on a disk file; the stream owns it.
std::unique_ptr<TFileStream> FileStreamOf(const std::string& FileName, HANDLE Handle, bool Writable);

std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below);

}  // namespace stovrane::platform::windows
