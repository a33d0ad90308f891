#include "backup/target_names.h"

#include <string_view>
#include <vector>

#include "stovrane/paths.h"

namespace stovrane::targets {

namespace {

// Names written on POSIX are absolute; anything else was made on Windows.
bool IsWindowsMade(const std::string& StoredName) { return StoredName.empty() || StoredName.front() != '/'; }

// A stored name's original place means something only on the kind of
// system that wrote it.
bool IsMadeElsewhere(const std::string& StoredName) {
  return IsWindowsMade(StoredName) != (platform::PathDelim == '\\');
}

// The root of a target name: "/" here, "x:\" on Windows.
bool EndsRoot(const std::string& Target, std::size_t Delim) {
  return Delim == 0 || (platform::PathDelim == '\\' && Delim == 2 && Target[1] == ':');
}

bool IsDriveLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// The folders and file name of a stored name, without its root, empty and
// "." parts. ".." parts are kept so that the caller can refuse them.
std::vector<std::string> Components(const std::string& StoredName) {
  const bool Windows = IsWindowsMade(StoredName);
  const std::string_view Separators = Windows ? std::string_view("\\/") : std::string_view("/");
  std::string_view Rest(StoredName);
  if (Windows && Rest.size() >= 2 && IsDriveLetter(Rest[0]) && Rest[1] == ':') Rest.remove_prefix(2);

  std::vector<std::string> Parts;
  while (!Rest.empty()) {
    const std::size_t End = Rest.find_first_of(Separators);
    const std::string_view Part = Rest.substr(0, End);
    if (!Part.empty() && Part != ".") Parts.emplace_back(Part);
    if (End == std::string_view::npos) break;
    Rest.remove_prefix(End + 1);
  }
  return Parts;
}

std::string Join(const std::vector<std::string>& Parts) {
  std::string Joined;
  for (const std::string& Part : Parts) {
    if (!Joined.empty()) Joined += platform::PathDelim;
    Joined += Part;
  }
  return Joined;
}

}  // namespace

std::string WithTrailingDelimiter(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == platform::PathDelim) return Folder;
  return Folder + platform::PathDelim;
}

TTargetName TargetName(const std::string& StoredName, const std::string& Folder, bool FullPath) {
  const std::vector<std::string> Parts = Components(StoredName);
  TTargetName Target;
  bool AllAllowed = true;  // a ".." folder is refused here too
  for (const std::string& Part : Parts) AllAllowed = AllAllowed && platform::IsValidEntryName(Part);
  Target.Safe =
      AllAllowed && StoredName.find('\0') == std::string::npos && !(Folder.empty() && IsMadeElsewhere(StoredName));

  if (Folder.empty())
    Target.Name = StoredName;
  else if (FullPath)
    Target.Name = Folder + Join(Parts);
  else
    Target.Name = Folder + (Parts.empty() ? std::string() : Parts.back());
  return Target;
}

std::string PartBelow(const std::string& Target, const std::string& Folder) {
  if (Folder.empty() || Target.compare(0, Folder.size(), Folder) != 0) return "";
  std::string Below = Target.substr(Folder.size());
  for (const std::string& Part : Components(platform::PathDelim + Below))
    if (Part == "..") return "";
  return Below;
}

std::string FolderOf(const std::string& Target) {
  // On Windows "/" separates folders as well as "\".
  const std::size_t Last = Target.find_last_of(platform::PathDelim == '\\' ? "\\/" : "/");
  if (Last == std::string::npos) return "";
  if (EndsRoot(Target, Last)) return Target.substr(0, Last + 1);
  return Target.substr(0, Last);
}

}  // namespace stovrane::targets
