/*
 * Turns a run's counts into a progress percentage and a compression rate.
 */
#include "backup/progress.h"

#include <algorithm>
#include <limits>

namespace stovrane {

TPercentage ProgressPercent(std::int64_t Done, std::int64_t Total) {
  if (Total <= 0) return 0;
  // Done 250 of Total 1000 gives 25, and a Done above Total still gives 100.
  return static_cast<TPercentage>(std::clamp<std::int64_t>(Done * 100 / Total, 0, 100));
}

std::int32_t CompressionRateOf(std::int64_t Written, std::int64_t Total) {
  if (Total == 0) return 0;
  // Written 300 of Total 1000 gives 70, and Written 1200 gives -20.
  const std::int64_t Rate = 100 - Written * 100 / Total;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Rate, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace stovrane
