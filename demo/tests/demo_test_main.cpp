// Runs the window tests inside one QApplication. The application is made
// only when tests run, not when they are merely listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class TQtApplication final : public testing::Environment {
 public:
  TQtApplication(int& Argc, char** Argv) : FArgc(Argc), FArgv(Argv) {}
  void SetUp() override { FApplication = std::make_unique<QApplication>(FArgc, FArgv); }
  void TearDown() override { FApplication.reset(); }

 private:
  int& FArgc;
  char** FArgv;
  std::unique_ptr<QApplication> FApplication;
};

}  // namespace

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TQtApplication(argc, argv));
  return RUN_ALL_TESTS();
}
