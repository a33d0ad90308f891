/*
 * Wires the component to the terminal for one command run and turns how the run ends into an exit
 * status. The constructor picks the codec, the thread count and stream input and output, and
 * routes the component's errors, disk requests and progress to ReportError, the disk prompt and
 * the progress display. Errors and disk requests clear the bar before they print. Run calls the
 * operation, catches exceptions, clears the bar and asks Outcome for the status. ProcessMessages
 * and OnProgress check the interrupt flag so that the operation stops after Ctrl-C.
 */
#include "cli/session.h"

#include <cstdlib>
#include <iostream>

#include "cli/interrupt.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {

namespace {

// Error codes that concern the archive itself rather than a stored file.
bool ConcernsArchive(int Code) {
  return Code == ecCannotReadArchive || Code == ecCannotWriteArchive || Code == ecInvalidArchiveType;
}

std::string TemporaryFolder() {
  const char* Folder = std::getenv("TMPDIR");
  // Used only to name the folder in messages; an unset or empty TMPDIR gives /tmp.
  return Folder != nullptr && *Folder != '\0' ? Folder : "/tmp";
}

}  // namespace

void PrintError(const std::string& Message) { std::cerr << "stovrane: " << Message << std::endl; }

TSession::TSession(const TCommonOptions& Options, std::ostream& Report, const TArchiveName& Archive)
    : FOptions(Options),
      FReport(Report),
      FArchive(TerminalText(Archive.Label)),
      FDiskPrompt(Options.Yes),
      FDisplay(!Options.Quiet && StandardErrorIsTerminal(), Report) {
  // The session acts as the component's host services; the destructor unsets this so the component
  // keeps no pointer to the session.
  FStovrane.SetHostServices(this);
  // Every archive holds standard zlib streams; libdeflate expands them
  // fastest, where this build has it.
  FStovrane.Codec = CodecAvailable(cdLibdeflate) ? cdLibdeflate : cdZlib;
  FStovrane.Threads = Options.Threads;
  if (Archive.IsStream) {
    FStovrane.InStream = &std::cin;
    FStovrane.OutStream = &std::cout;
  }
  FStovrane.OnError = [this](TStovrane&, int Code, const std::string& Text) { ReportError(Code, Text); };
  FStovrane.OnNeedDisk = [this](TStovrane& Sender, std::uint16_t Disk, bool& Continue) {
    // The bar is cleared first so the disk request is not written over it.
    FDisplay.Clear();
    FDiskPrompt(Sender, Disk, Continue);
  };
  FStovrane.OnProgress = [this](TStovrane&, const std::string& File, TPercentage Percent, bool& Continue) {
    OnProgress(File, Percent, Continue);
  };
}

TSession::~TSession() { FStovrane.SetHostServices(nullptr); }

void TSession::ListFile(const std::string& Line) {
  if (FOptions.Verbose) Print(Line);
}

void TSession::Print(const std::string& Line) { FDisplay.PrintLine(TerminalText(Line)); }

void TSession::Warn(const std::string& Message) {
  Note(Message, "warning: ");
  ++FWarnings;
}

void TSession::Note(const std::string& Message, const std::string& Kind) {
  FDisplay.Clear();
  PrintError(Kind + TerminalText(Message));
}

TExitStatus TSession::Run(const std::string& What, const std::string& CancelNote,
                          const std::function<bool()>& Operation) {
  bool Succeeded = false;
  try {
    Succeeded = Operation();
  } catch (const std::exception& Failure) {
    FDisplay.Clear();
    const std::string& File = FStovrane.CurrentFile();
    // An exception skips Outcome: the status is esFailed whatever the warnings or the interrupt
    // state, and the file in hand is named when there is one.
    PrintError(What + " of " + FArchive + " failed: " + Failure.what() + (File.empty() ? "" : " (at " + File + ")"));
    return esFailed;
  }
  FDisplay.Clear();
  return Outcome(Succeeded, What, CancelNote);
}

TExitStatus TSession::Outcome(bool Succeeded, const std::string& What, const std::string& CancelNote) {
  if (Succeeded) return FWarnings == 0 ? esSuccess : esWarnings;
  // This check comes before the interrupt check, so a run that both reported an error and was
  // interrupted ends as esFailed, not esCancelled.
  if (FStovrane.ErrorCode() != ecNone) return esFailed;  // reported through OnError
  if (!FDiskPrompt.Failure().empty()) {
    PrintError(What + " of " + FArchive + " stopped: " + FDiskPrompt.Failure());
    return esFailed;
  }
  if (InterruptRequested() || FDiskPrompt.Declined()) {
    PrintError(What + " cancelled" + (CancelNote.empty() ? "" : "; " + CancelNote));
    return esCancelled;
  }
  PrintError(What + " of " + FArchive + " failed");
  return esFailed;
}

void TSession::ReportError(int Code, const std::string& Text) {
  FDisplay.Clear();
  // The full message says why; one that begins otherwise than the code's
  // text (a file that could not be restored) stands alone.
  const std::string& Message = FStovrane.ErrorMessage();
  std::string Why;
  // The full message is used only when it belongs to this code; when it is not "Text: reason", it
  // is printed on its own.
  if (Code == FStovrane.ErrorCode() && Message != Text) {
    if (!Message.starts_with(Text + ": ")) {
      PrintError(TerminalText(Message));
      return;
    }
    // Text.size() + 2 skips the ": " after the code's text; e.g. Message "X: Y" with Text "X"
    // gives Why ": Y".
    Why = ": " + TerminalText(Message.substr(Text.size() + 2));
  }
  const std::string File = TerminalText(FStovrane.CurrentFile());
  // Archive errors name the archive and the file in hand; other errors name the file, or the
  // archive when no file is current.
  if (ConcernsArchive(Code))
    PrintError(Text + ": " + FArchive + (File.empty() ? "" : " (at " + File + ")") + Why);
  else if (Code == ecCannotCreateTempFile)
    PrintError(Text + ": in " + TemporaryFolder() + Why);
  else
    PrintError(Text + ": " + (File.empty() ? FArchive : File) + Why);
}

void TSession::OnProgress(const std::string& File, TPercentage Percent, bool& Continue) {
  // Continue is only ever cleared here, so the component stops at its next progress event after
  // Ctrl-C.
  if (InterruptRequested()) Continue = false;
  if (!File.empty() && File != FLastFile) {
    FLastFile = File;
    // OnNewFile fires only when the name changes, so repeated progress events for one file call it
    // once.
    if (OnNewFile) OnNewFile(File);
  }
  FDisplay.Update(File, Percent, FStovrane.BytesDone(), FStovrane.TotalSize());
}

// Uses the component's current error code, so the message is prefixed the same way as those from
// OnError.
void TSession::ShowError(const std::string& Text) { ReportError(FStovrane.ErrorCode(), Text); }

bool TSession::AskForDisk(const std::string& Text) {
  FDisplay.Clear();
  return FDiskPrompt.Confirm(Text);
}

void TSession::ProcessMessages() {
  // Aborts the component once an interrupt has been seen, even when no progress event comes.
  if (InterruptRequested()) FStovrane.Abort();
}

}  // namespace stovrane::cli
