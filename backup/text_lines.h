// Splitting a stored text into lines, as the file-ID list is read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stovrane {

// The lines of Text: a line ends at CR LF, CR or LF; a line end at the very
// end adds no empty line; the text ends at its first zero byte.
std::vector<std::string> SplitLines(std::string_view Text);

}  // namespace stovrane
