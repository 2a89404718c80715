// pellarine-cli: the batch run driven by command-line arguments instead of a window.
#include "cli/cli.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCommandLineParser>
#include <QStringList>

#include "batch/batch_run.h"
#include "batch/catalogue.h"
#include "batch/run_host.h"
#include "batch/run_texts.h"
#include "cli/arguments.h"
#include "core/dialogs.h"
#include "core/paths.h"
#include "file_list/file_arguments.h"

namespace cli {
namespace {

constexpr std::string_view kProgram = "pellarine-cli";

// The indices --option takes, as the help and the errors write them: "0-27".
std::string IndexRange() { return "0-" + std::to_string(batch::kOptionCount - 1); }

// The indices of the options the predicate picks, as prose: "0", "14 and 27", "1, 14 and 27".
template <typename Predicate>
std::string Indices(std::string_view noun, Predicate picks) {
  std::vector<std::string> found;
  for (int i = 0; i < batch::kOptionCount; ++i)
    if (picks(batch::Options()[static_cast<std::size_t>(i)])) found.push_back(std::to_string(i));
  std::string text(noun);
  if (found.size() > 1) text += 's';
  for (std::size_t i = 0; i < found.size(); ++i) {
    text += i == 0 ? " " : i + 1 == found.size() ? " and " : ", ";
    text += found[i];
  }
  return text;
}

// The help text; each @MARK@ stands for what the catalogue says (see Usage).
constexpr std::string_view kUsageTemplate =
    R"(Usage: pellarine-cli --option OPTION [--x X] [--y Y] [--n N] [--char TEXT]
                     (--to FOLDER | --in-place) FILE...
  or:  pellarine-cli --list-options
Apply one of Pellarine's @COUNT@ delete options to every FILE, in the order given.
TXT and CSV files are rewritten line by line. XLS, XLSX and ODS workbooks
get their columns deleted by @WORKBOOK@ and are left alone by the others.
Files with any other extension are skipped.

