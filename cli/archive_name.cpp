/*
 * Turns the archive argument into what the component opens and what messages show. "-" becomes the
 * stream name after a terminal check, and anything else becomes an absolute, normalized path. For
 * reading, the file must also exist and be a regular file before the component sees it.
 */
#include "cli/archive_name.h"

#include <filesystem>

#include "cli/command_errors.h"
#include "cli/commands.h"
#include "cli/terminal_question.h"

namespace stovrane::cli {

namespace {

// An absolute path, so that a file named ":STREAM" stays a file.
TArchiveName FileArchive(const std::string& Name) {
  // Example: "a/../b.bck" given in /home/x yields ForComponent "/home/x/b.bck", while Label stays
  // "a/../b.bck".
  return {std::filesystem::absolute(Name).lexically_normal().string(), Name, false};
}

TArchiveName StreamArchiveNamed(TStandardStream Stream, const std::string& Label, const std::string& Refusal) {
  if (IsTerminal(Stream)) throw EUsageError(Refusal);
  return {StreamArchiveName, Label, true};
}

}  // namespace

TArchiveName ArchiveForWriting(const std::string& Name) {
  if (Name == StandardStreamName)
    return StreamArchiveNamed(TStandardStream::Output, "standard output",
                              "refusing to write archive data to a terminal; redirect standard output");
  if (Name.empty()) throw EUsageError("the archive name is empty");
  return FileArchive(Name);
}

TArchiveName ArchiveForReading(const std::string& Name) {
  if (Name == StandardStreamName)
    return StreamArchiveNamed(TStandardStream::Input, "standard input",
                              "refusing to read archive data from a terminal; redirect standard input");
  std::error_code Failure;
  const auto Status = std::filesystem::status(Name, Failure);
  // A missing file is not reported here; it falls through to the exists test and gets the plainer
  // "no such file". Other failures, such as denied access, carry the system's message.
  if (Failure && Failure != std::errc::no_such_file_or_directory)
    throw ECommandFailed("cannot open archive " + Name + ": " + Failure.message());
  if (!std::filesystem::exists(Status)) throw ECommandFailed("cannot open archive " + Name + ": no such file");
  if (!std::filesystem::is_regular_file(Status)) throw ECommandFailed("cannot open archive " + Name + ": not a file");
  return FileArchive(Name);
}

}  // namespace stovrane::cli
