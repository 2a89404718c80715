// Atomic replacement: a failure leaves the destination as it was, and nothing is left behind.
#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "core/error.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) { return test_support::ReadFile(p.string()); }
  static void Write(const fs::path& p, const std::string& text) { test_support::WriteFile(p.string(), text); }
  size_t EntryCount() const { return test_support::NamesIn(temp_.path()).size(); }
  test_support::TempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(AtomicFileTest, ReplacesAndKeepsPermissionBits) {
  fs::path target = dir_ / "out.csv";
  Write(target, "old");
  ::chmod(target.c_str(), 0640);
  core::WriteBytesAtomically(target.string(), "new content");
  EXPECT_EQ(Read(target), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFileTest, FailingWriterLeavesTargetAndNoTemporary) {
  fs::path target = dir_ / "out.csv";
  Write(target, "old");
  EXPECT_THROW(core::WriteFileAtomically(target.string(),
                                         [](const std::string& temp) {
                                           std::ofstream(temp) << "partial";
                                           throw core::Error("disk full");
                                         }),
               core::Error);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFileTest, RefusesReadOnlyTargetAndMissingFolder) {
  fs::path target = dir_ / "ro.csv";
  Write(target, "keep");
  ::chmod(target.c_str(), 0444);
  EXPECT_THROW(core::WriteBytesAtomically(target.string(), "x"), core::Error);
  EXPECT_EQ(Read(target), "keep");
  EXPECT_EQ(EntryCount(), 1u);

  EXPECT_THROW(core::WriteBytesAtomically((dir_ / "missing" / "a.csv").string(), "x"), core::Error);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(AtomicFileTest, NewFileGetsUmaskPermissions) {
  fs::path target = dir_ / "new.txt";
  core::WriteBytesAtomically(target.string(), "");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

}  // namespace