  --option OPTION   the delete option: its index @RANGE@ or its exact text
  --x X             first column to delete, for @XY@
  --y Y             last column to delete, for @XY@; not less than X
  --n N             N, for @N@
  --char TEXT       the delimiter, for @CHAR@; not empty
  --to FOLDER       write each result into FOLDER under its input's name
  --in-place        replace each input file with its result
  --ext EXT         a FILE that is a folder adds the files of its whole tree;
                    with --ext, only those whose names end in .EXT
  --list-options    print the @COUNT@ options, one a line, in index order
  -h, --help        print this help and exit
      --version     print the version and exit

Values an option does not use are ignored. Numbers are read as the current
locale writes them and rounded to whole numbers, halves to even; they must
lie in -32768..32767.

Exit status: 0 when no error report was printed, 1 when at least one was,
2 for a usage error or a failed start check (then no file is touched).
)";

std::string Usage() {
  using batch::OptionPrompts;
  using batch::OptionSpec;
  const std::pair<std::string_view, std::string> marks[] = {
      {"@COUNT@", std::to_string(batch::kOptionCount)},
      {"@RANGE@", IndexRange()},
      {"@WORKBOOK@",
       Indices("option", [](const OptionSpec& o) { return o.workbook != batch::WorkbookOperation::None; })},
      {"@XY@", Indices("option", [](const OptionSpec& o) { return o.prompts == OptionPrompts::XAndY; })},
      {"@N@", Indices("option",
                      [](const OptionSpec& o) {
                        return o.prompts == OptionPrompts::N || o.prompts == OptionPrompts::NAndCharacter;
                      })},
      {"@CHAR@", Indices("option", [](const OptionSpec& o) { return o.prompts == OptionPrompts::NAndCharacter; })},
  };
  std::string text(kUsageTemplate);
  for (const auto& [mark, value] : marks) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

// stderr, with a progress line on terminals that other output first wipes.
class ErrorStream {
 public:
  ErrorStream(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

  void Line(std::string_view text) {
    EndProgress();
    err_ << text << '\n';
    err_.flush();
  }
  void Progress(std::string_view text) {
    if (!terminal_) return;
    err_ << "\r\033[K" << text;
    err_.flush();
    progress_shown_ = true;
  }
  void EndProgress() {
    if (!progress_shown_) return;
    err_ << "\r\033[K";
    err_.flush();
    progress_shown_ = false;
  }

 private:
  std::ostream& err_;
  bool terminal_;
  bool progress_shown_ = false;
};

// What the window would hold, as the arguments give it.
class CliHost : public batch::RunHost {
 public:
  CliHost(std::string selector, std::vector<std::string> files, bool to_folder, bool in_place, std::string folder,
          ErrorStream& err, std::int64_t& started)
      : selector_(std::move(selector)),
        files_(std::move(files)),
        to_folder_(to_folder),
        in_place_(in_place),
        folder_(std::move(folder)),
        err_(err),
        started_(started) {}

  bool SaveToFolder() const override { return to_folder_; }
  bool SaveInPlace() const override { return in_place_; }
  std::string FolderText() const override { return folder_; }
  std::string SelectorText() const override { return selector_; }
  std::int64_t ListCount() const override { return static_cast<std::int64_t>(files_.size()); }
  std::string ListItem(std::int64_t index) const override { return files_.at(static_cast<std::size_t>(index - 1)); }
  void SetBusy(bool) override {}
  void SetProgressText(std::string_view) override {}

  // The run sets the bar as each file starts and back to 0 at the end.
  void SetProgress(double value) override {
    if (value <= 0) {
      err_.EndProgress();
      return;
    }
    ++started_;
    const auto index = static_cast<std::size_t>(started_ - 1);
    std::string line = std::string(kProgram) + ": " + std::to_string(started_) + "/" + std::to_string(files_.size()) +
                       " (" + std::to_string(static_cast<int>(value)) + "%) ";
    if (index < files_.size()) line += core::GetFileName(files_[index]);
    err_.Progress(line);
  }

 private:
  std::string selector_;
  std::vector<std::string> files_;
  bool to_folder_;
  bool in_place_;
  std::string folder_;
  ErrorStream& err_;
  std::int64_t& started_;  // files begun, shared with the dialogs
};

// Speaks for the run on stderr. The answers come as data, so the run never asks; before the
// first file only the start checks speak, and they stop the run.
class CliDialogs : public core::Dialogs {
 public:
  CliDialogs(const std::int64_t& files_started, ErrorStream& err) : files_started_(files_started), err_(err) {}

  void Message(std::string_view text) override {
    if (text == batch::kDone) return;  // success is quiet; the exit status says it
    if (files_started_ == 0) stopped_ = true;
    err_.Line(std::string(kProgram) + ": " + std::string(text));
  }

  std::optional<std::string> InputBox(std::string_view, std::string_view) override {
    stopped_ = true;
    return std::nullopt;
  }

  bool AskYesNo(std::string_view) override { return false; }

  void ErrorReport(std::string_view report) override {
    ++reports_;
    // The report's own words; its carriage returns become line breaks a terminal shows.
    std::string text;
    for (std::size_t i = 0; i < report.size(); ++i) {
      if (report[i] == '\r') {
        text += '\n';
        if (i + 1 < report.size() && report[i + 1] == '\n') ++i;
      } else {
        text += report[i];
      }
    }
    err_.Line(text);
  }

  bool stopped() const { return stopped_; }
  int reports() const { return reports_; }

 private:
  const std::int64_t& files_started_;
  ErrorStream& err_;
  bool stopped_ = false;
  int reports_ = 0;
};

int UsageError(std::ostream& err, std::string_view text) {
  err << kProgram << ": " << text << '\n' << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

// An index of the catalogue or an exact display text.
std::optional<int> ResolveOption(const std::string& value) {
  const std::size_t digits = std::to_string(batch::kOptionCount - 1).size();
  if (!value.empty() && value.size() <= digits && value.find_first_not_of("0123456789") == std::string::npos) {
    int index = std::stoi(value);
    if (index < batch::kOptionCount) return index;
    return std::nullopt;
  }
  return batch::OptionIndex(value);
}

// The FILE arguments as bytes, in the order given.
std::vector<std::string> FileArguments(const QStringList& file_args) {
  std::vector<std::string> files;
  files.reserve(static_cast<std::size_t>(file_args.size()));
  for (const QString& arg : file_args) files.push_back(EncodeArgument(arg));
  return files;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  QStringList qargs;
  for (const auto& a : args) qargs << DecodeArgument(a);
  if (qargs.isEmpty()) qargs << QString::fromUtf8(kProgram.data(), static_cast<qsizetype>(kProgram.size()));

  QCommandLineParser parser;
  const QCommandLineOption option_opt("option", "", "OPTION");
  const QCommandLineOption x_opt("x", "", "X");
  const QCommandLineOption y_opt("y", "", "Y");
  const QCommandLineOption n_opt("n", "", "N");
  const QCommandLineOption char_opt("char", "", "TEXT");
  const QCommandLineOption to_opt("to", "", "FOLDER");
  const QCommandLineOption in_place_opt("in-place");
  const QCommandLineOption ext_opt("ext", "", "EXT");
  const QCommandLineOption list_opt("list-options");
  const QCommandLineOption help_opt(QStringList{"h", "help"});
  const QCommandLineOption version_opt("version");
  parser.addOptions(
      {option_opt, x_opt, y_opt, n_opt, char_opt, to_opt, in_place_opt, ext_opt, list_opt, help_opt, version_opt});
  if (!parser.parse(qargs)) return UsageError(err, EncodeArgument(parser.errorText()));

  if (parser.isSet(help_opt)) {
    out << Usage();
    return kExitOk;
  }
  if (parser.isSet(version_opt)) {
    out << kProgram << ' ' << PELLARINE_VERSION << '\n';
    return kExitOk;
  }
  if (parser.isSet(list_opt)) {
    for (std::string_view text : batch::OptionTexts()) out << text << '\n';
    return kExitOk;
  }

  if (!parser.isSet(option_opt)) return UsageError(err, "--option OPTION is required");
  const std::string option_value = EncodeArgument(parser.value(option_opt));
  const std::optional<int> index = ResolveOption(option_value);
  if (!index)
    return UsageError(
        err, "no delete option '" + option_value + "': give an index " + IndexRange() + " or a text of --list-options");
  const batch::OptionSpec& option = batch::Options()[*index];

  const bool to_folder = parser.isSet(to_opt);
  const bool in_place = parser.isSet(in_place_opt);
  if (to_folder && in_place) return UsageError(err, "--to and --in-place exclude each other");
  if (!to_folder && !in_place) return UsageError(err, "say where results go: --to FOLDER or --in-place");
  std::optional<std::string> extension;
  if (parser.isSet(ext_opt)) {
    extension = EncodeArgument(parser.value(ext_opt));
    // "*." would match only names ending in a dot here, which is never what was meant.
    if (extension->empty()) return UsageError(err, "--ext needs an extension, such as txt");
  }

  // The answers the option's prompts would ask for, from their arguments.
  struct Argument {
    batch::AnswerField field;
    const QCommandLineOption& option;
    std::string_view name;
    std::string batch::Answers::*answer;
  };
  const Argument arguments[] = {
      {batch::AnswerField::X, x_opt, "--x", &batch::Answers::x},
      {batch::AnswerField::Y, y_opt, "--y", &batch::Answers::y},
      {batch::AnswerField::N, n_opt, "--n", &batch::Answers::n},
      {batch::AnswerField::Character, char_opt, "--char", &batch::Answers::character},
  };
  const auto needed = [&](batch::AnswerField field) {
    switch (option.prompts) {
      case batch::OptionPrompts::XAndY: return field == batch::AnswerField::X || field == batch::AnswerField::Y;
      case batch::OptionPrompts::N: return field == batch::AnswerField::N;
      case batch::OptionPrompts::NAndCharacter:
        return field == batch::AnswerField::N || field == batch::AnswerField::Character;
      case batch::OptionPrompts::None: return false;
    }
    return false;
  };
  batch::Answers answers;
  std::string missing;
  for (const Argument& argument : arguments) {
    if (!needed(argument.field)) continue;
    if (!parser.isSet(argument.option)) {
      if (!missing.empty()) missing += ", ";
      missing += argument.name;
      continue;
    }
    answers.*argument.answer = EncodeArgument(parser.value(argument.option));
  }
  if (!missing.empty()) return UsageError(err, "'" + std::string(option.text) + "' needs " + missing);

  ErrorStream errors(err, err_is_terminal);
  std::int64_t files_started = 0;
  CliDialogs dialogs(files_started, errors);
  // The list the run goes through: folders expand to the files of their tree, as a dropped folder does.
  std::vector<std::string> files =
      file_list::ExpandFileArguments(FileArguments(parser.positionalArguments()), extension, dialogs);
  CliHost host(std::string(option.text), std::move(files), to_folder, in_place,
               to_folder ? core::ExpandHome(EncodeArgument(parser.value(to_opt))) : std::string(), errors,
               files_started);
  batch::BatchRun run(host, dialogs);
  if (const auto refusal = run.Run(answers)) {
    for (const Argument& argument : arguments) {
      if (argument.field != refusal->field) continue;
      errors.Line(std::string(kProgram) + ": " + std::string(argument.name) + " '" + answers.*argument.answer +
                  "': " + refusal->why);
    }
    return kExitUsage;
  }

  if (dialogs.stopped()) return kExitUsage;
  return dialogs.reports() > 0 ? kExitReported : kExitOk;
}

}  // namespace cli
