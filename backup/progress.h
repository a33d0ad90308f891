// The progress percentage and the compression rate, from a run's 64-bit
// counts without overflow.
#pragma once

#include <cstdint>

#include "stovrane/backup.h"

namespace stovrane {

// Done x 100 / Total, truncated and kept within 0 to 100; 0 when Total is 0.
TPercentage ProgressPercent(std::int64_t Done, std::int64_t Total);
// The percentage saved: 100 - Written x 100 / Total, truncated toward zero,
// negative when the archive's blocks are larger; 0 when Total is 0.
std::int32_t CompressionRateOf(std::int64_t Written, std::int64_t Total);

}  // namespace stovrane
