/*
 * Answers the component's disk requests for a spanned archive. A request for the same disk twice
 * in a row is taken to mean its volume was not found. Under --yes such a repeat ends the request
 * with a failure. Otherwise each request is asked on the terminal, and the reason for any refusal
 * is kept for the caller.
 */
#include "cli/disk_prompt.h"

#include "cli/terminal_question.h"

namespace stovrane::cli {

void TDiskPrompt::operator()(TStovrane&, std::uint16_t DiskID, bool& Continue) {
  const std::string Disk = std::to_string(DiskID);
  // The component asks again for the same disk only when its volume is missing.
  const bool Repeated = DiskID == FLastDisk;
  FLastDisk = DiskID;
  // Under --yes the volume is already meant to be in place, so a repeat records the failure and
  // declines instead of answering OK again.
  if (Repeated && FAnswerYes) {
    FFailure = "volume " + Disk + " of the archive was not found";
    Continue = false;
    return;
  }
  const std::string Hint = Repeated ? "Volume " + Disk + " was not found. " : "";
  Continue = Confirm(Hint + "Please insert disk " + Disk + " and press Enter, or q to cancel");
}

bool TDiskPrompt::Confirm(const std::string& Question) {
  if (FAnswerYes) return true;
  const TAnswer Answer = AskOnTerminal(Question);
  // Both outcomes return false: a missing terminal fills Failure, while any other non-OK answer
  // marks the request declined by the user.
  if (Answer == TAnswer::NoTerminal)
    FFailure = "cannot ask \"" + Question + "\": no terminal (use --yes when the volumes are in place)";
  else if (Answer != TAnswer::Ok)
    FDeclined = true;
  return Answer == TAnswer::Ok;
}

}  // namespace stovrane::cli
