// The window's dialogs as Qt shows them: QMessageBox, QFileDialog, QInputDialog.
#pragma once

#include "form1_dialogs.h"

class QWidget;

namespace stovrane::demo {

class TQtDialogs final : public TForm1Dialogs {
 public:
  // Parent is the window the dialogs are modal to.
  explicit TQtDialogs(QWidget* Parent) : FParent(Parent) {}
  void ShowMessage(const QString& Text) override;
  bool AskYesNo(const QString& Text) override;
  void ShowError(const QString& Text) override;
  bool AskForDisk(const QString& Text) override;
  QStringList ChooseFilesToAdd() override;
  QString ChooseArchiveToCreate() override;
  std::optional<QString> InputQuery(const QString& Caption, const QString& Prompt, const QString& Default) override;

 private:
  QWidget* FParent;
};

}  // namespace stovrane::demo
