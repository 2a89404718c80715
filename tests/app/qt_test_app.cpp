// The one QApplication the window tests share, made before the first test and ended after the last.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>

namespace {

class QtApplication : public testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
  // Ended here rather than at process exit, where Qt's own globals may already be gone.
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[10] = "app_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

// gtest owns registered environments.
// NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the interface takes a raw pointer it deletes
[[maybe_unused]] testing::Environment* const kQtApplication = testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
