// The "Backup" page: collecting files and specifications, and creating an
// archive with the page's settings.
#include <QCoreApplication>
#include <QLineEdit>

#include "form1_fixture.h"
#include "stovrane/platform.h"

namespace stovrane::demo::test {
namespace {

// Button2 checks the list before opening the save dialog, so an empty list gives one message and
// SaveDialogs stays 0.
TEST_F(Form1Test, CreateWithAnEmptyListSaysNoFilesAddedAndAsksNothing) {
  Click("Button2");
  EXPECT_EQ(Dialogs->Messages, std::vector<QString>{"No files added"});
  EXPECT_EQ(Dialogs->SaveDialogs, 0);
}

TEST_F(Form1Test, FilesFromTheOpenDialogAreAddedOnceAndKeepTheirCase) {
  // Duplicates are dropped by exact text: "/data/One.txt" and "/data/one.txt" both stay, while the
  // repeated "/data/two.txt" of the second call is not added again.
  AddFiles({"/data/One.txt", "/data/two.txt", "/data/One.txt"});
  AddFiles({"/data/two.txt", "/data/one.txt"});
  AddFiles({});  // cancelled
  EXPECT_EQ(FileListEntries(), QStringList({"/data/One.txt", "/data/two.txt", "/data/one.txt"}));
}

TEST_F(Form1Test, WildcardLinesAreAddedAsTyped) {
  const QString Spec = "/Data/*.TXT /s";
  // Four answers for four clicks: the repeat and the empty line are kept as typed, and the
  // cancelled fourth adds nothing, giving three entries.
  Dialogs->InputAnswers = {Spec, Spec, QString(""), std::nullopt};
  for (int Click = 0; Click < 4; ++Click) this->Click("Button4");
  EXPECT_EQ(FileListEntries(), QStringList({Spec, Spec, ""}));
  ASSERT_FALSE(Dialogs->Inputs.empty());
  EXPECT_EQ(Dialogs->Inputs[0].Caption, "Add files with wildcards");
  EXPECT_EQ(Dialogs->Inputs[0].Prompt, "Enter path + file mask");
  // The default mask starts from the executable's folder, not from the current folder.
  EXPECT_EQ(Dialogs->Inputs[0].Default, QCoreApplication::applicationDirPath() + "/*.*");
}

TEST_F(Form1Test, ClearEmptiesTheList) {
  AddFiles({"/data/a.txt", "/data/b.txt"});
  Click("Button5");
  EXPECT_TRUE(FileListEntries().isEmpty());
}

TEST_F(Form1Test, CancelledSaveDialogCreatesNothing) {
  AddFiles({"/data/a.txt"});
  Click("Button2");
  // With an entry in the list the save dialog opens once; its empty answer ends the click without
  // any message.
  EXPECT_EQ(Dialogs->SaveDialogs, 1);
  EXPECT_TRUE(Dialogs->Messages.empty());
}

// Each row sets the radio items and the check box, creates the archive, then reads back what the
// window handed to Stovrane1; item 0 of each group maps to that enum's first value.
TEST_F(Form1Test, PageSettingsGoIntoStovrane1) {
  const struct {
    int ModeItem;
    int LevelItem;
    bool SaveFileID;
    TBackupMode Mode;
    TCompressionLevel Level;
  } Cases[] = {
      {0, 0, true, bmAll, clFastest},
      {1, 1, false, bmIncremental, clDefault},
      {0, 2, true, bmAll, clMax},
      {0, 3, false, bmAll, clNone},
  };
  // One real file serves every row; each row writes the same a.bck again.
  stovrane::test::WriteFile(Dir / "a.txt", "text");
  AddFiles({Q(Dir / "a.txt")});
  Control<QLineEdit>("EdBackupTitle").setText("Week 12");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.LevelItem);
    ChooseItem("rgBackupMode", Case.ModeItem);
    ChooseItem("rgCompressionLevel", Case.LevelItem);
    Control<QAbstractButton>("CbSaveFileID").setChecked(Case.SaveFileID);
    CreateArchive(Dir / "a.bck");
    const TStovrane& Stovrane1 = Form->Stovrane1();
    EXPECT_EQ(Stovrane1.BackupMode(), Case.Mode);
    EXPECT_EQ(Stovrane1.CompressionLevel, Case.Level);
    EXPECT_EQ(Stovrane1.SaveFileID, Case.SaveFileID);
    EXPECT_EQ(Stovrane1.BackupTitle, "Week 12");
    // SetArchiveFlag is expected true whatever the row sets.
    EXPECT_TRUE(Stovrane1.SetArchiveFlag);
  }
}

