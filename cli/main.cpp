// Entry point of pellarine-cli.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "cli/cli.h"
#include "core/write_guard.h"

int main(int argc, char** argv) {
  // Taken before QCoreApplication sees them, as the raw bytes the shell passed.
  std::vector<std::string> args(argv, argv + argc);
  QCoreApplication app(argc, argv);
  core::RemoveTemporariesOnSignals();
  return cli::RunCli(args, std::cout, std::cerr, ::isatty(::fileno(stderr)) == 1);
}
