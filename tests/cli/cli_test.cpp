// pellarine-cli end to end: arguments, exit statuses, messages, and every option on real files.
#include "cli/cli.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/catalogue.h"
#include "common/temp_dir.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

using TempFolder = test_support::TempDir;

std::string Read(const std::string& path) { return test_support::ReadFile(path); }

void Write(const std::string& path, std::string_view content) { test_support::WriteFile(path, content); }

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome Cli(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "pellarine-cli");
  std::ostringstream out;
  std::ostringstream err;
  int status = RunCli(args, out, err, terminal);
  return {status, out.str(), err.str()};
}

// ---- every option, both output modes ---------------------------------------------------------

// Each delimiter kind, an empty line, blanks at the ends and a final line break.
constexpr std::string_view kContent = "a b c d e\n1,2, 3\t4\t5\t6,7, 8\n\n x--y--z \n";

struct EntryResult {
  int index;
  const char* txt;  // with --x 2 --y 3 --n 2 --char --
  const char* csv;
};

const EntryResult kResults[] = {
    {0, "a d e\r\n1,2,\r\n\r\n\r\n", "a b c d e\r\n1,7, 8\r\n\r\nx--y--z\r\n"},
    {1, "a c d e\r\n1,2, 8\r\n\r\n\r\n", "a b c d e\r\n1, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {2, "a\r\n1,2,\r\n\r\n\r\n", "a\r\n1,2,\r\n\r\n\r\n"},
    {3, "a b\r\n1,2, 3\t4\t5\t6,7,\r\n\r\nx--y--z\r\n", "a b\r\n1,2, 3\t4\t5\t6,7,\r\n\r\nx--y--z\r\n"},
    {4, "a b c\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {5, "a b c d e\r\n1\r\n\r\nx--y--z\r\n", "a b c d e\r\n1\r\n\r\nx--y--z\r\n"},
    {6, "a b c d e\r\n1,2\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2\r\n\r\nx--y--z\r\n"},
    {7, "a b c d e\r\n1,2, 3\t4\t5\t6\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2, 3\t4\t5\t6\r\n\r\nx--y--z\r\n"},
    {8, "a b c d e\r\n1,2\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2\r\n\r\nx--y--z\r\n"},
    {9, "a b c d e\r\n1,2, 3\t4\t5\t6,7\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2, 3\t4\t5\t6,7\r\n\r\nx--y--z\r\n"},
    {10, "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n",
     "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {11, "a b c d e\r\n1,2, 3\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2, 3\r\n\r\nx--y--z\r\n"},
    {12, "a b c d e\r\n1,2, 3\t4\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2, 3\t4\r\n\r\nx--y--z\r\n"},
    {13, "a b c d e\r\n1,2, 3\t4\t5\r\n\r\nx--y--z\r\n", "a b c d e\r\n1,2, 3\t4\t5\r\n\r\nx--y--z\r\n"},
    {14, "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y\r\n", "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nx--y\r\n"},
    {15, "b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {16, "c d e\r\n8\r\n\r\n\r\n", "c d e\r\n8\r\n\r\n\r\n"},
    {17, "d e\r\n\r\n\r\n\r\n", "d e\r\n\r\n\r\n\r\n"},
    {18, "a b c d e\r\n2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n2, 3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {19, "a b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {20, "a b c d e\r\n7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n7, 8\r\n\r\nx--y--z\r\n"},
    {21, "a b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n3\t4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {22, "a b c d e\r\n8\r\n\r\nx--y--z\r\n", "a b c d e\r\n8\r\n\r\nx--y--z\r\n"},
    {23, "a b c d e\r\n\r\n\r\nx--y--z\r\n", "a b c d e\r\n\r\n\r\nx--y--z\r\n"},
    {24, "a b c d e\r\n4\t5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n4\t5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {25, "a b c d e\r\n5\t6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n5\t6,7, 8\r\n\r\nx--y--z\r\n"},
    {26, "a b c d e\r\n6,7, 8\r\n\r\nx--y--z\r\n", "a b c d e\r\n6,7, 8\r\n\r\nx--y--z\r\n"},
    {27, "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nz\r\n", "a b c d e\r\n1,2, 3\t4\t5\t6,7, 8\r\n\r\nz\r\n"},
};

TEST(Cli, EveryOptionRewritesTxtAndCsvFilesInBothOutputModes) {
  static_assert(std::size(kResults) == batch::kOptionCount);
  for (const EntryResult& r : kResults) {
    for (bool in_place : {false, true}) {
      const std::string option = in_place ? std::string(batch::OptionTexts()[r.index]) : std::to_string(r.index);
      SCOPED_TRACE(option + (in_place ? " --in-place" : " --to"));
      TempFolder dir;
      fs::create_directory(dir / "out");
      Write(dir / "data.txt", kContent);
      Write(dir / "data.csv", kContent);
      std::vector<std::string> args = {"--option", option, "--x", "2", "--y", "3", "--n", "2", "--char", "--"};
      if (in_place) {
        args.emplace_back("--in-place");
      } else {
        args.insert(args.end(), {"--to", dir / "out"});
      }
      args.insert(args.end(), {dir / "data.txt", dir / "data.csv"});

      Outcome o = Cli(args);

      EXPECT_EQ(o.status, kExitOk);
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.out, "");
      const std::string results = in_place ? dir / "." : dir / "out";
      EXPECT_EQ(Read(results + "/data.txt"), r.txt);
      EXPECT_EQ(Read(results + "/data.csv"), r.csv);
      if (in_place) {
        EXPECT_TRUE(Names(dir / "out").empty());
      } else {
        EXPECT_EQ(Read(dir / "data.txt"), kContent);
        EXPECT_EQ(Read(dir / "data.csv"), kContent);
      }
    }
  }
}

// ---- refusals: nothing is touched ------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // {csv}, {out}, {missing} stand for paths in the test folder
  const char* err;
  bool usage_hint;  // followed by the pointer to --help
};

const RefusalCase kRefusals[] = {
    // The prompts' own checks and messages, naming the argument.
    {"x not numeric",
     {"--option", "0", "--x", "abc", "--y", "3", "--to", "{out}", "{csv}"},
     "pellarine-cli: --x 'abc': Must be a numeric entry.\n",
     false},
    {"y below x",
     {"--option", "0", "--x", "05", "--y", "3", "--to", "{out}", "{csv}"},
     "pellarine-cli: --y '3': Y must be greater than 05\n",
     false},
    {"y not numeric",
     {"--option", "0", "--x", "1", "--y", "z", "--to", "{out}", "{csv}"},
     "pellarine-cli: --y 'z': Must be a numeric entry.\n",
     false},
    {"x out of range",
     {"--option", "0", "--x", "40000", "--y", "1", "--to", "{out}", "{csv}"},
     "pellarine-cli: --x '40000': Must be a number from -32768 to 32767.\n",
     false},
    {"y out of range",
     {"--option", "0", "--x", "1", "--y", "-40000", "--to", "{out}", "{csv}"},
     "pellarine-cli: --y '-40000': Must be a number from -32768 to 32767.\n",
     false},
    {"n empty",
     {"--option", "1", "--n", "", "--to", "{out}", "{csv}"},
     "pellarine-cli: --n '': Must be a numeric entry.\n",
     false},
    {"n out of range",
     {"--option", "27", "--n", "99999", "--char", "x", "--to", "{out}", "{csv}"},
     "pellarine-cli: --n '99999': Must be a number from -32768 to 32767.\n",
     false},
    {"char empty",
     {"--option", "14", "--n", "1", "--char", "", "--to", "{out}", "{csv}"},
     "pellarine-cli: --char '': Must not be empty.\n",
     false},
    // The start checks, in their order.
    {"folder missing",
     {"--option", "2", "--to", "{missing}", "{csv}"},
     "pellarine-cli: Folder does not exist. Please select another folder.\n",
     false},
    {"folder is a file",
     {"--option", "2", "--to", "{csv}", "{csv}"},
     "pellarine-cli: Folder does not exist. Please select another folder.\n",
     false},
    {"folder missing and no files",
     {"--option", "2", "--to", "{missing}"},
     "pellarine-cli: Folder does not exist. Please select another folder.\n",
     false},
    {"no files", {"--option", "2", "--to", "{out}"}, "pellarine-cli: You forgot to select input file.\n", false},
    {"no files in place", {"--option", "2", "--in-place"}, "pellarine-cli: You forgot to select input file.\n", false},
    // Usage errors.
    {"no option", {"--to", "{out}", "{csv}"}, "pellarine-cli: --option OPTION is required\n", true},
    {"index too high",
     {"--option", "28", "--to", "{out}", "{csv}"},
     "pellarine-cli: no delete option '28': give an index 0-27 or a text of --list-options\n",
     true},
    {"negative index",
     {"--option", "-1", "--to", "{out}", "{csv}"},
     "pellarine-cli: no delete option '-1': give an index 0-27 or a text of --list-options\n",
     true},
    {"text in other case",
     {"--option", "delete nth column", "--n", "2", "--to", "{out}", "{csv}"},
     "pellarine-cli: no delete option 'delete nth column': give an index 0-27 or a text of --list-options\n",
     true},
    {"both outputs",
     {"--option", "2", "--to", "{out}", "--in-place", "{csv}"},
     "pellarine-cli: --to and --in-place exclude each other\n",
     true},
    {"no output", {"--option", "2", "{csv}"}, "pellarine-cli: say where results go: --to FOLDER or --in-place\n", true},
    {"x and y missing",
     {"--option", "0", "--n", "2", "--to", "{out}", "{csv}"},
     "pellarine-cli: 'Delete Between Start X Column and End Y Column' needs --x, --y\n",
     true},
    {"y missing",
     {"--option", "0", "--x", "2", "--to", "{out}", "{csv}"},
     "pellarine-cli: 'Delete Between Start X Column and End Y Column' needs --y\n",
     true},
    {"n missing",
     {"--option", "Delete Nth Column", "--x", "2", "--to", "{out}", "{csv}"},
     "pellarine-cli: 'Delete Nth Column' needs --n\n",
     true},
    {"char missing",
     {"--option", "27", "--n", "2", "--to", "{out}", "{csv}"},
     "pellarine-cli: 'Delete Everything Before Nth Specified Character' needs --char\n",
     true},
    {"unknown argument",
     {"--option", "2", "--in-place", "--fast", "{csv}"},
     "pellarine-cli: Unknown option 'fast'.\n",
     true},
    {"value missing",
     {"--option", "1", "--in-place", "{csv}", "--n"},
     "pellarine-cli: Missing value after '--n'.\n",
     true},
};

TEST(Cli, RefusedArgumentsAndFailedStartChecksTouchNoFile) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    fs::create_directory(dir / "out");
    Write(dir / "data.csv", "a,b,c\n");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a == "{csv}")
        args.push_back(dir / "data.csv");
      else if (a == "{out}")
        args.push_back(dir / "out");
      else if (a == "{missing}")
        args.push_back(dir / "missing");
      else
        args.push_back(a);
    }

    Outcome o = Cli(args);

    EXPECT_EQ(o.status, kExitUsage);
    std::string err = c.err;
    if (c.usage_hint) err += "Try 'pellarine-cli --help' for more information.\n";
    EXPECT_EQ(o.err, err);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Read(dir / "data.csv"), "a,b,c\n");
    EXPECT_TRUE(Names(dir / "out").empty());
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"data.csv", "out"}));
  }
}

