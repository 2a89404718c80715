// Atomic replacement: links followed, owner and attributes kept, failures leave everything as it was.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "core/error.h"

namespace fs = std::filesystem;

namespace {

// Both ways of writing: through a descriptor (unnamed temporary) and through a path (for
// libraries that make files of their own, which the test imitates with a stray file).
enum class Writer { kStream, kPath };
void PrintTo(Writer w, std::ostream* os) { *os << (w == Writer::kStream ? "stream" : "path"); }

void WriteWith(Writer writer, const std::string& target, std::string_view bytes) {
  if (writer == Writer::kStream) {
    core::WriteBytesAtomically(target, bytes);
    return;
  }
  core::WriteFileAtomically(target, [&](const std::string& temp) {
    test_support::WriteFile(temp + ".XXXXXX", "a library's own temporary");
    fs::remove(temp + ".XXXXXX");
    std::ofstream(temp, std::ios::binary) << bytes;
  });
}

class AtomicFileTest : public ::testing::TestWithParam<Writer> {
 protected:
  static std::string Read(const fs::path& p) { return test_support::ReadFile(p.string()); }
  static void Write(const fs::path& p, const std::string& text) { test_support::WriteFile(p.string(), text); }
  std::set<std::string> Names(const fs::path& folder) const { return test_support::NamesIn(folder.string()); }
  void WriteTarget(const fs::path& target, std::string_view bytes) { WriteWith(GetParam(), target.string(), bytes); }
  test_support::TempDir temp_;
  fs::path dir_ = temp_.path();
};

INSTANTIATE_TEST_SUITE_P(Writers, AtomicFileTest, ::testing::Values(Writer::kStream, Writer::kPath),
                         [](const auto& info) { return info.param == Writer::kStream ? "Stream" : "Path"; });

TEST_P(AtomicFileTest, ReplacesAndKeepsPermissionBits) {
  fs::path target = dir_ / "out.csv";
  Write(target, "old");
  ::chmod(target.c_str(), 0640);
  WriteTarget(target, "new content");
  EXPECT_EQ(Read(target), "new content");
  EXPECT_EQ(test_support::ModeOf(target), 0640u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"out.csv"});
}

TEST_P(AtomicFileTest, NewFileGetsUmaskPermissions) {
  fs::path target = dir_ / "new.txt";
  WriteTarget(target, "");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(test_support::ModeOf(target), 0666u & ~mask);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"new.txt"});
}

TEST_P(AtomicFileTest, RefusesReadOnlyTargetFolderAndMissingFolder) {
  fs::path target = dir_ / "ro.csv";
  Write(target, "keep");
  ::chmod(target.c_str(), 0444);
  EXPECT_THROW(WriteTarget(target, "x"), core::Error);
  EXPECT_EQ(Read(target), "keep");
  fs::create_directory(dir_ / "folder");
  EXPECT_THROW(WriteTarget(dir_ / "folder", "x"), core::Error);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"folder", "ro.csv"}));

  EXPECT_THROW(WriteTarget(dir_ / "missing" / "a.csv", "x"), core::Error);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_P(AtomicFileTest, FailingWriterLeavesTargetAndNoTemporary) {
  fs::path target = dir_ / "out.csv";
  Write(target, "old");
  auto fail = [](auto&&) { throw core::Error("disk full"); };
  if (GetParam() == Writer::kStream) {
    EXPECT_THROW(core::WriteStreamAtomically(target.string(),
                                             [](int fd) {
                                               core::WriteAll(fd, "partial", "out.csv");
                                               throw core::Error("disk full");
                                             }),
                 core::Error);
  } else {
    EXPECT_THROW(core::WriteFileAtomically(target.string(),
                                           [&](const std::string& temp) {
                                             std::ofstream(temp) << "partial";
                                             fail(temp);
                                           }),
                 core::Error);
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"out.csv"});
}

// A full disk, imitated by a file size limit: the report says why in the system's words and
// names the target, not the temporary.
TEST_P(AtomicFileTest, AFailedWriteNamesTheSystemsReason) {
  fs::path target = dir_ / "out.csv";
  Write(target, "old");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    if (GetParam() == Writer::kStream) {
      core::WriteBytesAtomically(target.string(), std::string(10000, 'x'));
    } else {
      core::WriteFileAtomically(target.string(), [&](const std::string& temp) {
        // Closed below before anything can throw; the C calls are what report errno.
        std::FILE* file = std::fopen(temp.c_str(), "wb");  // NOLINT(cppcoreguidelines-owning-memory)
        const std::string big(10000, 'x');
        const bool ok = std::fwrite(big.data(), 1, big.size(), file) == big.size() && std::fflush(file) == 0;
        const int err = errno;
        std::fclose(file);  // NOLINT(cppcoreguidelines-owning-memory)
        if (!ok) throw core::Error(core::DescribeFileError("Cannot write", temp, err));
      });
    }
  } catch (const core::Error& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(message, "Cannot write '" + target.string() + "': " + std::strerror(EFBIG));
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"out.csv"});
}

