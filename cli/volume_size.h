// Parsing of a volume size given on the command line ("1400000", "64k", "2M").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stovrane::cli {

// Digits with an optional suffix k, M or G (powers of 1024, either letter
// case), at least the component's smallest volume size. Returns the size in
// bytes, or nothing with Error set to the reason.
std::optional<std::int32_t> ParseVolumeSize(const std::string& Text, std::string& Error);

}  // namespace stovrane::cli
