// Glob patterns on paths, as --exclude and the file patterns of restore,
// list and compare take them: "*", "?" and "[...]" within one folder name,
// "**" across folders, a trailing "/" for folders only. A pattern that
// starts with "/" is matched from the root; any other matches the path's
// last names ("*.o", "build/", "src/**/*.tmp" match at any depth).
// On Windows "\" separates folders as "/" does, and a drive ("c:") is a
// root: "c:\x" matches "x" of drive c alone, "\x" that of any drive.
// It works on path text alone, so any reader of stored names can use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stovrane/paths.h"

namespace stovrane::cli {

// The characters that separate folders in paths and patterns.
constexpr std::string_view FolderSeparators = platform::PathDelim == '/' ? "/" : "/\\";
inline bool IsFolderSeparator(char C) { return FolderSeparators.find(C) != std::string_view::npos; }

class TPathPattern {
 public:
  explicit TPathPattern(const std::string& Pattern);
  // Path: an absolute or relative path; IsFolder: whether it names a folder.
  bool Matches(const std::string& Path, bool IsFolder) const;

 private:
  std::vector<std::string> FParts;  // "**" stands for any number of folders
  std::string FDrive;               // on Windows, "c:" when the pattern names one
  bool FFoldersOnly = false;
};

class TPathPatterns {
 public:
  void Add(const std::string& Pattern) { FPatterns.emplace_back(Pattern); }
  bool Empty() const { return FPatterns.empty(); }
  // Whether one of the patterns matches Path.
  bool Matches(const std::string& Path, bool IsFolder) const;
  // Whether one of the patterns matches the file Path or a folder it lies in.
  bool MatchesFileOrFolder(const std::string& Path) const;

 private:
  std::vector<TPathPattern> FPatterns;
};

}  // namespace stovrane::cli
