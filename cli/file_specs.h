// The file specifications a backup is given: from the arguments and from a
// list file, prepared for the component's selection.
#pragma once

#include <string>
#include <vector>

namespace stovrane::cli {

// True when Spec carries the recursion marker: "/s" or "/S" at its end or
// before a blank (so "/srv/x" is a path, not the marker).
bool HasRecursionMarker(const std::string& Spec);

// Prepares one specification: a path that names a folder selects the files
// in it ("docs" becomes "docs/*"); with Recursive, the marker is added
// unless the line has one already.
std::string PrepareSpec(const std::string& Spec, bool Recursive);

// One specification a line (LF or CR LF ends a line; empty lines are
// dropped) from the file ListFile, or from standard input for "-".
// Throws ECommandFailed, naming the file, when it cannot be read.
std::vector<std::string> ReadSpecList(const std::string& ListFile);

}  // namespace stovrane::cli
