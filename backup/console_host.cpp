// The host services a program gets without installing its own: errors go
// to standard error, the disk question is asked on the terminal.
#include <iostream>

#include "backup/platform/terminal.h"
#include "stovrane/backup.h"

namespace stovrane {

namespace {

class TConsoleHostServices final : public THostServices {
 public:
  void ShowError(const std::string& Text) override { std::cerr << Text << std::endl; }

  // Standard output may carry an archive, so the question goes to standard
  // error. Without a terminal there is nobody to insert a disk: declined.
  bool AskForDisk(const std::string& Text) override {
    if (!platform::StandardInputIsTerminal()) return false;
    std::cerr << Text << " [Enter = OK, c = Cancel] " << std::flush;
    std::string Answer;
    if (!std::getline(std::cin, Answer)) return false;
    return Answer.empty() || (Answer[0] != 'c' && Answer[0] != 'C');
  }

  void ProcessMessages() override {}
};

}  // namespace

THostServices& ConsoleHostServices() {
  static TConsoleHostServices Services;
  return Services;
}

}  // namespace stovrane
