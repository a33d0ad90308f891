// The "Restore" page: showing an archive's information and restoring it.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

#include "form1_fixture.h"

namespace stovrane::demo::test {
namespace {

using stovrane::test::ReadFile;
using stovrane::test::WriteFile;

// Three files, one with "=" in its name, added through the window and
// stored in an archive with the file-ID list.
class RestorePageTest : public Form1Test {
 protected:
  // Creates the archives folder where Archive will be written; the three source files hold 1000,
  // 40000 and 6 bytes.
  RestorePageTest() {
    WriteFile(Dir / "src/a.txt", stovrane::test::TextBytes(1000));
    WriteFile(Dir / "src/b.bin", stovrane::test::RandomBytes(40000));
    WriteFile(Dir / "src/x=y.txt", "equals");
    AddFiles({Q(Dir / "src/a.txt"), Q(Dir / "src/b.bin"), Q(Dir / "src/x=y.txt")});
    Archive = Dir / "archives/week.bck";
    std::filesystem::create_directories(Dir / "archives");
  }

  // The other-path radio is clicked first because the folder field and the full-path box are
  // enabled only then.
  void ChooseOtherPath(const std::string& Folder, bool FullPath) {
    Click("rbOtherPath");
    Control<QLineEdit>("EdPath").setText(Q(Folder));
    Control<QAbstractButton>("CbFullPath").setChecked(FullPath);
  }

  QString Restore() {
    // Counting messages before the click means only a message shown by this restore is returned.
    // An empty string means none was shown, as when only an error appeared.
    const auto Before = Dialogs->Messages.size();
    Click("Button3");
    return Dialogs->Messages.size() > Before ? Dialogs->Messages.back() : QString();
  }

  // Builds the expected memo line from the file on disk: its path, its modification date in the
  // system locale's short format, and its size in bytes.
  static QString MemoLine(const std::string& Name) {
    const QString Path = Q(Name);
    const QFileInfo Info(Path);
    return Path + " from " + QLocale::system().toString(Info.lastModified().date(), QLocale::ShortFormat) + ", " +
           QString::number(Info.size()) + " bytes";
  }

  QString Edit1() { return Control<QLineEdit>("Edit1").text(); }
  QString Edit2() { return Control<QLineEdit>("Edit2").text(); }
  QString Memo() { return Control<QPlainTextEdit>("MeFiles").toPlainText(); }

