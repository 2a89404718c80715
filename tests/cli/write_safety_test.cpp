// The built pellarine-cli on links, pipes, failed writes and signals: nothing lost, nothing left.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

struct Outcome {
  int status;
  std::string err;
};

// Runs the program through the shell, `prefix` first (limits, ignored signals) and `launcher`
// before it, stderr captured.
Outcome Program(const std::string& args, const std::string& prefix = "", const std::string& launcher = "") {
  const std::string command =
      prefix + "exec " + launcher + "'" + PELLARINE_BIN_DIR + "/pellarine-cli' " + args + " 2>&1 >/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string err;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) err.append(buffer, n);
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err};
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// One file of each engine, all rewritten by "Delete Nth Column" 2.
struct EngineFile {
  const char* name;
  const char* fixture;  // under tests/fixtures, or nullptr for a CSV written here
};
const EngineFile kEngineFiles[] = {
    {"data.csv", nullptr}, {"book.xlsx", "xlsx/basic.xlsx"}, {"book.xls", "xls/cells.xls"}};

void Place(const EngineFile& file, const std::string& path) {
  if (file.fixture) {
    fs::copy_file(std::string(PELLARINE_FIXTURES) + "/" + file.fixture, path);
  } else {
    test_support::WriteFile(path, "a,b,c\n1,2,3\n");
  }
}

TEST(WriteSafety, InPlaceThroughALinkRewritesItsFileAndKeepsTheLink) {
  for (const EngineFile& file : kEngineFiles) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "links");
    Place(file, dir / "real/" + file.name);
    const std::string before = test_support::ReadFile(dir / "real/" + file.name);
    fs::create_symlink(std::string("../real/") + file.name, dir / "links/" + file.name);
    Outcome run = Program("--option 1 --n 2 --in-place " + Quote(dir / "links/" + file.name));
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::is_symlink(dir / "links/" + file.name));
    EXPECT_NE(test_support::ReadFile(dir / "real/" + file.name), before);
    EXPECT_EQ(test_support::NamesIn(dir / "real"), std::set<std::string>{file.name});
    EXPECT_EQ(test_support::NamesIn(dir / "links"), std::set<std::string>{file.name});
  }
}

TEST(WriteSafety, ADanglingLinkInTheOutputFolderIsAnErrorAndNothingIsWritten) {
  for (const EngineFile& file : kEngineFiles) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    fs::create_directory(dir / "out");
    Place(file, dir / file.name);
    fs::create_symlink("../gone/x", dir / "out/" + file.name);
    Outcome run = Program("--option 1 --n 2 --to " + Quote(dir / "out") + " " + Quote(dir / file.name));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("which does not exist"), std::string::npos) << run.err;
    EXPECT_EQ(test_support::NamesIn(dir / "out"), std::set<std::string>{file.name});
    EXPECT_FALSE(fs::exists(dir / "gone"));
  }
}

// A pipe opened for reading waits for a writer; the run must report it at once and go on.
TEST(WriteSafety, PipesAreReportedWithoutBlockingAndTheRunGoesOn) {
  TempDir dir;
  fs::create_directory(dir / "out");
  test_support::WriteFile(dir / "data.csv", "a,b,c");
  for (const char* name : {"pipe.csv", "pipe.xlsx", "pipe.xls"}) ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
  fs::create_symlink("pipe.csv", dir / "link-to-pipe.txt");
  Outcome run = Program("--option 1 --n 2 --to " + Quote(dir / "out") + " " + Quote(dir / "pipe.csv") + " " +
                            Quote(dir / "pipe.xlsx") + " " + Quote(dir / "pipe.xls") + " " +
                            Quote(dir / "link-to-pipe.txt") + " " + Quote(dir / "data.csv"),
                        "", "timeout 20 ");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(test_support::NamesIn(dir / "out"), std::set<std::string>{"data.csv"});
  EXPECT_EQ(test_support::ReadFile(dir / "out/data.csv"), "a,c");
}

// A file size limit stands in for a full disk: each engine reports the system's reason.
TEST(WriteSafety, EveryEngineNamesTheCauseOfAFailedWrite) {
  for (const EngineFile& file : kEngineFiles) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    fs::create_directory(dir / "out");
    if (file.fixture) {
      Place(file, dir / file.name);
    } else {
      std::string big;
      for (int i = 0; i < 2000; ++i) big += "some,columns,of text\n";
      test_support::WriteFile(dir / file.name, big);
    }
    // ulimit -f counts blocks of 512 bytes in dash: 2 KiB, below each result's size.
    Outcome run = Program("--option 1 --n 2 --to " + Quote(dir / "out") + " " + Quote(dir / file.name),
                          "ulimit -f 4; trap '' XFSZ; ");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
    EXPECT_TRUE(test_support::NamesIn(dir / "out").empty());
  }
}

// True when the process has a file open under `folder` other than `except`.
bool WritesUnder(pid_t pid, const std::string& folder, const std::string& except) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with(folder + "/") && target != except) return true;
  }
  return false;
}

TEST(WriteSafety, ASignalInTheMiddleOfALargeWriteLeavesNothingBehind) {
  TempDir dir;
  // Large enough that the write lasts well beyond the moment the test sees it begin.
  std::string line = "0123456789,abcdefghijklmnopqrstuvwxyz,0123456789,abcdefghijklmnopqrstuvwxyz\n";
  std::string content;
  content.reserve(line.size() * 1'600'000);
  for (int i = 0; i < 1'600'000; ++i) content += line;
  test_support::WriteFile(dir / "big.csv", content);
  // Where the file system has unnamed files, a text result is one until it is complete, so even
  // SIGKILL, which no program can handle, leaves nothing.
  std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
  if (const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600); probe >= 0) {
    ::close(probe);
    signals.push_back(SIGKILL);
  }
  for (bool in_place : {false, true}) {
    for (int signal_number : signals) {
      SCOPED_TRACE(testing::Message() << (in_place ? "in place" : "to a folder") << ", signal " << signal_number);
      const std::string out = in_place ? dir.path() : dir / "out";
      fs::create_directories(out);
      const std::string bin = std::string(PELLARINE_BIN_DIR) + "/pellarine-cli";
      const std::string input = dir / "big.csv";
      std::vector<const char*> argv = {bin.c_str(), "--option", "1", "--n", "2"};
      if (in_place) {
        argv.push_back("--in-place");
      } else {
        argv.push_back("--to");
        argv.push_back(out.c_str());
      }
      argv.push_back(input.c_str());
      argv.push_back(nullptr);
      const pid_t child = ::fork();
      if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
        ::execv(bin.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
      }
      ASSERT_GT(child, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      bool writing = false;
      while (!(writing = WritesUnder(child, out, input)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(child, signal_number);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(writing);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal_number);
      const std::set<std::string> expected =
          in_place ? std::set<std::string>{"big.csv", "out"} : std::set<std::string>{};
      EXPECT_EQ(test_support::NamesIn(out), expected);
      EXPECT_EQ(fs::file_size(dir / "big.csv"), content.size());
    }
  }
}

}  // namespace