// ---- file systems without unnamed files -------------------------------------------------------

// The suite runs a second time with a stand-in preloaded that refuses unnamed files (see
// tests/core/CMakeLists.txt); this shows the stand-in is there, so that run takes the
// named-temporary way and does not pass for the wrong reason.
TEST(UnnamedFiles, AreRefusedWhereTheStandInIsPreloaded) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::string_view(preload).find("no_unnamed_files") == std::string_view::npos) {
    GTEST_SKIP() << "runs only with the stand-in preloaded";
  }
  test_support::TempDir temp;
  errno = 0;
  const int fd = ::open(temp.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, EOPNOTSUPP);
}

// ---- symbolic links --------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // link path -> what it holds, in order
  const char* written;                                     // the path the write is given
  const char* real;                                        // the file that must get the content
};

TEST_P(AtomicFileTest, ALinkIsFollowedToItsFinalFileAndStays) {
  const LinkCase cases[] = {
      {"absolute", {{"link.csv", "{dir}/data/real.csv"}}, "link.csv", "data/real.csv"},
      {"relative", {{"link.csv", "data/real.csv"}}, "link.csv", "data/real.csv"},
      {"relative from a subfolder", {{"out/link.csv", "../data/real.csv"}}, "out/link.csv", "data/real.csv"},
      {"chained", {{"data/hop.csv", "real.csv"}, {"out/link.csv", "../data/hop.csv"}}, "out/link.csv", "data/real.csv"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir temp;
    const fs::path dir = temp.path();
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "out");
    Write(dir / "data/real.csv", "old");
    ::chmod((dir / "data/real.csv").c_str(), 0604);
    for (auto [link, holds] : c.links) {
      std::string text = holds;
      if (text.starts_with("{dir}")) text.replace(0, 5, dir.string());
      fs::create_symlink(text, dir / link);
    }
    WriteTarget(dir / c.written, "new");
    EXPECT_EQ(Read(dir / c.real), "new");
    EXPECT_EQ(test_support::ModeOf(dir / c.real), 0604u);
    for (auto [link, holds] : c.links) {
      ASSERT_TRUE(fs::is_symlink(dir / link)) << link;
      if (!std::string_view(holds).starts_with("{dir}")) {
        EXPECT_EQ(fs::read_symlink(dir / link), holds);
      }
    }
    EXPECT_EQ(Names(dir / "data").size(), c.links.size() == 2 ? 2u : 1u);
    EXPECT_EQ(Names(dir / "out").size(), std::string_view(c.written).starts_with("out/") ? 1u : 0u);
  }
}

TEST_P(AtomicFileTest, ALinkThatPointsNowhereIsRefusedAndNothingIsWritten) {
  fs::create_symlink("nowhere/real.csv", dir_ / "dangling.csv");
  fs::create_symlink("gone.csv", dir_ / "hop.csv");
  fs::create_symlink("hop.csv", dir_ / "chain.csv");
  fs::create_symlink("loop.csv", dir_ / "loop.csv");
  for (const char* name : {"dangling.csv", "chain.csv", "loop.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WriteTarget(dir_ / name, "x"), core::Error);
  }
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"chain.csv", "dangling.csv", "hop.csv", "loop.csv"}));
  EXPECT_EQ(fs::read_symlink(dir_ / "dangling.csv"), "nowhere/real.csv");
}

// ---- owner, extended attributes, ACLs -----------------------------------------------------------

TEST_P(AtomicFileTest, AReplacedFileKeepsItsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  fs::path target = dir_ / "theirs.csv";
  Write(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  ::chmod(target.c_str(), 02664);
  WriteTarget(target, "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 02664u);
  EXPECT_EQ(Read(target), "new");
}

std::string Attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(n));
}

TEST_P(AtomicFileTest, AReplacedFileKeepsItsExtendedAttributesAndAcl) {
  fs::path target = dir_ / "tagged.csv";
  Write(target, "old");
  if (::setxattr(target.c_str(), "user.origin", "scanner 7", 9, 0) != 0) GTEST_SKIP() << "no user attributes here";
  const std::string command = "setfacl -m u:4321:rw,g:4322:r '" + target.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no ACLs here";
  const std::string acl = Attribute(target, "system.posix_acl_access");
  ASSERT_NE(acl, "<none>");
  const unsigned mode = test_support::ModeOf(target);
  WriteTarget(target, "new");
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Attribute(target, "user.origin"), "scanner 7");
  EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
  EXPECT_EQ(test_support::ModeOf(target), mode);
}

}  // namespace
