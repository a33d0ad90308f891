/*
 * Drives the demo window as a user would: each helper queues an answer in the scripted dialogs and
 * then clicks the button that asks for it, or works the Restore page's browser and list directly.
 * The constructor creates Dialogs and Form together, so the two always belong to the same window.
 */
#include "form1_fixture.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "archive_browser.h"

namespace stovrane::demo::test {

Form1Test::Form1Test() {
  auto Scripted = std::make_unique<TScriptedDialogs>();
  // Dialogs is read before the move; the window then owns the object, and the pointer stays valid
  // as long as Form does.
  Dialogs = Scripted.get();
  Form = std::make_unique<TForm1>(std::move(Scripted));
}

void Form1Test::ChooseItem(const QString& GroupName, int Index) {
  const auto Items = Control<QGroupBox>(GroupName).findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  // click() checks the button as the user would and lets its signals run.
  Items.at(Index)->click();
}

QStringList Form1Test::FileListEntries() {
  QStringList Entries;
  const auto& List = Control<QListWidget>("FileListBox");
  for (int Row = 0; Row < List.count(); ++Row) Entries << List.item(Row)->text();
  return Entries;
}

void Form1Test::AddFiles(const QStringList& Names) {
  Dialogs->OpenAnswers.push_back(Names);
  Click("Button1");
}

QString Form1Test::CreateArchive(const std::string& ArchiveName) {
  const auto Before = Dialogs->Messages.size();
  Dialogs->SaveAnswers.push_back(Q(ArchiveName));
  Click("Button2");
  // Empty text when the click showed no new message, e.g. a cancelled save dialog.
  return Dialogs->Messages.size() > Before ? Dialogs->Messages.back() : QString();
}

void Form1Test::SelectArchive(const std::string& ArchiveName) {
  const QFileInfo Archive(Q(ArchiveName));
  TArchiveBrowser& Browser = Form->ArchiveBrowser();
  Browser.ShowFolder(Archive.absolutePath());
  const QFileSystemModel& Model = Browser.ArchiveModel();
  auto& List = Control<QListView>("FileListBox1");
  QModelIndex Found;
  // The model loads a folder's entries asynchronously, so the list is polled until the archive's
  // name appears or qWaitFor times out.
  const bool Listed = QTest::qWaitFor([&] {
    for (int Row = 0; Row < Model.rowCount(List.rootIndex()); ++Row) {
      const QModelIndex Index = Model.index(Row, 0, List.rootIndex());
      if (Model.fileName(Index) == Archive.fileName()) Found = Index;
    }
    return Found.isValid();
  });
  ASSERT_TRUE(Listed) << ArchiveName << " is not listed";
  // A valid current index makes the browser emit ArchiveSelected, as a user's click would.
  List.setCurrentIndex(Found);
}

}  // namespace stovrane::demo::test
