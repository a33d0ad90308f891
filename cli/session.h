// One run of a command: the component wired to the terminal (error
// messages, disk requests, Ctrl-C, progress bar), and the exit status that
// follows from how its operation ended.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "cli/archive_name.h"
#include "cli/disk_prompt.h"
#include "cli/exit_status.h"
#include "cli/progress_display.h"
#include "stovrane/backup.h"

namespace stovrane::cli {

// Options every command takes.
struct TCommonOptions {
  bool Quiet = false;    // no progress bar, no summary
  bool Verbose = false;  // list each file
  bool Yes = false;      // answer every disk request with OK
  bool Json = false;     // results as one JSON object on standard output
  int Threads = 0;       // threads that compress or expand; 0: one per core
};

class TSession final : private THostServices {
 public:
  // Report receives summaries and listed files. A stream archive is read
  // from standard input or written to standard output.
  TSession(const TCommonOptions& Options, std::ostream& Report, const TArchiveName& Archive);
  ~TSession() override;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  TStovrane& Stovrane() { return FStovrane; }
  const TCommonOptions& Options() const { return FOptions; }
  std::ostream& Report() { return FReport; }
  // The archive as messages name it.
  const std::string& Archive() const { return FArchive; }
  const TDiskPrompt& DiskPrompt() const { return FDiskPrompt; }
  // Prints Line to the report stream with -v, above the progress bar.
  void ListFile(const std::string& Line);
  // Prints Line to the report stream, above the progress bar.
  void Print(const std::string& Line);
  // Prints "stovrane: warning: Message" and counts it: a run that succeeds
  // with warnings ends with esWarnings.
  void Warn(const std::string& Message);
  int Warnings() const { return FWarnings; }
  // Prints "stovrane: note: Message" (or another Kind) above the progress
  // bar; the status stays as it is.
  void Note(const std::string& Message, const std::string& Kind = "note: ");
  // Called with each new file name the progress events carry.
  std::function<void(const std::string& File)> OnNewFile;

  // Runs Operation (the component call; true on success) and turns its end
  // into an exit status: errors are already printed by then, an exception
  // is printed here with What, and a cancel says CancelNote.
  TExitStatus Run(const std::string& What, const std::string& CancelNote, const std::function<bool()>& Operation);

 private:
  void ShowError(const std::string& Text) override;
  bool AskForDisk(const std::string& Text) override;
  void ProcessMessages() override;

  void ReportError(int Code, const std::string& Text);
  void OnProgress(const std::string& File, TPercentage Percent, bool& Continue);
  TExitStatus Outcome(bool Succeeded, const std::string& What, const std::string& CancelNote);

  TCommonOptions FOptions;
  std::ostream& FReport;
  std::string FArchive;
  TStovrane FStovrane;
  TDiskPrompt FDiskPrompt;
  TProgressDisplay FDisplay;
  std::string FLastFile;
  int FWarnings = 0;
};

// Prints "stovrane: Message" on standard error.
void PrintError(const std::string& Message);

}  // namespace stovrane::cli
