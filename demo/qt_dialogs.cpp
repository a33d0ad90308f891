/*
 * Implements each dialog of TForm1Dialogs with Qt's stock dialogs, all modal to FParent. OK and
 * Yes map to true; a cancelled file dialog gives an empty result, a cancelled input box no value
 * at all.
 */
#include "qt_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace stovrane::demo {

void TQtDialogs::ShowMessage(const QString& Text) {
  // Built by hand so the message box shows no icon, with the application name as caption.
  QMessageBox Box(QMessageBox::NoIcon, QCoreApplication::applicationName(), Text, QMessageBox::Ok, FParent);
  Box.exec();
}

bool TQtDialogs::AskYesNo(const QString& Text) {
  return QMessageBox::question(FParent, QCoreApplication::applicationName(), Text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQtDialogs::ShowError(const QString& Text) { QMessageBox::critical(FParent, QObject::tr("Error"), Text); }

bool TQtDialogs::AskForDisk(const QString& Text) {
  return QMessageBox::information(FParent, QCoreApplication::applicationName(), Text,
                                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QStringList TQtDialogs::ChooseFilesToAdd() {
  // Several files at once; Qt's dialogs have no read-only check box to hide.
  return QFileDialog::getOpenFileNames(FParent);
}

QString TQtDialogs::ChooseArchiveToCreate() {
  // An existing file may be chosen without a question; Backup overwrites it.
  QFileDialog Dialog(FParent);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets ".bck" appended.
  Dialog.setDefaultSuffix("bck");
  Dialog.setNameFilter("Backup archives (*.bck)");
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // An accepted dialog with no selected file is treated like a cancel.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().constFirst();
}

std::optional<QString> TQtDialogs::InputQuery(const QString& Caption, const QString& Prompt, const QString& Default) {
  bool Confirmed = false;
  const QString Text = QInputDialog::getText(FParent, Caption, Prompt, QLineEdit::Normal, Default, &Confirmed);
  // Cancel gives nullopt, so an accepted empty text stays distinct from a cancel.
  if (!Confirmed) return std::nullopt;
  return Text;
}

}  // namespace stovrane::demo
