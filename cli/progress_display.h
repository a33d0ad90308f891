// The progress bar on standard error (when it is a terminal) and the file
// names that -v lists above it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "stovrane/backup.h"

namespace stovrane::cli {

// One line of the bar, at most Width columns: percentage, bar, bytes per
// second and time left (once ElapsedSeconds allow an estimate), current file
// (shortened from the left when it does not fit).
std::string RenderProgressLine(TPercentage Percent, const std::string& File, std::int64_t BytesDone,
                               std::int64_t TotalSize, double ElapsedSeconds, std::size_t Width);

class TProgressDisplay {
 public:
  // ShowBar: draw the bar on standard error. Report: where listed lines go.
  TProgressDisplay(bool ShowBar, std::ostream& Report);
  ~TProgressDisplay();
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  // Redraws the bar, at most ten times a second.
  void Update(const std::string& File, TPercentage Percent, std::int64_t BytesDone, std::int64_t TotalSize);
  // Prints Line to the report stream, keeping the bar below it.
  void PrintLine(const std::string& Line);
  // Removes the bar.
  void Clear();

 private:
  void Draw();

  bool FShowBar;
  std::ostream& FReport;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLastDraw;
  bool FDrawn = false;
  std::string FFile;
  TPercentage FPercent = 0;
  std::int64_t FBytesDone = 0;
  std::int64_t FTotalSize = 0;
};

// True when standard error is a terminal, so a progress bar can be drawn there.
bool StandardErrorIsTerminal();

}  // namespace stovrane::cli