// ---- argument forms --------------------------------------------------------------------------

struct FormCase {
  const char* name;
  std::vector<std::string> args;  // {csv} is a file holding a,b,c
  const char* result;
};

const FormCase kForms[] = {
    {"values an option does not use are not checked",
     {"--option", "5", "--x", "abc", "--n", "zzz", "--char", "", "--in-place", "{csv}"},
     "a"},
    {"x below 1 deletes from the first column",
     {"--option", "0", "--x", "-1", "--y", "1", "--in-place", "{csv}"},
     "b,c"},
    {"y equal to x", {"--option", "0", "--x", "3", "--y", "3", "--in-place", "{csv}"}, "a,b"},
    {"n of 0 deletes nothing", {"--option", "1", "--n", "0", "--in-place", "{csv}"}, "a,b,c"},
    {"blanks around a number", {"--option", "1", "--n", " 2 ", "--in-place", "{csv}"}, "a,c"},
    {"exact text", {"--option", "Delete Everything Before 1st Comma", "--in-place", "{csv}"}, "b,c"},
    {"equals forms, options after the file", {"{csv}", "--option=1", "--n=1", "--in-place"}, "b,c"},
    {"typed delimiter of two characters", {"--option", "14", "--n", "1", "--char", ",c", "--in-place", "{csv}"}, "a,b"},
    {"typed delimiter that looks like an option",
     {"--option", "27", "--n", "1", "--char", "-", "--in-place", "{csv}"},
     "a,b,c"},
};

