// Temporary files of the writes under way, removed when the process is ended by a signal.
#pragma once

#include <string>

namespace core {

// Installs handlers for SIGINT, SIGTERM and SIGHUP (a signal the process ignores stays ignored)
// that remove every registered temporary and then end the process with the signal's usual
// status. The window and the command line call this once at start.
void RemoveTemporariesOnSignals();

// Registers a temporary file, or a temporary folder with whatever is in it, for removal on one
// of those signals while this object lives. Registration does not remove anything by itself.
class PendingTemporary {
 public:
  PendingTemporary(const std::string& path, bool is_folder);
  ~PendingTemporary();
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace core
