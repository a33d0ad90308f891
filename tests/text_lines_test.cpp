#include "backup/text_lines.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

namespace stovrane {
namespace {

using test::CaseName;
using test::TNamedCase;

struct TLinesCase : TNamedCase {
  std::string Text;
  std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<TLinesCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLinesTest,
    ::testing::Values(TLinesCase{"Empty", "", {}}, TLinesCase{"OneLineWithoutEnd", "a", {"a"}}, TLinesCase{"CrLfEnds", "a\r\nb\r\n", {"a", "b"}},
                      TLinesCase{"CrAndLfEnd", "a\rb\nc", {"a", "b", "c"}}, TLinesCase{"EmptyLineBetweenLfs", "a\n\nb", {"a", "", "b"}},
                      TLinesCase{"LfThenCrAreTwoEnds", "a\n\rb", {"a", "", "b"}}, TLinesCase{"OnlyALineEnd", "\r\n", {""}}, TLinesCase{"CrAtTheEnd", "x\r", {"x"}},
                      TLinesCase{"ZeroByteEndsTheText", std::string("a\r\n\0b\r\n", 6), {"a"}}, TLinesCase{"ZeroByteFirst", std::string("\0a", 2), {}}),
    CaseName());

}  // namespace
}  // namespace stovrane
