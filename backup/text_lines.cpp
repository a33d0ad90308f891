#include "backup/text_lines.h"

namespace stovrane {

std::vector<std::string> SplitLines(std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));
  std::vector<std::string> Lines;
  while (!Text.empty()) {
    const std::size_t End = Text.find_first_of("\r\n");
    Lines.emplace_back(Text.substr(0, End));
    if (End == std::string_view::npos) break;
    const std::size_t LineEnd = Text.compare(End, 2, "\r\n") == 0 ? 2 : 1;
    Text.remove_prefix(End + LineEnd);
  }
  return Lines;
}

}  // namespace stovrane
