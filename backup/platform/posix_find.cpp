// Directory search: the entries of one folder whose names match a mask and
// whose special attributes are all named in the attribute request.
#include <dirent.h>
#include <sys/stat.h>

#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::posix {

namespace {

constexpr int SpecialAttributes = faHidden | faSysFile | faVolumeID | faDirectory;

bool HasWildcards(const std::string& Mask) { return Mask.find_first_of("*?") != std::string::npos; }

// A link whose target is missing, when the request names links: only the
// link bit and the hidden bit; -1 otherwise.
int DanglingLinkAttributes(const std::string& Path, const std::string& Name, int AttrRequest) {
  struct stat Status {};
  if ((AttrRequest & faSymLink) == 0 || ::lstat(Path.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) return -1;
  return faSymLink | (Name.size() > 1 && Name[0] == '.' && Name != ".." ? faHidden : 0);
}

// Appends the entry Name of folder Folder when the request admits it.
void AddIfRequested(std::vector<TSearchRec>& Found, const std::string& Folder, const std::string& Name,
                    int AttrRequest) {
  int Attr = AttributesOf(Folder + Name, Name);
  if (Attr < 0) Attr = DanglingLinkAttributes(Folder + Name, Name, AttrRequest);
  if (Attr < 0 || (Attr & SpecialAttributes & ~AttrRequest) != 0) return;
  Found.push_back({Name, Attr});
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) {
  const std::string Folder = ExtractFilePath(Mask);
  const std::string NameMask = ExtractFileName(Mask);
  std::vector<TSearchRec> Found;
  if (NameMask.empty()) return Found;
  if (!HasWildcards(NameMask)) {
    AddIfRequested(Found, Folder, NameMask, AttrRequest);
    return Found;
  }
  DIR* Directory = opendir(Folder.empty() ? "." : Folder.c_str());
  if (Directory == nullptr) return Found;
  while (const dirent* Entry = readdir(Directory)) {
    const std::string Name = Entry->d_name;
    if (MatchesMask(Name, NameMask)) AddIfRequested(Found, Folder, Name, AttrRequest);
  }
  closedir(Directory);
  return Found;
}

}  // namespace stovrane::platform::posix
