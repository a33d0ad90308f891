/*
 * Add runs each byte through a two-flag state machine that holds one partial line, EndLine passes
 * that line to the callback and clears it, and Finish flushes a last line that has no line end.
 */
#include "backup/text_lines.h"

#include "stovrane/backup.h"

namespace stovrane {

void TLineSplitter::Add(std::string_view Piece) {
  for (const char Character : Piece) {
    if (FEnded) return;
    // The text "a\r\nb" ends "a" at the CR and drops the LF that follows it.
    const bool AfterCr = FAfterCr;
    FAfterCr = Character == '\r';
    if (Character == '\0') {
      FEnded = true;
    } else if (Character == '\r' || (Character == '\n' && !AfterCr)) {
      EndLine();
    } else if (Character != '\n') {
      if (FLine.size() == FMaxLine) throw EStovraneError("a line longer than " + std::to_string(FMaxLine) + " bytes");
      FLine += Character;
    }
  }
}

void TLineSplitter::Finish() {
  if (!FLine.empty()) EndLine();
}

void TLineSplitter::EndLine() {
  FOnLine(FLine);
  FLine.clear();
}

}  // namespace stovrane
