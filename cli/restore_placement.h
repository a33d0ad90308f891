// Where stovrane restore writes a file: below --to with the stored folders
// (the default), with fewer of them (--strip N), without them (--flat), or
// back at the stored path (--in-place).
#pragma once

#include <optional>
#include <string>

namespace stovrane::cli {

struct TPlacement {
  std::string To;  // empty with InPlace
  bool InPlace = false;
  bool Flat = false;
  int Strip = 0;  // leading folders dropped
};

// The component is asked for the stored folders below To (or the stored
// paths in place); Target is the name it chose. The stored path, as
// patterns see it: "/" and the folders below To, or Target itself in place.
std::string StoredPathOf(const std::string& Target, const TPlacement& Placement);

// The name to write Target to; none when --strip leaves no file name.
// A name with a ".." part stays as it is, for the component to refuse.
std::optional<std::string> PlacedName(const std::string& Target, const TPlacement& Placement);

}  // namespace stovrane::cli