  std::string Archive;
};

TEST_F(RestorePageTest, SelectedArchiveShowsTitleCountAndFileList) {
  ASSERT_TRUE(CreateArchive(Archive).startsWith("Backup sucessful."));
  SelectArchive(Archive);
  EXPECT_EQ(Edit2(), "My backup");
  // 1000 + 40000 + 6 bytes of files plus the file-ID list's text.
  EXPECT_EQ(Edit1(), "3 files, 40 KB total");
  // The expected lines are in the order the files were added, joined by newlines with no trailing
  // newline.
  const QStringList Expected = {MemoLine(Dir / "src/a.txt"), MemoLine(Dir / "src/b.bin"),
                                MemoLine(Dir / "src/x=y.txt")};
  EXPECT_EQ(Memo(), Expected.join('\n'));
  EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(RestorePageTest, ArchiveWithoutFileListSaysSo) {
  // Unchecking this box before the backup stores no file-ID list. The count and the 40 KB total
  // are expected to stay the same as with the list.
  Control<QAbstractButton>("CbSaveFileID").setChecked(false);
  CreateArchive(Archive);
  SelectArchive(Archive);
  EXPECT_EQ(Edit1(), "3 files, 40 KB total");
  EXPECT_EQ(Memo(), "No extended file information in this archive");
}

TEST_F(RestorePageTest, UnreadableArchiveReportsAndClearsTheFields) {
  CreateArchive(Archive);
  // Selecting a good archive first fills the fields, so the later empty checks show that the bad
  // selection cleared them.
  SelectArchive(Archive);
  // A two-byte file is expected to be rejected as an archive type.
  WriteFile(Dir / "archives/junk.bck", "no");
  SelectArchive(Dir / "archives/junk.bck");
  ASSERT_EQ(Dialogs->Errors.size(), 1u);  // the full message: the text, then the file and what is wrong
  EXPECT_TRUE(Dialogs->Errors[0].startsWith("Invalid archive type: ")) << Dialogs->Errors[0].toStdString();
  EXPECT_TRUE(Dialogs->Errors[0].contains("junk.bck")) << Dialogs->Errors[0].toStdString();
  EXPECT_EQ(Edit2(), "");
  EXPECT_EQ(Edit1(), "");
  EXPECT_EQ(Memo(), "");
}

TEST_F(RestorePageTest, RestoresIntoAnotherFolderWithAndWithoutFullPaths) {
  CreateArchive(Archive);
  SelectArchive(Archive);

  // With full path off, each file lands directly in the folder under its own name.
  ChooseOtherPath(Dir / "flat", false);
  EXPECT_EQ(Restore(), "Restore successfully finished, 3 files of 3 restored");
  for (const char* Name : {"a.txt", "b.bin", "x=y.txt"})
    EXPECT_EQ(ReadFile(Dir / (std::string("flat/") + Name)), ReadFile(Dir / (std::string("src/") + Name))) << Name;

  ChooseOtherPath(Dir / "deep", true);
  EXPECT_EQ(Restore(), "Restore successfully finished, 3 files of 3 restored");
  // With full path on, the source's stored absolute path is appended below the target. For
  // example, Dir/deep followed by Dir/src/b.bin.
  const std::string Deep = Dir / "deep" + (Dir / "src/b.bin");
  EXPECT_EQ(ReadFile(Deep), ReadFile(Dir / "src/b.bin"));

  // rmNoOverwrite over the files just restored restores none of them.
  ChooseItem("rgRestoreMode", 1);
  // Index 1 of rgRestoreMode is expected to select rmNoOverwrite. The deep restore just wrote all
  // three files, so none is restored.
  EXPECT_EQ(Restore(), "Restore successfully finished, 0 files of 3 restored");
  EXPECT_EQ(Form->Stovrane1().RestoreMode, rmNoOverwrite);
}

TEST_F(RestorePageTest, RestoresToTheStoredPaths) {
  CreateArchive(Archive);
  SelectArchive(Archive);
  // The source is changed after the backup. The restore to the stored paths is expected to
  // overwrite it with the archived 1000 bytes.
  WriteFile(Dir / "src/a.txt", "changed");
  EXPECT_EQ(Restore(), "Restore successfully finished, 3 files of 3 restored");
  EXPECT_EQ(ReadFile(Dir / "src/a.txt"), stovrane::test::TextBytes(1000));
}

TEST_F(RestorePageTest, RestoreOfAnUnreadableArchiveShowsOnlyItsError) {
  WriteFile(Dir / "archives/junk.bck", "no");
  SelectArchive(Dir / "archives/junk.bck");
  // Clearing the selection's error leaves only the restore's own error to count.
  Dialogs->Errors.clear();
  EXPECT_EQ(Restore(), "");
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_TRUE(Dialogs->Errors[0].startsWith("Cannot read archive")) << Dialogs->Errors[0].toStdString();
}

TEST_F(Form1Test, RestoreWithoutASelectedArchiveFails) {
  // Without a selected archive, the generic failure message is shown rather than an error.
  Click("Button3");
  EXPECT_EQ(Dialogs->Messages, std::vector<QString>{"Restore failed or user has canceled"});
}

TEST_F(Form1Test, BlankTargetFolderIsRefusedBeforeRestoring) {
  Click("rbOtherPath");
  // Paths of only spaces or tabs are refused just like an empty one.
  for (const char* Blank : {"", "   ", " \t "}) {
    Control<QLineEdit>("EdPath").setText(Blank);
    // Messages are cleared on each pass so exactly one refusal is expected per click.
    Dialogs->Messages.clear();
    Click("Button3");
    EXPECT_EQ(Dialogs->Messages, std::vector<QString>{"Please enter a target path"}) << '"' << Blank << '"';
  }
}

TEST_F(Form1Test, OtherPathEnablesTheFolderFieldAndFullPath) {
  auto& Field = Control<QLineEdit>("EdPath");
  auto& FullPath = Control<QAbstractButton>("CbFullPath");
  Click("rbOtherPath");
  EXPECT_TRUE(Field.isEnabled());
  EXPECT_TRUE(FullPath.isEnabled());
  Field.setText("/restore/here");
  FullPath.setChecked(true);

  // Switching back disables both controls but keeps their text and check state.
  Click("rbOrigpath");
  EXPECT_FALSE(Field.isEnabled());
  EXPECT_FALSE(FullPath.isEnabled());
  EXPECT_EQ(Field.text(), "/restore/here");
  EXPECT_TRUE(FullPath.isChecked());
  // A disabled, checked "Restore full path" is ignored.
  Click("Button3");
  EXPECT_FALSE(Form->Stovrane1().RestoreFullPath);

  Click("rbOtherPath");
  // Once the box is enabled again, its checked state takes effect on the next restore.
  Click("Button3");
  EXPECT_TRUE(Form->Stovrane1().RestoreFullPath);
}

}  // namespace
}  // namespace stovrane::demo::test
