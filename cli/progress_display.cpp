/*
 * Draws a one-line progress bar on standard error and keeps other output above it. Update stores
 * the latest file, percentage and byte counts and redraws at most every 100 ms. Draw renders
 * through RenderProgressLine, using the time since construction, and overwrites the line with a
 * carriage return before clearing the rest of it. PrintLine and Clear erase the bar before other
 * output, PrintLine redraws it only if it was showing, and the destructor clears it.
 */
#include "cli/progress_display.h"

#include <iostream>

#include "cli/terminal_question.h"
#include "cli/text_format.h"
#include "cli/utf8_text.h"

namespace stovrane::cli {

namespace {

constexpr std::size_t BarCells = 20;
constexpr std::size_t DefaultWidth = 80;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Below this the rate is too noisy to estimate from.
constexpr double SecondsBeforeEstimate = 0.5;

std::size_t TerminalWidth() {
  const std::size_t Columns = TerminalColumns();
  return Columns > 0 ? Columns : DefaultWidth;
}

}  // namespace

std::string RenderProgressLine(TPercentage Percent, const std::string& File, std::int64_t BytesDone,
                               std::int64_t TotalSize, double ElapsedSeconds, std::size_t Width) {
  // The percentage is capped at 100 for the bar only; e.g. 37% fills 20*37/100 = 7 cells, leaving
  // 13 dashes.
  const std::size_t Filled = BarCells * (Percent > 100 ? 100 : Percent) / 100;
  // Pads the number to three columns so the bar stays in place: 5 gets two spaces, 42 one, 100
  // none.
  std::string Line = std::string(Percent < 10    ? 2
                                 : Percent < 100 ? 1
                                                 : 0,
                                 ' ') +
                     std::to_string(Percent) + "% [" + std::string(Filled, '#') + std::string(BarCells - Filled, '-') +
                     "]";
  if (ElapsedSeconds >= SecondsBeforeEstimate) {
    const double Rate = static_cast<double>(BytesDone) / ElapsedSeconds;
    Line.append(" ").append(FormatBytes(static_cast<std::int64_t>(Rate))).append("/s");
    if (Rate > 0 && TotalSize > BytesDone) {
      // Time left is the remaining bytes over the average rate since the start; e.g. 600 MB left
      // at 20 MB/s gives 30 seconds.
      const auto Left = static_cast<std::int64_t>(static_cast<double>(TotalSize - BytesDone) / Rate);
      Line.append(" ").append(FormatDuration(Left)).append(" left");
    }
  }
  // When even the bar is too wide it is cut off and no file name is shown.
  if (Line.size() >= Width) return Line.substr(0, Width);
  // The file name needs two separating spaces, so FitFromLeft gets only the columns that remain
  // after them.
  if (!File.empty() && Line.size() + 2 < Width) Line += "  " + FitFromLeft(TerminalText(File), Width - Line.size() - 2);
  return Line;
}

TProgressDisplay::TProgressDisplay(bool ShowBar, std::ostream& Report)
    : FShowBar(ShowBar), FReport(Report), FStart(std::chrono::steady_clock::now()) {}

TProgressDisplay::~TProgressDisplay() { Clear(); }

void TProgressDisplay::Update(const std::string& File, TPercentage Percent, std::int64_t BytesDone,
                              std::int64_t TotalSize) {
  if (!File.empty()) FFile = File;
  FPercent = Percent;
  FBytesDone = BytesDone;
  FTotalSize = TotalSize;
  const auto Now = std::chrono::steady_clock::now();
  // The first Update draws at once and later ones wait out RedrawInterval; the stored values stay
  // current for the next Draw or PrintLine.
  if (FShowBar && (!FDrawn || Now - FLastDraw >= RedrawInterval)) {
    FLastDraw = Now;
    Draw();
  }
}

void TProgressDisplay::PrintLine(const std::string& Line) {
  const bool Redraw = FDrawn;
  Clear();
  FReport << Line << '\n' << std::flush;
  if (Redraw) Draw();
}

void TProgressDisplay::Clear() {
  if (!FDrawn) return;
  // The carriage return goes back to column 0 and ESC[K erases to the end of the line.
  std::cerr << "\r\033[K" << std::flush;
  FDrawn = false;
}

void TProgressDisplay::Draw() {
  const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - FStart;
  // One column less than the width, so the cursor never wraps to a new line.
  const std::size_t Width = TerminalWidth() - 1;
  std::cerr << "\r" << RenderProgressLine(FPercent, FFile, FBytesDone, FTotalSize, Elapsed.count(), Width) << "\033[K"
            << std::flush;
  FDrawn = true;
}

bool StandardErrorIsTerminal() { return IsTerminal(TStandardStream::Error); }

}  // namespace stovrane::cli
