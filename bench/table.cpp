/*
 * Lays out a results table as a Markdown pipe table, padding each cell to its column's widest
 * entry measured in characters, not bytes. Beside it are number-to-text helpers for the cells,
 * which give "-" where the divisor is zero or negative.
 */
#include "bench/table.h"

#include <algorithm>
#include <cstdio>

namespace stovrane::bench {

namespace {

// Width on screen of UTF-8 text: its characters, not its bytes ("µs").
std::size_t Columns(const std::string& Text) {
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx): "µs" is three bytes with two
  // leading ones, so it is two columns wide.
  return static_cast<std::size_t>(std::count_if(
      Text.begin(), Text.end(), [](char Byte) { return (static_cast<unsigned char>(Byte) & 0xC0) != 0x80; }));
}

}  // namespace

void TTable::Print(std::ostream& Out) const {
  std::vector<std::size_t> Widths;
  // The headers fix the number of columns; cells past it in a row neither widen a column nor get
  // printed.
  for (const std::string& Header : FHeaders) Widths.push_back(Columns(Header));
  for (const auto& Row : FRows)
    for (std::size_t I = 0; I < Row.size() && I < Widths.size(); ++I) Widths[I] = std::max(Widths[I], Columns(Row[I]));

  const auto PrintRow = [&Out, &Widths](const std::vector<std::string>& Row) {
    Out << '|';
    for (std::size_t I = 0; I < Widths.size(); ++I) {
      // Short rows get empty cells, as with the three-cell "not installed" rows of the throughput
      // table.
      const std::string Cell = I < Row.size() ? Row[I] : "";
      Out << ' ' << Cell << std::string(Widths[I] - Columns(Cell), ' ') << " |";
    }
    Out << '\n';
  };
  PrintRow(FHeaders);
  Out << '|';
  // Width + 2 dashes covers the space on each side of a cell.
  for (std::size_t Width : Widths) Out << std::string(Width + 2, '-') << '|';
  Out << '\n';
  for (const auto& Row : FRows) PrintRow(Row);
  Out << '\n' << std::flush;
}

std::string Fixed(double Value, int Decimals) {
  char Text[64];
  // The precision comes from Decimals: Fixed(3.14159, 2) gives "3.14".
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

std::string MBPerSecond(std::int64_t Bytes, double Seconds) {
  // 64,000,000 bytes in 2 s gives "32.0".
  return Seconds > 0 ? Fixed(static_cast<double>(Bytes) / 1e6 / Seconds, 1) : "-";
}

// 1536 KiB gives "1.5".
std::string MiB(std::int64_t KiB) { return Fixed(static_cast<double>(KiB) / 1024.0, 1); }

std::string Percent(std::int64_t Part, std::int64_t Whole) {
  // 25 of 200 gives "12.5".
  return Whole > 0 ? Fixed(100.0 * static_cast<double>(Part) / static_cast<double>(Whole), 1) : "-";
}

std::string Ratio(double Value, double Reference) {
  // Both must be positive; 4.7 against 2 gives "2.35x".
  return Value > 0 && Reference > 0 ? Fixed(Value / Reference, 2) + "x" : "-";
}

}  // namespace stovrane::bench