TEST(Cli, ArgumentFormsReachTheRun) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Write(dir / "data.csv", "a,b,c");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{csv}" ? dir / "data.csv" : a);
    Outcome o = Cli(args);
    EXPECT_EQ(o.status, kExitOk) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Read(dir / "data.csv"), c.result);
  }
}

TEST(Cli, AFileNamedLikeAnOptionFollowsTheDoubleDash) {
  TempFolder dir;
  Write(dir / "-n.csv", "a,b,c");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  Outcome o = Cli({"--option", "1", "--n", "3", "--in-place", "--", "-n.csv"});
  fs::current_path(before);
  EXPECT_EQ(o.status, kExitOk) << o.err;
  EXPECT_EQ(Read(dir / "-n.csv"), "a,b");
}

TEST(Cli, FileNamesThatAreNotUtf8ReachTheEngineUnchanged) {
  TempFolder dir;
  fs::create_directory(dir / "out");
  const std::string name = "caf\xe9.csv";
  Write(dir / name, "a,b,c");
  Outcome o = Cli({"--option", "1", "--n", "1", "--to", dir / "out", dir / name});
  EXPECT_EQ(o.status, kExitOk) << o.err;
  EXPECT_EQ(Read(dir / ("out/" + name)), "b,c");
}

// The shell expands "--to ~/out" but not "--to=~/out"; both mean the home folder's out.
TEST(Cli, ATildeInTheOutputFolderIsTheHomeFolder) {
  TempFolder dir;
  fs::create_directory(dir / "out");
  Write(dir / "data.csv", "a,b,c");
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", dir.path().c_str(), 1);
  Outcome o = Cli({"--option", "1", "--n", "2", "--to=~/out", dir / "data.csv"});
  if (home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_EQ(o.status, kExitOk) << o.err;
  EXPECT_EQ(Read(dir / "out/data.csv"), "a,c");
}

// ---- reports, workbooks, progress ----------------------------------------------------------

TEST(Cli, AnErrorReportGivesStatus1AndTheOtherFilesStillRun) {
  TempFolder dir;
  Write(dir / "data.csv", "a,b,c");
  Outcome o = Cli({"--option", "1", "--n", "2", "--in-place", dir / "missing.csv", dir / "data.csv"});
  EXPECT_EQ(o.status, kExitReported);
  EXPECT_EQ(Read(dir / "data.csv"), "a,c");
  EXPECT_FALSE(fs::exists(dir / "missing.csv"));
  // The report's own text, with line breaks a terminal shows.
  EXPECT_NE(o.err.find("\nin Pellarine2021/08/31.modTXT.DeleteNthColumn at line "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("\n\nPlease email screenshot of this message to "), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\r'), std::string::npos);
  EXPECT_EQ(o.err.back(), '\n');
}

TEST(Cli, AFolderArgumentRunsEveryFileOfItsTreeAndExtNarrowsIt) {
  TempFolder dir;
  fs::create_directories(dir / "in/sub");
  fs::create_directory(dir / "out");
  Write(dir / "in/a.csv", "1,2,3");
  Write(dir / "in/sub/b.CSV", "4,5,6");
  Write(dir / "in/sub/c.txt", "7 8 9");
  Write(dir / "in/~d.csv", "x,y");  // a lock file that a folder scan leaves out

  Outcome all = Cli({"--option", "1", "--n", "2", "--to", dir / "out", dir / "in"});
  EXPECT_EQ(all.status, kExitOk) << all.err;
  EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a.csv", "b.CSV", "c.txt"}));
  EXPECT_EQ(Read(dir / "out/c.txt"), "7 9");

  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  Outcome csv = Cli({"--option", "1", "--n", "2", "--ext", "csv", "--to", dir / "out", dir / "in"});
  EXPECT_EQ(csv.status, kExitOk) << csv.err;
  EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a.csv", "b.CSV"}));
  EXPECT_EQ(Read(dir / "out/b.CSV"), "4,6");

  Outcome empty = Cli({"--option", "1", "--n", "2", "--ext", "", "--to", dir / "out", dir / "in"});
  EXPECT_EQ(empty.status, kExitUsage);
}

TEST(Cli, WorkbooksAreLeftAloneByTheTextOnlyOptions) {
  TempFolder dir;
  fs::create_directory(dir / "out");
  Write(dir / "book.xlsx", "not touched");
  Write(dir / "notes.md", "a,b");
  Outcome o = Cli({"--option", "5", "--to", dir / "out", dir / "book.xlsx", dir / "notes.md"});
  EXPECT_EQ(o.status, kExitOk);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(Names(dir / "out").empty());
  EXPECT_EQ(Read(dir / "book.xlsx"), "not touched");
}

TEST(Cli, AProgressLineShowsOnlyOnATerminalAndIsWipedAtTheEnd) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    TempFolder dir;
    Write(dir / "one.csv", "a,b");
    Write(dir / "two.csv", "a,b");
    Outcome o = Cli({"--option", "5", "--in-place", dir / "one.csv", dir / "two.csv"}, terminal);
    EXPECT_EQ(o.status, kExitOk);
    if (!terminal) {
      EXPECT_EQ(o.err, "");
      continue;
    }
    EXPECT_NE(o.err.find("1/2 (50%) one.csv"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("2/2 (100%) two.csv"), std::string::npos) << o.err;
    EXPECT_TRUE(o.err.ends_with("\r\033[K")) << o.err;
  }
}

// ---- listings --------------------------------------------------------------------------------

TEST(Cli, ListOptionsPrintsTheTextsInIndexOrder) {
  Outcome o = Cli({"--list-options"});
  EXPECT_EQ(o.status, kExitOk);
  EXPECT_EQ(o.err, "");
  std::string expected;
  for (std::string_view text : batch::OptionTexts()) expected += std::string(text) + "\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_TRUE(o.out.starts_with("Delete Between Start X Column and End Y Column\nDelete Nth Column\n"));
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  for (const char* arg : {"--help", "-h"}) {
    Outcome o = Cli({arg});
    EXPECT_EQ(o.status, kExitOk);
    EXPECT_TRUE(o.out.starts_with("Usage: pellarine-cli --option OPTION")) << o.out;
    EXPECT_EQ(o.err, "");
  }
  Outcome o = Cli({"--version"});
  EXPECT_EQ(o.status, kExitOk);
  EXPECT_TRUE(o.out.starts_with("pellarine-cli ")) << o.out;
}

// ---- the program itself ----------------------------------------------------------------------

struct ProgramCase {
  const char* args;  // {csv}, {missing} and {missing.csv} are replaced by quoted paths
  int status;
};

TEST(CliProgram, ExitStatusesOfTheBuiltProgram) {
  const ProgramCase cases[] = {
      {"--list-options", 0},
      {"--option 1 --n 2 --in-place {csv}", 0},
      {"--option 1 --n 2 --in-place {missing.csv} {csv}", 1},
      {"--option 1 --n 2 --to {missing} {csv}", 2},
      {"--option 1 --in-place {csv}", 2},
      {"--bogus", 2},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.args);
    TempFolder dir;
    Write(dir / "data.csv", "a,b,c");
    std::string args = c.args;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{csv}", dir / "data.csv"},
                              {"{missing}", dir / "missing"},
                              {"{missing.csv}", dir / "missing.csv"}}) {
      auto at = args.find(key);
      if (at != std::string::npos) args.replace(at, key.size(), "'" + value + "'");
    }
    const std::string command = std::string("'") + PELLARINE_BIN_DIR + "/pellarine-cli' " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int raw = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    if (std::string_view(c.args) == "--list-options") {
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 28);
    } else if (c.status == 0) {
      EXPECT_EQ(Read(dir / "data.csv"), "a,c");
    }
  }
}

}  // namespace
}  // namespace cli
