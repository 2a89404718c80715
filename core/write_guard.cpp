// Temporary files of the writes under way, removed when the process is ended by a signal.
#include "core/write_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace core {
namespace {

// A signal handler may only touch what it can read without locks: fixed slots, each claimed and
// published through its state, with the path in a plain array.
enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  bool is_folder = false;
  char path[PATH_MAX] = {};
};

constexpr int kSlots = 8;
Slot g_slots[kSlots];

// Unlinks every entry of a folder the program created for one write (no subfolders are made in
// it), then the folder. Only async-signal-safe calls: open, getdents64, unlinkat, rmdir.
void RemoveFolderTree(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ::unlinkat(fd, name, 0);
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

void RemoveAll() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kActive) continue;
    if (slot.is_folder) {
      RemoveFolderTree(slot.path);
    } else {
      ::unlink(slot.path);
    }
  }
}

void OnSignal(int signal_number) {
  const int saved = errno;
  RemoveAll();
  errno = saved;
  // SA_RESETHAND has put back the default action; the signal stays blocked until this returns,
  // and then ends the process with the status the shell expects for it.
  ::raise(signal_number);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

PendingTemporary::PendingTemporary(const std::string& path, bool is_folder) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].is_folder = is_folder;
    g_slots[i].state.store(kActive);
    slot_ = i;
    return;
  }
}

PendingTemporary::~PendingTemporary() {
  if (slot_ >= 0) g_slots[slot_].state.store(kFree);
}

}  // namespace core
