// What both pages share: the progress display, the Cancel buttons, the
// close box, and the controls that are locked while an operation runs.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "form1_fixture.h"

namespace stovrane::demo::test {
namespace {

// Each step calls the progress handler with a filename and a percentage. At 42 the bar shows 42
// and the label shows the file. At 100 the bar hides but keeps its last position of 99. The label
// also empties, even when a filename ("/data/c.txt") arrives with 100.
TEST_F(Form1Test, ProgressShowsTheBarAndFileUntilOneHundred) {
  const struct {
    const char* Filename;
    TPercentage Percent;
    bool BarShown;
    int BarPosition;
    const char* Label;
  } Steps[] = {
      {"", 0, true, 0, ""},
      {"/data/a.txt", 42, true, 42, "/data/a.txt"},
      {"/data/b.txt", 99, true, 99, "/data/b.txt"},
      {"", 100, false, 99, ""},
      {"/data/c.txt", 100, false, 99, ""},
  };
  auto& Bar = Control<QProgressBar>("ProgressBar1");
  auto& Label1 = Control<QLabel>("Label1");
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Percent);
    bool Continue = true;
    Form->Stovrane1Progress(Form->Stovrane1(), Step.Filename, Step.Percent, Continue);
    EXPECT_EQ(!Bar.isHidden(), Step.BarShown);
    EXPECT_EQ(Bar.value(), Step.BarPosition);
    EXPECT_EQ(Label1.text(), Step.Label);
    // The label must be at least as wide as its new text, so it is expected to resize to fit each
    // path.
    EXPECT_GE(Label1.width(), Label1.fontMetrics().horizontalAdvance(Label1.text()));
    EXPECT_TRUE(Continue);
  }
}

TEST_F(Form1Test, CancelWhileIdleClosesTheWindowWithoutAQuestion) {
  // Both Cancel buttons are expected to act alike. Each pass shows the form again because the
  // previous click hid it.
  for (const char* Button : {"BtnCancel", "Button6"}) {
    SCOPED_TRACE(Button);
    Form->show();
    Click(Button);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Dialogs->Questions.empty());
  }
}

// A backup long enough to pump the event loop many times, with an event
// handled at its first pump.
class BusyForm1Test : public Form1Test {
 protected:
  // The backup input is 40 × 16384 = 655360 random bytes, which do not compress away.
  BusyForm1Test() {
    stovrane::test::WriteFile(Dir / "big.bin", stovrane::test::RandomBytes(40 * 16384));
    AddFiles({Q(Dir / "big.bin")});
  }
  // Runs Event at the first pump of the backup, then returns the page's message.
  QString BackupWithEventInBetween(const std::function<void()>& Event) {
    // A zero-delay single-shot timer runs only when the event loop is pumped. It therefore fires
    // during the backup inside CreateArchive, so Event sees the form while the operation is
    // running.
    QTimer::singleShot(0, Form.get(), Event);
    return CreateArchive(Dir / "big.bck");
  }
};

TEST_F(BusyForm1Test, CancelAnsweredNoLetsTheBackupFinish) {
  // The one scripted answer is No, so the abort question is declined and the backup is expected to
  // reach its success message.
  Dialogs->YesNoAnswers = {false};
  const QString Message = BackupWithEventInBetween([this] { Click("BtnCancel"); });
  EXPECT_EQ(Dialogs->Questions, std::vector<QString>{"Do you want to abort the operation"});
  EXPECT_TRUE(Message.startsWith("Backup sucessful. Compression rate = ")) << Message.toStdString();
  EXPECT_TRUE(Message.endsWith(" %"));
}

TEST_F(BusyForm1Test, CancelAnsweredYesAbortsTheBackup) {
  for (const char* Button : {"BtnCancel", "Button6"}) {
    SCOPED_TRACE(Button);
    // The answer is queued again on each pass because the previous pass consumed it. An empty
    // queue would answer No.
    Dialogs->YesNoAnswers = {true};
    EXPECT_EQ(BackupWithEventInBetween([this, Button] { Click(Button); }), "Backup failed or aborted");
    // Fewer bytes done than the total shows that the backup stopped partway and did not complete.
    EXPECT_LT(Form->Stovrane1().BytesDone(), Form->Stovrane1().TotalSize());
    EXPECT_TRUE(Dialogs->Errors.empty());
  }
}

TEST_F(BusyForm1Test, ControlsThatStartWorkAreLockedWhileTheBackupRuns) {
  // Locked holds the controls that start work. Free holds the Cancel buttons, which must stay
  // usable to abort.
  const QStringList Locked = {"Button1", "Button4", "Button5", "Button2", "Button3", "FileListBox1"};
  const QStringList Free = {"BtnCancel", "Button6"};
  QStringList LockedMeanwhile, FreeMeanwhile;
  // While the backup runs, each name is sorted by its enabled state. The lists keep the order of
  // Locked + Free, so the comparisons below also check order.
  BackupWithEventInBetween([&] {
    for (const QString& Name : Locked + Free)
      (Control<QWidget>(Name).isEnabled() ? FreeMeanwhile : LockedMeanwhile) << Name;
  });
  EXPECT_EQ(LockedMeanwhile, Locked);
  EXPECT_EQ(FreeMeanwhile, Free);
  // Once the backup has returned, every locked control must be enabled again.
  for (const QString& Name : Locked) EXPECT_TRUE(Control<QWidget>(Name).isEnabled()) << Name.toStdString();
}

TEST_F(BusyForm1Test, ClosingDuringTheBackupAsksAndOnYesClosesOnceItReturned) {
  Form->show();
  Dialogs->YesNoAnswers = {true};
  bool BusyWhenAsked = false;
  // OnQuestion runs before the answer is taken, so it records whether the backup was still running
  // when the close asked.
  Dialogs->OnQuestion = [&] { BusyWhenAsked = Form->Stovrane1().Busy(); };
  EXPECT_EQ(BackupWithEventInBetween([this] { Form->close(); }), "Backup failed or aborted");
  EXPECT_EQ(Dialogs->Questions, std::vector<QString>{"Do you want to abort the operation"});
  EXPECT_TRUE(BusyWhenAsked);
  // A close requested during the backup and answered Yes still hides the window once CreateArchive
  // has returned.
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(BusyForm1Test, ClosingDuringTheBackupAnsweredNoKeepsWindowAndBackup) {
  Form->show();
  Dialogs->YesNoAnswers = {false};
  // Answering No refuses the close, and the backup runs on to success.
  const QString Message = BackupWithEventInBetween([this] { Form->close(); });
  EXPECT_TRUE(Message.startsWith("Backup sucessful.")) << Message.toStdString();
  EXPECT_TRUE(Form->isVisible());
}

}  // namespace
}  // namespace stovrane::demo::test
