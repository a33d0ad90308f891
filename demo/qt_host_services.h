// The component's user-facing services in the demo window: its error and disk
// boxes go through the window's dialogs, and its message pump runs Qt's queue
// so the window repaints and its Cancel buttons work during an operation.
#pragma once

#include "form1_dialogs.h"
#include "stovrane/backup.h"

namespace stovrane::demo {

class TQtHostServices final : public THostServices {
 public:
  explicit TQtHostServices(TForm1Dialogs& Dialogs) : FDialogs(Dialogs) {}
  void ShowError(const std::string& Text) override;
  // The window shows the full message of a failure.
  void ShowFailure(const std::string& Text, const std::string& Message) override;
  bool AskForDisk(const std::string& Text) override;
  void ProcessMessages() override;

 private:
  TForm1Dialogs& FDialogs;
};

}  // namespace stovrane::demo
