// A new folder that only this user can enter, for files the command line
// restores to look at them.
#pragma once

#include <string>

namespace stovrane::cli {

// Makes the folder below the system's temporary folder, its name beginning
// with Prefix; returns its path. ECommandFailed naming the temporary folder
// when it cannot be made.
std::string MakePrivateFolder(const std::string& Prefix);

}  // namespace stovrane::cli
