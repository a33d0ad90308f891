// The questions and messages the demo window puts to its user. The window
// reaches every dialog through this interface, so tests can answer them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace stovrane::demo {

class TForm1Dialogs {
 public:
  virtual ~TForm1Dialogs() = default;
  // Plain modal message with an OK button.
  virtual void ShowMessage(const QString& Text) = 0;
  // Question with Yes and No; true for Yes.
  virtual bool AskYesNo(const QString& Text) = 0;
  // The component's error box: error kind, OK only.
  virtual void ShowError(const QString& Text) = 0;
  // The component's disk request box: OK and Cancel; true for OK.
  virtual bool AskForDisk(const QString& Text) = 0;
  // Open dialog, several files at once; empty when cancelled.
  virtual QStringList ChooseFilesToAdd() = 0;
  // Save dialog for a backup archive; empty when cancelled.
  virtual QString ChooseArchiveToCreate() = 0;
  // Input box; nothing when cancelled.
  virtual std::optional<QString> InputQuery(const QString& Caption, const QString& Prompt, const QString& Default) = 0;
};

}  // namespace stovrane::demo
