// A fixture with a fresh temporary folder and a demo window whose dialogs
// are answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>

#include "Unit1.h"
#include "qstring_printer.h"
#include "scripted_dialogs.h"
#include "support/test_support.h"

namespace stovrane::demo::test {

class Form1Test : public testing::Test {
 protected:
  Form1Test();

  // The control of that object name; throws when there is none.
  template <class T>
  T& Control(const QString& Name) {
    T* Found = Form->findChild<T*>(Name);
    if (Found == nullptr) throw std::runtime_error("no control " + Name.toStdString());
    return *Found;
  }
  // Clicks a button as the user does (nothing happens while it is disabled).
  void Click(const QString& ButtonName) { Control<QAbstractButton>(ButtonName).click(); }
  // Checks item Index of a radio group.
  void ChooseItem(const QString& GroupName, int Index);
  // The entries of the Backup page's list.
  QStringList FileListEntries();
  // Fills the Backup page's list with Names through the open dialog.
  void AddFiles(const QStringList& Names);
  // Creates an archive through "create archive !"; the message shown after it.
  QString CreateArchive(const std::string& ArchiveName);
  // Shows the archive's folder on the Restore page and selects it there, as
  // the user does; fails when the archive does not appear in the list.
  void SelectArchive(const std::string& ArchiveName);

  stovrane::test::TempDir Dir;
  TScriptedDialogs* Dialogs;  // owned by Form
  std::unique_ptr<TForm1> Form;
};

// Text of Name as the window shows it.
inline QString Q(const std::string& Name) { return QString::fromStdString(Name); }

}  // namespace stovrane::demo::test
