#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "cli/command_errors.h"
#include "cli/private_folder.h"

namespace stovrane::cli {

// mkdtemp makes the folder with mode 0700 below $TMPDIR (or /tmp).
std::string MakePrivateFolder(const std::string& Prefix) {
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/" + Prefix + "XXXXXX";
  if (mkdtemp(Template.data()) == nullptr)
    throw ECommandFailed("cannot make a temporary folder in " + std::filesystem::path(Template).parent_path().string());
  return Template;
}

}  // namespace stovrane::cli
