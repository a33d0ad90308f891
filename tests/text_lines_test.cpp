/*
 * Feeds text to TLineSplitter in pieces and collects each line its callback reports, once in one
 * large piece and once byte by byte. The byte-by-byte run means a CR/LF pair cut across pieces
 * must still count as one line end. A table gives the expected lines; a zero byte ends the text,
 * and a line beyond the limit throws.
 */
#include "backup/text_lines.h"

#include <gtest/gtest.h>

#include "stovrane/backup.h"

#include "support/named_case.h"

namespace stovrane {
namespace {

using test::CaseName;
using test::TNamedCase;

struct TLinesCase : TNamedCase {
  std::string Text;
  std::vector<std::string> Lines;
};

// The lines of Text, handed to the splitter in pieces of PieceSize bytes.
std::vector<std::string> SplitInPieces(const std::string& Text, std::size_t PieceSize) {
  std::vector<std::string> Lines;
  // The limit of 100 is what the length test below measures against, with one line just at it and
  // one just over it.
  TLineSplitter Splitter(100, [&](const std::string& Line) { Lines.push_back(Line); });
  for (std::size_t Start = 0; Start < Text.size(); Start += PieceSize)
    Splitter.Add(std::string_view(Text).substr(Start, PieceSize));
  // Called after the last piece, where a final line without a line end, as in "a", is still
  // expected to come out.
  Splitter.Finish();
  return Lines;
}

class SplitLinesTest : public ::testing::TestWithParam<TLinesCase> {};

// A line end may be cut between two pieces (CR in one, LF in the next).
TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitInPieces(GetParam().Text, 1000), GetParam().Lines);
  EXPECT_EQ(SplitInPieces(GetParam().Text, 1), GetParam().Lines);
}

TEST(LineSplitterTest, LineLongerThanItsLimitIsDamage) {
  // 100 characters plus LF come out as one line, while 101 characters with no end throw; pieces of
  // 7 make each line span many Add calls.
  EXPECT_EQ(SplitInPieces(std::string(100, 'x') + "\n", 7).size(), 1u);
  EXPECT_THROW(SplitInPieces(std::string(101, 'x'), 7), EStovraneError);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitLinesTest,
                         ::testing::Values(TLinesCase{"Empty", "", {}}, TLinesCase{"OneLineWithoutEnd", "a", {"a"}},
                                           TLinesCase{"CrLfEnds", "a\r\nb\r\n", {"a", "b"}},
                                           TLinesCase{"CrAndLfEnd", "a\rb\nc", {"a", "b", "c"}},
                                           TLinesCase{"EmptyLineBetweenLfs", "a\n\nb", {"a", "", "b"}},
                                           TLinesCase{"LfThenCrAreTwoEnds", "a\n\rb", {"a", "", "b"}},
                                           TLinesCase{"OnlyALineEnd", "\r\n", {""}},
                                           TLinesCase{"CrAtTheEnd", "x\r", {"x"}},
                                           TLinesCase{"ZeroByteEndsTheText", std::string("a\r\n\0b\r\n", 6), {"a"}},
                                           TLinesCase{"ZeroByteFirst", std::string("\0a", 2), {}}),
                         CaseName());

}  // namespace
}  // namespace stovrane
