/*
 * Turns a volume size such as "1.5G" into bytes. from_chars reads a decimal number, UnitMultiplier
 * turns what follows into a power of 1024, and the product is checked against the int32 range and
 * SmallestMaxSize.
 */
#include "cli/volume_size.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "stovrane/backup.h"

namespace stovrane::cli {

namespace {

// The multiplier of a unit ("k", "KB", "KiB", "m", "MB", "MiB", "g", ...,
// in any case, all powers of 1024); 0 for an unknown one.
std::uint64_t UnitMultiplier(std::string Unit) {
  for (char& C : Unit) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  if (Unit.empty() || Unit == "b") return 1;
  const std::string Prefixes = "kmg";
  const std::size_t Power = Prefixes.find(Unit[0]);
  const std::string Rest = Unit.substr(1);
  // Accepts the prefix alone or followed by "b", "i" or "ib": "k" gives 1 << 10, "mib" gives 1 <<
  // 20 and "gb" gives 1 << 30.
  if (Power == std::string::npos || !(Rest.empty() || Rest == "b" || Rest == "i" || Rest == "ib")) return 0;
  return std::uint64_t{1} << (10 * (Power + 1));
}

}  // namespace

std::optional<std::int32_t> ParseVolumeSize(const std::string& Text, std::string& Error) {
  const char* Begin = Text.data();
  const char* End = Begin + Text.size();
  double Number = 0;
  // Fixed format takes no exponent, so "1e6" leaves "e6" as an unknown suffix.
  const auto [Stop, Status] = std::from_chars(Begin, End, Number, std::chars_format::fixed);
  if (Stop == Begin || Status == std::errc::invalid_argument || Number < 0) {
    Error = "volume size '" + Text + "' is not a number (examples: 1400000, 700k, 1.5G, 100MB, 100MiB)";
    return std::nullopt;
  }
  const std::uint64_t Multiplier = UnitMultiplier(std::string(Stop, End));
  if (Multiplier == 0) {
    Error = "volume size '" + Text + "' has an unknown suffix (use k, M or G, also written KB/KiB, MB/MiB, GB/GiB)";
    return std::nullopt;
  }
  constexpr auto Largest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  const double Bytes = Number * static_cast<double>(Multiplier);
  // The unknown-suffix error comes before this one. "2G" is 2147483648, one past the largest
  // int32, so it is too large.
  if (Status == std::errc::result_out_of_range || Bytes > Largest) {
    Error = "volume size '" + Text + "' is too large (at most " +
            std::to_string(std::numeric_limits<std::int32_t>::max()) + " bytes)";
    return std::nullopt;
  }
  if (Bytes < static_cast<double>(SmallestMaxSize)) {
    Error = "volume size '" + Text + "' is too small (at least " + std::to_string(SmallestMaxSize) + " bytes)";
    return std::nullopt;
  }
  // Any fraction of a byte is dropped by the conversion.
  return static_cast<std::int32_t>(Bytes);
}

}  // namespace stovrane::cli
