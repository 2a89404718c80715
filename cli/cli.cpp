// pellarine-cli: the batch run driven by command-line arguments instead of a window.
#include "cli/cli.h"

#include <optional>
#include <set>
#include <string_view>

#include <QCommandLineParser>
#include <QStringList>

#include "batch/batch_run.h"
#include "batch/catalogue.h"
#include "batch/run_host.h"
#include "batch/run_texts.h"
#include "cli/arguments.h"
#include "core/dialogs.h"
#include "file_list/file_arguments.h"
#include "text_engine/paths.h"

namespace cli {
namespace {

constexpr std::string_view kProgram = "pellarine-cli";

constexpr std::string_view kUsage =
    R"(Usage: pellarine-cli --option OPTION [--x X] [--y Y] [--n N] [--char TEXT]
                     (--to FOLDER | --in-place) FILE...
  or:  pellarine-cli --list-options
Apply one of Pellarine's 28 delete options to every FILE, in the order given.
TXT and CSV files are rewritten line by line. XLS and XLSX workbooks get
their columns deleted by options 0 and 1 and are left alone by the others.
Files with any other extension are skipped.

  --option OPTION   the delete option: its index 0-27 or its exact text
  --x X             first column to delete, for option 0
  --y Y             last column to delete, for option 0; not less than X
  --n N             N, for options 1, 14 and 27
  --char TEXT       the delimiter, for options 14 and 27; not empty
  --to FOLDER       write each result into FOLDER under its input's name
  --in-place        replace each input file with its result
  --ext EXT         a FILE that is a folder adds the files of its whole tree;
                    with --ext, only those whose names end in .EXT
  --list-options    print the 28 options, one a line, in index order
  -h, --help        print this help and exit
      --version     print the version and exit

Values an option does not use are ignored. Numbers are read as the current
locale writes them and rounded to whole numbers, halves to even; they must
lie in -32768..32767.

Exit status: 0 when no error report was printed, 1 when at least one was,
2 for a usage error or a failed start check (then no file is touched).
)";

// The value an argument gives to one of the run's prompts.
struct PromptAnswer {
  std::string_view prompt;
  std::string_view argument;  // "--x", ...
  std::string value;
  // What to say when the run asks again without saying why (the window's N and character
  // prompts just ask again; a command line cannot).
  std::string_view refusal;
};

constexpr std::string_view kMustNotBeEmpty = "Must not be empty.";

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
    if (index < files_.size()) line += text_engine::GetFileName(files_[index]);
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

// Answers the prompts from the arguments, once each: a prompt asked again means its value was
// refused, and the run is cancelled instead of asking forever.
class CliDialogs : public core::Dialogs {
 public:
  CliDialogs(std::vector<PromptAnswer> answers, const std::int64_t& files_started, ErrorStream& err)
      : answers_(std::move(answers)), files_started_(files_started), err_(err) {}

  void Message(std::string_view text) override {
    if (text == batch::kDone) return;  // success is quiet; the exit status says it
    if (files_started_ > 0) {
      err_.Line(std::string(kProgram) + ": " + std::string(text));
      return;
    }
    // Before the first file only start checks and refused values speak.
    stopped_ = true;
    if (refused_) return;  // the run repeats itself while it winds down
    said_since_ask_ = true;
    err_.Line(std::string(kProgram) + ": " + About(current_) + std::string(text));
  }

  std::optional<std::string> InputBox(std::string_view prompt, std::string_view) override {
    const PromptAnswer* answer = nullptr;
    for (const auto& a : answers_)
      if (a.prompt == prompt) answer = &a;
    if (answer == nullptr || asked_.count(std::string(prompt)) > 0) {
      if (!said_since_ask_ && !refused_) {
        err_.Line(std::string(kProgram) + ": " +
                  (answer ? About(answer) + std::string(answer->refusal)
                          : "no argument answers the prompt '" + std::string(prompt) + "'"));
      }
      refused_ = true;
      stopped_ = true;
      return std::nullopt;
    }
    asked_.insert(std::string(prompt));
    current_ = answer;
    said_since_ask_ = false;
    return answer->value;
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
  static std::string About(const PromptAnswer* answer) {
    if (answer == nullptr) return {};
    return std::string(answer->argument) + " '" + answer->value + "': ";
  }

  std::vector<PromptAnswer> answers_;
  const std::int64_t& files_started_;
  ErrorStream& err_;
  std::set<std::string> asked_;
  const PromptAnswer* current_ = nullptr;
  bool said_since_ask_ = false;
  bool refused_ = false;
  bool stopped_ = false;
  int reports_ = 0;
};

int UsageError(std::ostream& err, std::string_view text) {
  err << kProgram << ": " << text << '\n' << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

// An index 0-27 or an exact display text.
std::optional<int> ResolveOption(const std::string& value) {
  if (!value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos) {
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
    out << kUsage;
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
    return UsageError(err, "no delete option '" + option_value + "': give an index 0-27 or a text of --list-options");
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

  std::vector<PromptAnswer> answers;
  std::string missing;
  auto need = [&](const QCommandLineOption& opt, std::string_view prompt, std::string_view argument,
                  std::string_view refusal) {
    if (!parser.isSet(opt)) {
      if (!missing.empty()) missing += ", ";
      missing += argument;
      return;
    }
    answers.push_back({prompt, argument, EncodeArgument(parser.value(opt)), refusal});
  };
  switch (option.prompts) {
    case batch::OptionPrompts::XAndY:
      need(x_opt, batch::kPromptX, "--x", batch::kMustBeNumeric);
      need(y_opt, batch::kPromptY, "--y", batch::kMustBeNumeric);
      break;
    case batch::OptionPrompts::N:
      need(n_opt, batch::kPromptN, "--n", batch::kMustBeNumeric);
      break;
    case batch::OptionPrompts::NAndCharacter:
      need(n_opt, batch::kPromptN, "--n", batch::kMustBeNumeric);
      need(char_opt, batch::kPromptCharacter, "--char", kMustNotBeEmpty);
      break;
    case batch::OptionPrompts::None:
      break;
  }
  if (!missing.empty()) return UsageError(err, "'" + std::string(option.text) + "' needs " + missing);

  ErrorStream errors(err, err_is_terminal);
  std::int64_t files_started = 0;
  CliDialogs dialogs(std::move(answers), files_started, errors);
  // The list the run goes through: folders expand to the files of their tree, as a dropped folder does.
  std::vector<std::string> files =
      file_list::ExpandFileArguments(FileArguments(parser.positionalArguments()), extension, dialogs);
  CliHost host(std::string(option.text), std::move(files), to_folder, in_place,
               to_folder ? text_engine::ExpandHome(EncodeArgument(parser.value(to_opt))) : std::string(), errors, files_started);
  batch::BatchRun run(host, dialogs);
  run.PushButton3_Click();

  if (dialogs.stopped()) return kExitUsage;
  return dialogs.reports() > 0 ? kExitReported : kExitOk;
}

}  // namespace cli
