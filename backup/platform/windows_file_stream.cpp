// The buffered file stream on a Win32 file handle, opened by CreateFileW
// with the sharing each use needs: reading lets others read and write,
// creating and writing share nothing.
#include "backup/platform/buffered_file_stream.h"
#include "backup/platform/random_names.h"
#include "backup/platform/windows_services.h"

namespace stovrane::platform::windows {

namespace {

// The largest piece one ReadFile or WriteFile call moves.
constexpr std::size_t LargestCall = 1 << 30;

// Implements the I/O hooks of TBufferedFileStream on a Win32 handle kept in FHandle. CloseHandle
// sets FHandle to INVALID_HANDLE_VALUE, which turns IsOpen false.
class TWindowsFileStream final : public TBufferedFileStream {
 public:
  TWindowsFileStream(std::string FileName, HANDLE Handle, bool Writable)
      : TBufferedFileStream(std::move(FileName), Writable), FHandle(Handle) {}
  ~TWindowsFileStream() override { CloseQuietly(); }

  std::int32_t GetDate() override;
  bool SetDate(std::int32_t DosDateTime) override;
  // Pending writes are flushed first so that the size and times read from the handle include them.
  TFileState State() override {
    RequireOpen();
    FlushWrites();
    return StateOf(FHandle);
  }

 protected:
  bool IsOpen() const override { return FHandle != INVALID_HANDLE_VALUE; }
  std::size_t ReadSome(char* Target, std::size_t Count) override;
  void WriteAll(const char* Source, std::size_t Count) override;
  void SeekTo(std::int64_t Position) override;
  std::int64_t SizeOnDisk() override;
  void CloseHandle() override;

 private:
  // The message ends with the text of the current GetLastError code. It must therefore run
  // straight after the failing call, before anything else can change that code.
  [[noreturn]] void Fail(const std::string& What) const {
    throw EStreamError(What + " \"" + FileName() + "\": " + ErrorText(::GetLastError()));
  }

  HANDLE FHandle;
};

std::size_t TWindowsFileStream::ReadSome(char* Target, std::size_t Count) {
  DWORD Moved = 0;
  // One call moves at most LargestCall bytes, which keeps the count within a DWORD. A short read
  // is returned as it is, and 0 means end of file.
  if (!::ReadFile(FHandle, Target, static_cast<DWORD>(std::min(Count, LargestCall)), &Moved, nullptr))
    Fail("Cannot read from file");
  return Moved;
}

void TWindowsFileStream::WriteAll(const char* Source, std::size_t Count) {
  while (Count > 0) {
    DWORD Moved = 0;
    if (!::WriteFile(FHandle, Source, static_cast<DWORD>(std::min(Count, LargestCall)), &Moved, nullptr))
      Fail("Cannot write to file");
    // WriteFile reporting success with zero bytes would loop forever here, so it is reported as a
    // full disk.
    if (Moved == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      Fail("Cannot write to file");
    }
    Source += Moved;
    Count -= Moved;
  }
}

void TWindowsFileStream::SeekTo(std::int64_t Position) {
  LARGE_INTEGER Distance{};
  Distance.QuadPart = Position;
  // Position is absolute, counted from the start of the file.
  if (!::SetFilePointerEx(FHandle, Distance, nullptr, FILE_BEGIN)) Fail("Cannot change the position in file");
}

std::int64_t TWindowsFileStream::SizeOnDisk() {
  LARGE_INTEGER Size{};
  if (!::GetFileSizeEx(FHandle, &Size)) Fail("Cannot examine file");
  return Size.QuadPart;
}

std::int32_t TWindowsFileStream::GetDate() {
  RequireOpen();
  FlushWrites();
  FILETIME Written{};
  if (!::GetFileTime(FHandle, nullptr, nullptr, &Written)) Fail("Cannot examine file");
  // Gives -1 when the last-write time has no DOS form, such as a year outside 1980 to 2107.
  return DosDateOf(Written);
}

bool TWindowsFileStream::SetDate(std::int32_t DosDateTime) {
  RequireOpen();
  FlushWrites();  // a later write would move the date again
  FILETIME Time{};
  // When the DOS value is not a real date-time, this returns false and sets nothing. Only the
  // last-write time is ever changed.
  return FileTimeOfDos(DosDateTime, Time) && ::SetFileTime(FHandle, nullptr, nullptr, &Time);
}

void TWindowsFileStream::CloseHandle() {
  // FHandle is marked closed even when CloseHandle fails, so the same handle is not closed a
  // second time.
  const BOOL Closed = ::CloseHandle(FHandle);
  FHandle = INVALID_HANDLE_VALUE;
  if (!Closed) Fail("Cannot close file");
}

struct TOpenRequest {
  DWORD Access;
  DWORD Share;
  DWORD Disposition;
};

// Read lets others read and write, while every writing mode shares nothing. Create makes or
// truncates the file, Write needs it to exist, and CreateUnique fails when the name is already
// taken.
TOpenRequest RequestOf(TOpenMode Mode) {
  switch (Mode) {
    case TOpenMode::Read: return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
    case TOpenMode::Create: return {GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS};
    case TOpenMode::Write: return {GENERIC_WRITE, 0, OPEN_EXISTING};
    case TOpenMode::CreateUnique: return {GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW};
  }
  // Reached only for a value outside the enumeration, which is then opened as Read.
  return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
}

constexpr int UniqueNameAttempts = 100;

HANDLE Open(const std::string& FileName, const TOpenRequest& Request) {
  return ::CreateFileW(LongPath(FileName).c_str(), Request.Access, Request.Share, nullptr, Request.Disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::unique_ptr<TFileStream> OpenFileStream(const std::string& GivenName, TOpenMode Mode) {
  const bool Creates = Mode == TOpenMode::Create || Mode == TOpenMode::CreateUnique;
  const std::string Verb = Creates ? "Cannot create file" : "Cannot open file";
  const TOpenRequest Request = RequestOf(Mode);
  std::string FileName = GivenName;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  for (int Attempt = 0; Attempt < UniqueNameAttempts; ++Attempt) {
    // Each attempt appends six random letters or digits to GivenName, so "backup" might become
    // "backupk3x9q0".
    if (Mode == TOpenMode::CreateUnique) FileName = GivenName + RandomSuffix().substr(0, 6);
    Handle = Open(FileName, Request);
    // Only a CreateUnique clash with an existing name is retried, up to 100 attempts. Any other
    // outcome ends the loop at once.
    if (Handle != INVALID_HANDLE_VALUE || Mode != TOpenMode::CreateUnique || ::GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  // After 100 clashes Handle is still invalid, and the last name tried is reported with its error.
  if (Handle == INVALID_HANDLE_VALUE) FailOpen(Verb, FileName, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION Info{};
  // Devices, pipes and folders are rejected. The handle is closed here first because no stream
  // owns it yet.
  if (::GetFileType(Handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(Handle, &Info) ||
      (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(Handle);
    throw EFOpenError(Verb + " \"" + FileName + "\": not a regular file");
  }
  // Every mode other than Read yields a writable stream.
  return FileStreamOf(FileName, Handle, Mode != TOpenMode::Read);
}

std::unique_ptr<TFileStream> FileStreamOf(const std::string& FileName, HANDLE Handle, bool Writable) {
  return std::make_unique<TWindowsFileStream>(FileName, Handle, Writable);
}

}  // namespace stovrane::platform::windows