// Reports every archive below one folder as lying on a floppy drive.
class TFloppyFolder final : public platform::TPlatformWrapper {
 public:
  TFloppyFolder(const std::string& Folder) : TPlatformWrapper(platform::TPlatform::Default()), FFolder(Folder) {}
  // rfind from position 0 can only match at the start, so this is a prefix test on the file name.
  bool IsOnFloppyDrive(const std::string& FileName) override { return FileName.rfind(FFolder, 0) == 0; }

 private:
  std::string FFolder;
};

TEST_F(Form1Test, ArchiveOnAFloppyIsSplitIntoFloppySizedVolumes) {
  // The wrapper lives on the stack, which is why the platform is set back to nullptr before the
  // test ends.
  TFloppyFolder Platform(Dir / "floppy");
  Form->Stovrane1().SetPlatform(&Platform);
  // Random data barely compresses, so 1,500,000 bytes exceed the 1,400,000-byte MaxSize checked
  // below and need a second volume x.002.
  stovrane::test::WriteFile(Dir / "big.bin", stovrane::test::RandomBytes(1500000));
  std::filesystem::create_directory(Dir / "floppy");
  AddFiles({Q(Dir / "big.bin")});

  const QString Message = CreateArchive(Dir / "floppy/x.bck");
  // The floppy notice is the first message; the success message CreateArchive returns is the last.
  EXPECT_EQ(Dialogs->Messages.front(), "Drive A indicates a floppy drive - please a new empty disk");
  EXPECT_TRUE(Message.startsWith("Backup sucessful.")) << Message.toStdString();
  EXPECT_EQ(Form->Stovrane1().MaxSize, 1400000);
  EXPECT_EQ(Dialogs->DiskRequests.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Dir / "floppy/x.002"));

  // The next archive elsewhere is one volume again.
  Dialogs->Messages.clear();
  // Only the success message this time: no floppy notice, and MaxSize back at 0 means no
  // splitting.
  CreateArchive(Dir / "x.bck");
  EXPECT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Form->Stovrane1().MaxSize, 0);
  EXPECT_FALSE(std::filesystem::exists(Dir / "x.002"));
  Form->Stovrane1().SetPlatform(nullptr);
}

TEST_F(Form1Test, FailedBackupShowsTheComponentsErrorThenThePagesMessage) {
  AddFiles({Q(Dir / "a.txt")});
  // The file is written after its entry is added but before the backup runs.
  stovrane::test::WriteFile(Dir / "a.txt", "text");
  // The missing folder makes the write fail; CreateArchive returns the page's message while the
  // component's error arrives through ShowError in Errors.
  EXPECT_EQ(CreateArchive(Dir / "no/such/folder/x.bck"), "Backup failed or aborted");
  // The component's full message: its text, the file and the system's reason.
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_TRUE(Dialogs->Errors[0].startsWith("Cannot write to archive: ")) << Dialogs->Errors[0].toStdString();
  EXPECT_TRUE(Dialogs->Errors[0].contains("no/such/folder/x.bck")) << Dialogs->Errors[0].toStdString();
  EXPECT_TRUE(Dialogs->Errors[0].contains("No such file or directory")) << Dialogs->Errors[0].toStdString();
}

}  // namespace
}  // namespace stovrane::demo::test
