// TPlatform on Windows: Win32 wide-character calls on "\\?\" names, the
// file system's own attributes, and the temporary folder of the system.
#include "backup/platform/windows_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform {

namespace {

using windows::LongPath;

// The attributes of FileName, or INVALID_FILE_ATTRIBUTES.
DWORD AttributesOf(const std::string& FileName) { return ::GetFileAttributesW(LongPath(FileName).c_str()); }

// INVALID_FILE_ATTRIBUTES has all bits set, including the directory bit, so it must be ruled out
// first.
bool IsFolder(DWORD Attributes) {
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Implements TPlatform by passing most calls to the windows helpers and calling Win32 directly for
// the rest. The one instance is reached through Default.
class TWindowsPlatform final : public TPlatform {
 public:
  std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) override {
    return windows::FindFiles(Mask, AttrRequest);
  }

  bool FileExists(const std::string& FileName) override {
    const DWORD Attributes = AttributesOf(FileName);
    // A missing entry and a folder both give false.
    return Attributes != INVALID_FILE_ATTRIBUTES && !IsFolder(Attributes);
  }

  std::int32_t FileAge(const std::string& FileName) override {
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    // Gives -1 for a missing entry, for a folder, or for a date with no DOS form.
    if (!::GetFileAttributesExW(LongPath(FileName).c_str(), GetFileExInfoStandard, &Data) ||
        IsFolder(Data.dwFileAttributes))
      return -1;
    return windows::DosDateOf(Data.ftLastWriteTime);
  }

  int FileGetAttr(const std::string& FileName) override { return windows::AttributesOf(FileName); }

  bool FileSetAttr(const std::string& FileName, int Attr) override { return windows::SetAttributes(FileName, Attr); }

  bool RemoveFile(const std::string& FileName) override { return ::DeleteFileW(LongPath(FileName).c_str()) != 0; }

  bool DirectoryExists(const std::string& Dir) override { return IsFolder(AttributesOf(Dir)); }

  bool ForceDirectories(const std::string& Dir) override {
    if (Dir.empty()) throw EStovraneError("Cannot create a folder with an empty name");
    const std::string Full = windows::FullName(Dir);
    // The search starts at offset 3 to skip the separator of a root such as "C:\". Each ancestor
    // is then created in turn, and every failure is ignored, including for folders that already
    // exist and for the leading parts of a UNC name.
    for (std::size_t Delim = Full.find(PathDelim, 3); Delim != std::string::npos;
         Delim = Full.find(PathDelim, Delim + 1))
      ::CreateDirectoryW(LongPath(Full.substr(0, Delim)).c_str(), nullptr);
    ::CreateDirectoryW(LongPath(Full).c_str(), nullptr);
    // Success depends only on whether the folder exists once all the attempts are done.
    return DirectoryExists(Full);
  }

  std::string ExpandFileName(const std::string& FileName) override { return windows::FullName(FileName); }

  bool SameFile(const std::string& A, const std::string& B) override {
    // Both names are opened following links, so a link and its target compare as the same entry.
    // If either open fails, the result is false.
    const windows::THandle First = windows::OpenForStatus(A, true);
    const windows::THandle Second = windows::OpenForStatus(B, true);
    return First.Valid() && Second.Valid() && StatusOf(First).SameEntryAs(StatusOf(Second));
  }

  // GetTempFileNameW makes the file, named from the first three characters
  // of Prefix and a unique number.
  std::string CreateTempFile(const std::string& Prefix) override {
    wchar_t Folder[MAX_PATH + 1] = {};
    wchar_t Name[MAX_PATH + 1] = {};
    // GetTempPathW returns the length it needs when the buffer is too small, so a result above
    // MAX_PATH counts as a failure as well.
    const DWORD Length = ::GetTempPathW(MAX_PATH + 1, Folder);
    if (Length == 0 || Length > MAX_PATH || ::GetTempFileNameW(Folder, windows::Wide(Prefix).c_str(), 0, Name) == 0)
      windows::FailOpen("Cannot create a temporary file in", windows::Narrow(Folder), ::GetLastError());
    return windows::Narrow(Name);
  }

  // Floppy drives are the removable drives A: and B:.
  bool IsOnFloppyDrive(const std::string& FileName) override {
    const std::string Full = windows::FullName(FileName);
    if (Full.size() < 3 || Full[1] != ':') return false;
    // Only the drive letter is folded, so "a:" and "A:" both qualify.
    const char Drive = FoldFileNameCase(Full.substr(0, 1))[0];
    return (Drive == 'a' || Drive == 'b') &&
           ::GetDriveTypeW(windows::Wide(Full.substr(0, 3)).c_str()) == DRIVE_REMOVABLE;
  }

  std::unique_ptr<TFileStream> OpenRead(const std::string& FileName) override {
    return windows::OpenFileStream(FileName, windows::TOpenMode::Read);
  }
  std::unique_ptr<TFileStream> Create(const std::string& FileName) override {
    return windows::OpenFileStream(FileName, windows::TOpenMode::Create);
  }
  std::unique_ptr<TFileStream> OpenWrite(const std::string& FileName) override {
    return windows::OpenFileStream(FileName, windows::TOpenMode::Write);
  }

  TEntryStatus EntryStatus(const std::string& FileName, bool FollowLinks) override {
    const windows::THandle Entry = windows::OpenForStatus(FileName, FollowLinks);
    // An entry that cannot be opened yields a default-constructed TEntryStatus.
    return Entry.Valid() ? StatusOf(Entry) : TEntryStatus{};
  }

  // Windows keeps owners as security identifiers, not numbers.
  std::string UserName(std::uint32_t) override { return ""; }
  std::string GroupName(std::uint32_t) override { return ""; }
  std::string ReadLink(const std::string& FileName) override { return windows::ReadLink(FileName); }

  std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) override {
    return windows::OpenTargetFolder(Base, Below);
  }

  // NamePrefix starts the new name, and OpenFileStream appends six random characters to it.
  std::unique_ptr<TFileStream> CreateUnique(const std::string& NamePrefix) override {
    return windows::OpenFileStream(NamePrefix, windows::TOpenMode::CreateUnique);
  }

  bool RenameFile(const std::string& From, const std::string& To) override {
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing file named To.
    return ::MoveFileExW(LongPath(From).c_str(), LongPath(To).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }

  TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) override {
    return windows::MarkArchived(FileName, Stored);
  }

  std::string FolderReadError(const std::string& Folder) override {
    WIN32_FIND_DATAW Data{};
    std::wstring Search = LongPath(Folder.empty() ? "." : Folder);
    if (Search.back() != L'\\') Search += L'\\';
    // Starts a listing of every entry in Folder only to learn whether it can be read. The search
    // is closed straight away.
    const HANDLE Handle = ::FindFirstFileW((Search + L"*").c_str(), &Data);
    // The system's error text for the failed listing is returned, and an empty string means the
    // folder could be read.
    if (Handle == INVALID_HANDLE_VALUE) return windows::ErrorText(::GetLastError());
    ::FindClose(Handle);
    return "";
  }

 private:
  // Lets the members pass a THandle directly instead of unwrapping it for windows::StatusOf.
  static TEntryStatus StatusOf(const windows::THandle& Entry) { return windows::StatusOf(Entry.Get()); }
};

}  // namespace

// The platform object is constructed on the first call and shared by every later one.
TPlatform& TPlatform::Default() {
  static TWindowsPlatform Platform;
  return Platform;
}

}  // namespace stovrane::platform
