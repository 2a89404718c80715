// The temporaries of a write under way are removed when a signal ends the process.
#include "core/write_guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "core/atomic_file.h"

namespace {

enum class Writer { kStream, kPath };

// Starts a child that writes `target` and stops in the middle, with its temporaries made; sends
// it `signal_number` and returns how it ended.
int InterruptedWrite(Writer writer, const std::string& target, int signal_number) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    core::RemoveTemporariesOnSignals();
    auto stop_here = [&] {
      (void)::write(ready[1], "x", 1);
      for (;;) ::pause();
    };
    try {
      if (writer == Writer::kStream) {
        core::WriteStreamAtomically(target, [&](int fd) {
          core::WriteAll(fd, std::string(1 << 20, 'x'), target);
          stop_here();
        });
      } else {
        core::WriteFileAtomically(target, [&](const std::string& temp) {
          test_support::WriteFile(temp, std::string(1 << 20, 'x'));
          test_support::WriteFile(temp + ".a1b2c3", "a library's own temporary");
          stop_here();
        });
      }
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, started ? signal_number : SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return started && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(WriteGuard, EachSignalRemovesTheTemporariesAndEndsWithItsStatus) {
  for (Writer writer : {Writer::kStream, Writer::kPath}) {
    for (bool replacing : {false, true}) {
      for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << (writer == Writer::kStream ? "stream" : "path")
                                        << (replacing ? " replacing" : " new") << " signal " << signal_number);
        test_support::TempDir dir;
        if (replacing) test_support::WriteFile(dir / "out.csv", "old");
        EXPECT_EQ(InterruptedWrite(writer, dir / "out.csv", signal_number), signal_number);
        EXPECT_EQ(test_support::NamesIn(dir.path()),
                  replacing ? std::set<std::string>{"out.csv"} : std::set<std::string>{});
        if (replacing) {
          EXPECT_EQ(test_support::ReadFile(dir / "out.csv"), "old");
        }
      }
    }
  }
}

}  // namespace
