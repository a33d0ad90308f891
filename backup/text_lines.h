// Splitting a stored text into lines as it arrives, as the file-ID list is
// read back: one line held at a time, whatever the text's length.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace stovrane {

// A line ends at CR LF, CR or LF; a line end at the very end adds no empty
// line; the text ends at its first zero byte.
class TLineSplitter {
 public:
  // OnLine receives each complete line. A line longer than MaxLine is damage
  // (EStovraneError) before it is held whole.
  TLineSplitter(std::size_t MaxLine, std::function<void(const std::string& Line)> OnLine)
      : FMaxLine(MaxLine), FOnLine(std::move(OnLine)) {}
  // The next piece of the text.
  void Add(std::string_view Piece);
  // The text is complete: hands on its last line when it has no line end.
  void Finish();

 private:
  void EndLine();

  std::size_t FMaxLine;
  std::function<void(const std::string& Line)> FOnLine;
  std::string FLine;
  bool FAfterCr = false;  // a LF now completes the CR LF already counted
  bool FEnded = false;    // a zero byte was met
};

}  // namespace stovrane
