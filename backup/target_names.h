// Where Restore writes a stored file: the target name built from the stored
// name and the restore folder, and the folder that must exist for it.
// Stored names come from POSIX (/home/u/a.txt) or from Windows
// (c:\data\a.txt, where "\" and "/" both separate folders).
#pragma once

#include <string>

namespace stovrane::targets {

struct TTargetName {
  std::string Name;
  // False when the stored name must not be written on this system: it has a
  // ".." folder, a zero byte or a name this system forbids (on Windows: CON,
  // aux.txt, a trailing dot, a ":" stream...), or it was made on the other
  // kind of system and no restore folder is given (its original place has
  // no meaning here).
  bool Safe = true;
};

// Folder with a trailing separator; empty stays empty.
std::string WithTrailingDelimiter(const std::string& Folder);

// The target of StoredName. An empty Folder gives the stored name itself;
// otherwise Folder (ending in a separator) followed by the stored name's
// file-name part, or with FullPath by the stored name without its root
// (the leading "/", or a Windows drive "x:" and leading backslashes).
TTargetName TargetName(const std::string& StoredName, const std::string& Folder, bool FullPath);

// The part of Target below Folder (ending in a separator), when Target lies
// there with no ".." folder on the way; empty otherwise.
std::string PartBelow(const std::string& Target, const std::string& Folder);

// The folder that holds Target: the text before its last separator, or the
// root ("/", on Windows "x:\") for a file in the root; empty for a bare name.
std::string FolderOf(const std::string& Target);

}  // namespace stovrane::targets
