#include <filesystem>

#include "cli/command_errors.h"
#include "cli/private_folder.h"
#include "stovrane/platform.h"

namespace stovrane::cli {

namespace {

std::string Utf8(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

}  // namespace

// The user's temporary folder is private to the user on Windows, and a new
// folder below it inherits that; create_directory is true only for a
// folder it made.
std::string MakePrivateFolder(const std::string& Prefix) {
  std::error_code Failure;
  const std::filesystem::path Base = std::filesystem::temp_directory_path(Failure);
  if (Failure) throw ECommandFailed("cannot find the temporary folder: " + Failure.message());
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::string Name = platform::TPlatform::Default().CreateTempFile(Prefix.substr(0, 3));
    std::filesystem::remove(std::filesystem::u8path(Name), Failure);
    const std::filesystem::path Path = std::filesystem::u8path(Name + ".d");
    if (std::filesystem::create_directory(Path, Failure)) return Utf8(Path);
  }
  throw ECommandFailed("cannot make a temporary folder in " + Utf8(Base) + ": " + Failure.message());
}

}  // namespace stovrane::cli
