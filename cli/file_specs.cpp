/*
 * Turns backup file specifications into the component's selection form, and reads them from a list
 * file or standard input. PrepareSpec expands a folder path into its files and adds the " /s"
 * recursion marker as needed. ReadSpecList keeps each non-blank line as it stands.
 */
#include "cli/file_specs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/command_errors.h"
#include "stovrane/backup.h"

namespace stovrane::cli {

namespace {

constexpr const char* Blanks = " \t";

std::string TrimBlanks(const std::string& Text) {
  const auto First = Text.find_first_not_of(Blanks);
  // A text of blanks only, or an empty one, trims to "".
  if (First == std::string::npos) return "";
  return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

bool IsFolder(const std::string& Path) {
  std::error_code Ignored;
  // A path with "*" or "?" is never taken as a folder, even when a folder of that exact name
  // exists.
  return !Path.empty() && Path.find_first_of("*?") == std::string::npos && std::filesystem::is_directory(Path, Ignored);
}

}  // namespace

std::string PrepareSpec(const std::string& Spec, bool Recursive) {
  const std::size_t Marker = FindRecursionMarker(Spec);
  const bool HasMarker = Marker != std::string::npos;
  // For "docs /s" the path tested is "docs"; a spec without the marker is tested whole.
  std::string Path = HasMarker ? TrimBlanks(Spec.substr(0, Marker)) : Spec;
  if (IsFolder(Path)) {
    Path += Path.back() == '/' ? "*" : "/*";
    return Recursive || HasMarker ? Path + " /s" : Path;
  }
  // A non-folder spec is unchanged except for the marker, so "*.txt" with Recursive becomes "*.txt
  // /s".
  return Recursive && !HasMarker ? Spec + " /s" : Spec;
}

std::vector<std::string> ReadSpecList(const std::string& ListFile) {
  std::ifstream File;
  std::istream* In = &std::cin;
  if (ListFile != "-") {
    File.open(ListFile, std::ios::binary);
    if (!File) throw ECommandFailed("cannot read the list file " + ListFile + ": " + std::strerror(errno));
    In = &File;
  }
  std::vector<std::string> Specs;
  std::string Line;
  while (std::getline(*In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Lines are kept untrimmed, so leading or trailing blanks stay part of the spec; only lines of
    // blanks alone are dropped.
    if (!TrimBlanks(Line).empty()) Specs.push_back(Line);
  }
  // End of input sets eof and fail, which is the normal way out of the loop; only bad() counts as
  // a read error.
  if (In->bad()) throw ECommandFailed("cannot read the list file " + ListFile);
  return Specs;
}

}  // namespace stovrane::cli
