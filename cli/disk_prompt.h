// The disk request of a spanned archive, answered on the terminal or, with
// --yes, answered OK at once (the volumes are already in place).
#pragma once

#include <cstdint>
#include <string>

#include "stovrane/backup.h"

namespace stovrane::cli {

class TDiskPrompt {
 public:
  explicit TDiskPrompt(bool AnswerYes) : FAnswerYes(AnswerYes) {}

  // The OnNeedDisk handler: leaves Continue false to decline.
  void operator()(TStovrane& Sender, std::uint16_t DiskID, bool& Continue);
  // Asks a question of the component's own wording (its disk box); true for OK.
  bool Confirm(const std::string& Question);
  // Set when a request was declined for a reason other than the user's
  // choice (a missing volume under --yes, no terminal to ask on).
  const std::string& Failure() const { return FFailure; }
  // True when the user declined a request (q, Ctrl-C, the terminal closed).
  bool Declined() const { return FDeclined; }
  // The highest disk asked for so far; 0 before the first request.
  std::uint16_t LastDisk() const { return FLastDisk; }

 private:
  bool FAnswerYes;
  bool FDeclined = false;
  std::uint16_t FLastDisk = 0;
  std::string FFailure;
};

}  // namespace stovrane::cli
