// Directory search with FindFirstFileW/FindNextFileW: the system matches the
// mask (without regard to case), and an entry is returned when each of its
// special attributes is named in the request. Links carry the link bit.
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

// The attributes of the entry Data of Folder; a link whose target is
// missing has the link bit and its hidden bit alone, and is returned only
// when the request names links (-1 otherwise).
int AttributesOf(const std::string& Folder, const WIN32_FIND_DATAW& Data, int AttrRequest) {
  int Attr = static_cast<int>(Data.dwFileAttributes & (faReadOnly | faHidden | faSysFile | faDirectory | faArchive));
  if (!IsLink(Data.dwFileAttributes, Data.dwReserved0)) return Attr;
  if (!OpenForStatus(Folder + Narrow(Data.cFileName), true).Valid())
    return (AttrRequest & faSymLink) != 0 ? faSymLink | (Attr & faHidden) : -1;
  // Recursion never follows a folder link.
  return Attr | faSymLink | ((Attr & faDirectory) != 0 ? faSysFile : 0);
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) {
  std::vector<TSearchRec> Found;
  if (ExtractFileName(Mask).empty()) return Found;
  const std::string Folder = ExtractFilePath(Mask);
  WIN32_FIND_DATAW Data{};
  const HANDLE Search =
      ::FindFirstFileExW(SearchName(Mask).c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
  if (Search == INVALID_HANDLE_VALUE) return Found;
  do {
    const int Attr = AttributesOf(Folder, Data, AttrRequest);
    if (Attr >= 0 && (Attr & SpecialAttributes & ~AttrRequest) == 0) Found.push_back({Narrow(Data.cFileName), Attr});
  } while (::FindNextFileW(Search, &Data));
  ::FindClose(Search);
  return Found;
}

}  // namespace stovrane::platform::windows
