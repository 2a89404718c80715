// Writes a file so that a failure leaves the destination as it was and nothing behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace core {

// Every write below goes to the target's final file: a symbolic link (chains and relative links
// included) is followed and stays as it was; a link that points nowhere is refused before
// anything is written. A folder or a read-only file is refused. The content is completed in a
// temporary beside the final file, which then takes its name. A replaced file keeps its
// permission bits, its owner and group where the process may set them, and its extended
// attributes (ACLs among them), and its new content is flushed to disk before the rename, the
// folder after it. A new file gets the permissions of the user's umask. On any failure the
// temporary is removed, the target is untouched and core::Error says why in the system's words.
// Temporaries are registered with RemoveTemporariesOnSignals (core/write_guard.h).

// For writers that need a path, such as libraries that create and rename files of their own:
// `write` creates the file at `temp_path`, inside a private folder beside the final file.
void WriteFileAtomically(const std::string& target, const std::function<void(const std::string& temp_path)>& write);

// For writers that write to an open descriptor: the file is unnamed (O_TMPFILE) until it is
// complete where the file system allows, so not even SIGKILL leaves it behind.
void WriteStreamAtomically(const std::string& target, const std::function<void(int fd)>& write);

// The same for content already in memory.
void WriteBytesAtomically(const std::string& target, std::string_view bytes);

// Writes all of `bytes` to `fd`, retrying interrupted and short writes; throws core::Error
// naming `path` and the system's reason.
void WriteAll(int fd, std::string_view bytes, std::string_view path);

}  // namespace core
