// A results table printed as Markdown, so that it can go into the README
// as it is.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace stovrane::bench {

class TTable {
 public:
  explicit TTable(std::vector<std::string> Headers) : FHeaders(std::move(Headers)) {}
  void Add(std::vector<std::string> Row) { FRows.push_back(std::move(Row)); }
  void Print(std::ostream& Out) const;

 private:
  std::vector<std::string> FHeaders;
  std::vector<std::vector<std::string>> FRows;
};

// Value with Decimals digits after the point.
std::string Fixed(double Value, int Decimals);
// Bytes per second in MB/s (10^6 bytes).
std::string MBPerSecond(std::int64_t Bytes, double Seconds);
// Kibibytes as mebibytes with one decimal.
std::string MiB(std::int64_t KiB);
// Part as a percentage of Whole with one decimal; "-" for no Whole.
std::string Percent(std::int64_t Part, std::int64_t Whole);
// Value divided by Reference with two decimals ("2.35x"); "-" without both.
std::string Ratio(double Value, double Reference);

}  // namespace stovrane::bench
