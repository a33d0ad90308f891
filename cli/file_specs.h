// The file specifications a backup is given: from the arguments and from a
// list file, prepared for the component's selection.
#pragma once

#include <string>
#include <vector>

namespace stovrane::cli {

// Prepares one specification: a path that names a folder selects the files
// in it ("docs" becomes "docs/*"); with Recursive, the marker is added
// unless the line has one already. The marker is the component's (a word
// of its own after a blank), so "dir/s" stays a path.
std::string PrepareSpec(const std::string& Spec, bool Recursive);

// One specification a line (LF or CR LF ends a line; empty lines are
// dropped) from the file ListFile, or from standard input for "-".
// Throws ECommandFailed, naming the file, when it cannot be read.
std::vector<std::string> ReadSpecList(const std::string& ListFile);

}  // namespace stovrane::cli
