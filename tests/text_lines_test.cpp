#include "backup/text_lines.h"

#include <gtest/gtest.h>

namespace stovrane {
namespace {

struct TLinesCase {
  std::string Text;
  std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<TLinesCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLinesTest,
    ::testing::Values(TLinesCase{"", {}}, TLinesCase{"a", {"a"}}, TLinesCase{"a\r\nb\r\n", {"a", "b"}},
                      TLinesCase{"a\rb\nc", {"a", "b", "c"}}, TLinesCase{"a\n\nb", {"a", "", "b"}},
                      TLinesCase{"a\n\rb", {"a", "", "b"}}, TLinesCase{"\r\n", {""}}, TLinesCase{"x\r", {"x"}},
                      TLinesCase{std::string("a\r\n\0b\r\n", 6), {"a"}}, TLinesCase{std::string("\0a", 2), {}}));

}  // namespace
}  // namespace stovrane
