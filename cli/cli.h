// pellarine-cli: the batch run driven by command-line arguments instead of a window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;        // no error report was shown
inline constexpr int kExitReported = 1;  // at least one error report was shown
inline constexpr int kExitUsage = 2;     // a usage error or a failed start check: no file touched

// Runs the command line `args` (args[0] is the program name, the rest as the shell passed them)
// and returns the exit status. Help and the option list go to `out`; messages, error reports and,
// when `err_is_terminal`, a progress line go to `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal);

}  // namespace cli
