#include "cli/volume_size.h"

#include <charconv>
#include <limits>

#include "stovrane/backup.h"

namespace stovrane::cli {

namespace {

// The multiplier of a size suffix; 0 for an unknown one.
std::uint64_t SuffixMultiplier(char Suffix) {
  switch (Suffix) {
    case 'k': case 'K': return 1024ULL;
    case 'm': case 'M': return 1024ULL * 1024;
    case 'g': case 'G': return 1024ULL * 1024 * 1024;
    default: return 0;
  }
}

}  // namespace

std::optional<std::int32_t> ParseVolumeSize(const std::string& Text, std::string& Error) {
  const char* Begin = Text.data();
  const char* End = Begin + Text.size();
  std::uint64_t Number = 0;
  auto [Stop, Status] = std::from_chars(Begin, End, Number);
  if (Stop == Begin || Status == std::errc::invalid_argument) {
    Error = "volume size '" + Text + "' is not a number (examples: 1400000, 700k, 100M, 1G)";
    return std::nullopt;
  }
  std::uint64_t Multiplier = 1;
  if (Stop != End) {
    Multiplier = (End - Stop == 1) ? SuffixMultiplier(*Stop) : 0;
    if (Multiplier == 0) {
      Error = "volume size '" + Text + "' has an unknown suffix (use k, M or G)";
      return std::nullopt;
    }
  }
  constexpr auto Largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (Status == std::errc::result_out_of_range || Number > Largest / Multiplier) {
    Error = "volume size '" + Text + "' is too large (at most " + std::to_string(Largest) + " bytes)";
    return std::nullopt;
  }
  const std::uint64_t Bytes = Number * Multiplier;
  if (Bytes < static_cast<std::uint64_t>(SmallestMaxSize)) {
    Error = "volume size '" + Text + "' is too small (at least " + std::to_string(SmallestMaxSize) + " bytes)";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(Bytes);
}

}  // namespace stovrane::cli
