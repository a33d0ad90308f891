// Folders that restored files are written into, on Windows: each folder
// below the chosen one is made and opened in turn, a junction or symbolic
// link among them is refused, and every folder on the way stays open
// without delete sharing, so that none can be renamed or replaced while
// files are written through it.
#include <memory>
#include <utility>
#include <vector>

#include "backup/platform/random_names.h"
#include "backup/platform/windows_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::windows {

namespace {

constexpr int TempNameAttempts = 100;
constexpr std::uint32_t OwnerWrite = 0200;
// A restored file is renamed into place while its stream is still open,
// and reopened to go on with it on the next volume while the host may
// still hold the stream of its earlier piece.
constexpr DWORD RenameWhileOpen = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Joined(const std::string& Folder, const std::string& Name) {
  return Folder.empty() || Folder.back() == PathDelim ? Folder + Name : Folder + PathDelim + Name;
}

// Opens the folder Path (made when missing) so that it stays where it is;
// a link there is followed only when FollowLinks.
THandle PinFolder(const std::string& Path, bool FollowLinks) {
  const std::wstring Name = LongPath(Path);
  const DWORD MakeError = ::CreateDirectoryW(Name.c_str(), nullptr) ? ERROR_SUCCESS : ::GetLastError();
  THandle Folder(::CreateFileW(Name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (FollowLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!Folder.Valid()) {
    const DWORD Error = ::GetLastError();
    FailOpen("Cannot make folder", Path,
             Error == ERROR_FILE_NOT_FOUND && MakeError != ERROR_ALREADY_EXISTS ? MakeError : Error);
  }
  const TEntryStatus Status = StatusOf(Folder.Get());
  if (Status.Kind == TEntryStatus::Link)
    throw ELinkInPathError("Cannot use folder \"" + Path + "\": it is a link, which is not followed here");
  if (Status.Kind != TEntryStatus::Folder) FailOpen("Cannot make folder", Path, ERROR_DIRECTORY);
  return Folder;
}

// Pins shared between a folder and those opened below it.
using TPins = std::vector<std::shared_ptr<const THandle>>;

// Pins each folder of Below in turn, from the pinned folder Path; a folder
// that leaves it (.., or a drive or stream name) is refused.
std::pair<std::string, TPins> PinBelow(std::string Path, TPins Pinned, const std::string& Below) {
  std::size_t Start = 0;
  while (Start <= Below.size()) {
    std::size_t End = Below.find_first_of(FolderPartEnds, Start);
    if (End == std::string::npos) End = Below.size();
    const std::string Name = Below.substr(Start, End - Start);
    Start = End + 1;
    if (Name.empty() || Name == ".") continue;
    Path = Joined(Path, Name);
    if (Name == ".." || (End < Below.size() && Below[End] == ':'))
      throw ELinkInPathError("Cannot use folder \"" + Path + "\": it leaves the restore folder");
    Pinned.push_back(std::make_shared<const THandle>(PinFolder(Path, false)));
  }
  return {std::move(Path), std::move(Pinned)};
}

class TWindowsTargetFolder final : public TTargetFolder {
 public:
  TWindowsTargetFolder(std::string Path, TPins Pinned) : FPath(std::move(Path)), FPinned(std::move(Pinned)) {}

  const std::string& Path() const override { return FPath; }

  std::unique_ptr<TTargetFolder> OpenBelow(const std::string& Below) const override {
    auto [Path, Pinned] = PinBelow(FPath, FPinned, Below);
    return std::make_unique<TWindowsTargetFolder>(std::move(Path), std::move(Pinned));
  }

  TEntryStatus Status(const std::string& Name) override {
    const THandle Entry = OpenForStatus(Joined(FPath, Name), false);
    return Entry.Valid() ? StatusOf(Entry.Get()) : TEntryStatus{};
  }

  std::unique_ptr<TFileStream> CreateTemporary(const std::string& Name) override {
    for (int Attempt = 0; Attempt < TempNameAttempts; ++Attempt) {
      const std::string Temporary = Joined(FPath, TemporaryNameFor(Name));
      const HANDLE File = ::CreateFileW(LongPath(Temporary).c_str(), GENERIC_READ | GENERIC_WRITE, RenameWhileOpen,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (File != INVALID_HANDLE_VALUE) return FileStreamOf(Temporary, File, true);
      if (::GetLastError() != ERROR_FILE_EXISTS) FailOpen("Cannot create a file in folder", FPath, ::GetLastError());
    }
    FailOpen("Cannot create a file in folder", FPath, ERROR_FILE_EXISTS);
  }

  std::unique_ptr<TFileStream> OpenWrite(const std::string& Name) override {
    const std::string Shown = Joined(FPath, Name);
    THandle File(::CreateFileW(LongPath(Shown).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, RenameWhileOpen, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!File.Valid()) FailOpen("Cannot open file", Shown, ::GetLastError());
    if (StatusOf(File.Get()).Kind != TEntryStatus::File || ::GetFileType(File.Get()) != FILE_TYPE_DISK)
      throw EFOpenError("Cannot open file \"" + Shown + "\": not a regular file");
    return FileStreamOf(Shown, File.Release(), true);
  }

  // The new file takes the attributes of the file it replaces, or those of
  // a new file; a link of that name is replaced, never followed.
  void Rename(const std::string& From, const std::string& To) override {
    const std::wstring Source = LongPath(Joined(FPath, From));
    const std::wstring Target = LongPath(Joined(FPath, To));
    const TEntryStatus Replaced = Status(To);
    const DWORD Attributes =
        Replaced.Kind == TEntryStatus::File ? ::GetFileAttributesW(Target.c_str()) : FILE_ATTRIBUTE_ARCHIVE;
    constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // A read-only file is replaced once it is writable; the new file is
    // made read-only after the rename.
    if (Replaced.Kind == TEntryStatus::File && (Attributes & FILE_ATTRIBUTE_READONLY) != 0)
      ::SetFileAttributesW(Target.c_str(), Attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!::SetFileAttributesW(Source.c_str(), FILE_ATTRIBUTE_ARCHIVE | (Attributes & Kept & ~FILE_ATTRIBUTE_READONLY)))
      FailOpen("Cannot give the attributes of the file it replaces to", Joined(FPath, From), ::GetLastError());
    if (!::MoveFileExW(Source.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING))
      FailOpen("Cannot give its name to file", Joined(FPath, To), ::GetLastError());
    if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0 && Replaced.Kind == TEntryStatus::File)
      ::SetFileAttributesW(Target.c_str(), FILE_ATTRIBUTE_ARCHIVE | (Attributes & Kept));
  }

  bool Remove(const std::string& Name) override { return ::DeleteFileW(LongPath(Joined(FPath, Name)).c_str()) != 0; }

  // Without the privilege (or developer mode) Windows refuses to make a
  // symbolic link: the link is then not restored, and its name untouched.
  void CreateSymlink(const std::string& Name, const std::string& Target) override {
    const std::wstring To = Wide(Target);
    const std::string Resolved =
        Target.find(':') != std::string::npos || Target.starts_with("\\") ? Target : Joined(FPath, Target);
    const DWORD TargetAttributes = ::GetFileAttributesW(LongPath(Resolved).c_str());
    const DWORD Flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
        (TargetAttributes != INVALID_FILE_ATTRIBUTES && (TargetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? SYMBOLIC_LINK_FLAG_DIRECTORY
             : 0);
    ReplaceWith(Name, "Cannot create link", TEntryStatus::Link, [&](const std::wstring& Temporary) {
      return ::CreateSymbolicLinkW(Temporary.c_str(), To.c_str(), Flags) != 0;
    });
  }

  void LinkFrom(TTargetFolder& Source, const std::string& SourceName, const std::string& Name) override {
    if (dynamic_cast<TWindowsTargetFolder*>(&Source) == nullptr)
      throw EFOpenError("Cannot link \"" + Joined(FPath, Name) + "\": foreign folder");
    const std::wstring From = LongPath(Joined(Source.Path(), SourceName));
    ReplaceWith(Name, "Cannot link to \"" + Joined(Source.Path(), SourceName) + "\" as", TEntryStatus::File,
                [&](const std::wstring& Temporary) {
                  return ::CreateHardLinkW(Temporary.c_str(), From.c_str(), nullptr) != 0;
                });
  }

  // Windows keeps owners as security identifiers, which the numbers of
  // another system do not name: owners are left as they are. Of the mode,
  // a file keeps whether its owner may write it, as its read-only attribute.
  bool SetMetadata(const std::string& Name, const TEntryMetadata& Metadata) override {
    const std::string Shown = Name == "." ? FPath : Joined(FPath, Name);
    const THandle Entry(::CreateFileW(LongPath(Shown).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!Entry.Valid()) FailOpen("Cannot set the time of", Shown, ::GetLastError());
    if (!SetTimeAndReadOnly(Entry.Get(), Metadata.ModifiedNs, Metadata.SetMode, (Metadata.Mode & OwnerWrite) == 0))
      FailOpen("Cannot set the time of", Shown, ::GetLastError());
    return true;
  }

 private:
  // Makes a new entry with Make under a fresh temporary name, checks that it
  // is there as Made (Wine reports links made that it never makes), then
  // gives it the name Name in one step; What begins the message on failure.
  template <typename TMake>
  void ReplaceWith(const std::string& Name, const std::string& What, TEntryStatus::TKind Made, TMake Make) {
    const std::string Shown = Joined(FPath, Name);
    for (int Attempt = 0; Attempt < TempNameAttempts; ++Attempt) {
      const std::string Temporary = TemporaryNameFor(Name);
      const std::wstring TemporaryPath = LongPath(Joined(FPath, Temporary));
      if (!Make(TemporaryPath)) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS) continue;
        FailOpen(What, Shown, Error);
      }
      if (Status(Temporary).Kind != Made) {
        RemoveEntry(TemporaryPath);
        throw EFOpenError(What + " \"" + Shown + "\": the system did not make it");
      }
      if (!::MoveFileExW(TemporaryPath.c_str(), LongPath(Shown).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD Error = ::GetLastError();
        RemoveEntry(TemporaryPath);
        FailOpen(What, Shown, Error);
      }
      return;
    }
    FailOpen(What, Shown, ERROR_FILE_EXISTS);
  }

  // A folder link is removed as a folder, any other entry as a file.
  static void RemoveEntry(const std::wstring& Path) {
    if (!::DeleteFileW(Path.c_str())) ::RemoveDirectoryW(Path.c_str());
  }

  std::string FPath;
  TPins FPinned;
};

}  // namespace

std::unique_ptr<TTargetFolder> OpenTargetFolder(const std::string& Base, const std::string& Below) {
  if (Base.empty()) throw EStovraneError("Cannot create a folder with an empty name");
  std::string Path = FullName(Base);
  while (Path.size() > 3 && Path.back() == PathDelim) Path.pop_back();
  // Base is the user's own: its missing parents are made, its links followed.
  for (std::size_t Delim = Path.find(PathDelim, 3); Delim != std::string::npos; Delim = Path.find(PathDelim, Delim + 1))
    ::CreateDirectoryW(LongPath(Path.substr(0, Delim)).c_str(), nullptr);
  const TWindowsTargetFolder Folder(Path, {std::make_shared<const THandle>(PinFolder(Path, true))});
  return Folder.OpenBelow(Below);
}

}  // namespace stovrane::platform::windows
