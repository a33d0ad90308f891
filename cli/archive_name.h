// The archive name given on the command line, as the component gets it and
// as messages show it.
#pragma once

#include <string>

namespace stovrane::cli {

struct TArchiveName {
  std::string ForComponent;  // absolute path, or ":STREAM" for "-"
  std::string Label;         // as the user wrote it, or the standard stream
  bool IsStream = false;
};

// Output: "-" is standard output (refused when it is a terminal).
TArchiveName ArchiveForWriting(const std::string& Name);
// Input: "-" is standard input (refused when it is a terminal); a file must
// exist, otherwise ECommandFailed names it.
TArchiveName ArchiveForReading(const std::string& Name);

}  // namespace stovrane::cli
