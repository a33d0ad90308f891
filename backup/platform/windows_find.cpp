// Directory search with FindFirstFileW/FindNextFileW: the system matches the
// mask (without regard to case), and an entry is returned when each of its
// special attributes is named in the request.
#include "backup/platform/windows_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::windows {

namespace {

constexpr int SpecialAttributes = faHidden | faSysFile | faVolumeID | faDirectory;

// The search takes a full name with the long-name prefix, whose last
// component may hold the wildcards.
std::wstring SearchName(const std::string& Mask) {
  const std::string Folder = ExtractFilePath(Mask);
  std::wstring Name = LongPath(Folder.empty() ? "." : Folder);
  if (Name.back() != L'\\') Name += L'\\';
  return Name + Wide(ExtractFileName(Mask));
}

int AttributesOf(const WIN32_FIND_DATAW& Data) {
  int Attr = static_cast<int>(Data.dwFileAttributes & (faReadOnly | faHidden | faSysFile | faDirectory | faArchive));
  if ((Attr & faDirectory) != 0 && IsLink(Data.dwFileAttributes, Data.dwReserved0)) Attr |= faSysFile;
  return Attr;
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) {
  std::vector<TSearchRec> Found;
  if (ExtractFileName(Mask).empty()) return Found;
  WIN32_FIND_DATAW Data{};
  const HANDLE Search =
      ::FindFirstFileExW(SearchName(Mask).c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
  if (Search == INVALID_HANDLE_VALUE) return Found;
  do {
    const int Attr = AttributesOf(Data);
    if ((Attr & SpecialAttributes & ~AttrRequest) == 0) Found.push_back({Narrow(Data.cFileName), Attr});
  } while (::FindNextFileW(Search, &Data));
  ::FindClose(Search);
  return Found;
}

}  // namespace stovrane::platform::windows
