// Windows has no fnmatch: the same glob, with A to Z folded as file names
// are compared there.
#include "cli/name_glob.h"
#include "stovrane/paths.h"

namespace stovrane::cli {

namespace {

// Matches the bracket expression at Pattern[P] ("[" already seen) against
// C; sets P past its "]". False with P unchanged when it has no "]".
bool MatchBracket(const std::string& Pattern, std::size_t& P, char C, bool& Matched) {
  std::size_t At = P + 1;
  const bool Negated = At < Pattern.size() && (Pattern[At] == '!' || Pattern[At] == '^');
  if (Negated) ++At;
  bool Found = false;
  for (bool First = true; At < Pattern.size() && (First || Pattern[At] != ']'); First = false) {
    const char Low = Pattern[At];
    char High = Low;
    if (At + 2 < Pattern.size() && Pattern[At + 1] == '-' && Pattern[At + 2] != ']') {
      High = Pattern[At + 2];
      At += 2;
    }
    Found = Found || (C >= Low && C <= High);
    ++At;
  }
  if (At >= Pattern.size()) return false;
  P = At + 1;
  Matched = Found != Negated;
  return true;
}

bool Matches(const std::string& Pattern, std::size_t P, const std::string& Name, std::size_t N) {
  while (P < Pattern.size()) {
    const char C = Pattern[P];
    if (C == '*') {
      for (std::size_t Rest = N; Rest <= Name.size(); ++Rest)
        if (Matches(Pattern, P + 1, Name, Rest)) return true;
      return false;
    }
    if (N == Name.size()) return false;
    bool Matched = false;
    if (C == '[' && MatchBracket(Pattern, P, Name[N], Matched)) {
      if (!Matched) return false;
    } else {
      if (C != '?' && C != Name[N]) return false;
      ++P;
    }
    ++N;
  }
  return N == Name.size();
}

}  // namespace

bool GlobMatches(const std::string& Pattern, const std::string& Name) {
  return Matches(platform::FoldFileNameCase(Pattern), 0, platform::FoldFileNameCase(Name), 0);
}

}  // namespace stovrane::cli
