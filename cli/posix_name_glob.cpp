/*
 * Matches a name against a shell glob with POSIX fnmatch and no flags set.
 */
#include <fnmatch.h>

#include "cli/name_glob.h"

namespace stovrane::cli {

bool GlobMatches(const std::string& Pattern, const std::string& Name) {
  return fnmatch(Pattern.c_str(), Name.c_str(), 0) == 0;
}

}  // namespace stovrane::cli
