// The "Start Deleting" run against a fake window, scripted dialogs and recording engines.
#include "batch/batch_run.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/catalogue.h"
#include "core/error.h"
#include "core/error_report.h"
#include "core/scripted_dialogs.h"

namespace batch {
namespace {

using Log = std::vector<std::string>;

// The window as the run sees it. Everything the run changes goes to the shared log.
class FakeHost : public RunHost {
 public:
  // The log is held by reference, so the test's log must outlive the host.
  explicit FakeHost(Log& log) : log_(log) {}

  bool SaveToFolder() const override { return to_folder; }
  bool SaveInPlace() const override { return in_place; }
  std::string FolderText() const override { return folder; }
  // When selector_source is set, it is read on every call instead of the fixed text, so a test can
  // change the selection during a run.
  std::string SelectorText() const override { return selector_source ? selector_source() : selector; }
  // `count` overrides the list size so a long list need not be stored; item_source then supplies
  // the items.
  std::int64_t ListCount() const override { return count ? *count : static_cast<std::int64_t>(items.size()); }
  std::string ListItem(std::int64_t index) const override {
    // List indexes start at 1: index 1 reads items[0].
    return item_source ? item_source(index) : items.at(static_cast<std::size_t>(index - 1));
  }
  void SetBusy(bool busy) override { log_.push_back(busy ? "busy on" : "busy off"); }
  // Each value goes both to `progress` for numeric checks and to the log as text for checks of
  // order.
  void SetProgress(double value) override {
    progress.push_back(value);
    std::ostringstream text;
    text << "progress " << value;
    log_.push_back(text.str());
  }
  void SetProgressText(std::string_view text) override { log_.push_back("bar text " + std::string(text)); }

  bool to_folder = false;
  bool in_place = true;
  std::string folder;
  std::string selector;
  std::function<std::string()> selector_source;
  std::vector<std::string> items;
  std::optional<std::int64_t> count;
  std::function<std::string(std::int64_t)> item_source;
  std::vector<double> progress;

 private:
  Log& log_;
};

// Scripted dialogs that also write into the shared log, so order against the host shows.
class LoggingDialogs : public core::ScriptedDialogs {
 public:
  explicit LoggingDialogs(Log& log) : log_(log) {}
  void Message(std::string_view text) override {
    log_.push_back("! " + std::string(text));
    // After logging, the base class keeps its own record of messages, reports and events, which
    // the tests also read.
    ScriptedDialogs::Message(text);
  }
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override {
    log_.push_back("? " + std::string(prompt) + "|" + std::string(title));
    // Answers come from the queue filled by QueueInput; a nullopt there stands for Cancel.
    return ScriptedDialogs::InputBox(prompt, title);
  }
  void ErrorReport(std::string_view report) override {
    log_.push_back("report");
    ScriptedDialogs::ErrorReport(report);
  }

 private:
  Log& log_;
};

class RecordingEngines : public Engines {
 public:
  // These are the objects the run must pass on in every EngineContext; in the tests they are the
  // host and the logging dialogs.
  RecordingEngines(const core::OutputChoice& output, const core::Dialogs& dialogs)
      : output_(output), dialogs_(dialogs) {}

  void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter,
                       const core::EngineContext& ctx) override {
    // Each call is recorded as its name, path, numbers and the delimiter in brackets, for example
    // "NthColumn /d/a.txt 3 [ ]".
    Record(ctx, path, "NthColumn " + Text(path) + " " + std::to_string(n) + " [" + Text(delimiter) + "]");
  }
  void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                     const core::EngineContext& ctx) override {
    Record(ctx, path,
           "StartXY " + Text(path) + " " + std::to_string(x) + " " + std::to_string(y) + " [" + Text(delimiter) + "]");
  }
  void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                            const core::EngineContext& ctx) override {
    Record(ctx, path, "After " + Text(path) + " " + std::to_string(n) + " [" + Text(delimiter) + "]");
  }
  void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                             const core::EngineContext& ctx) override {
    Record(ctx, path, "Before " + Text(path) + " " + std::to_string(n) + " [" + Text(delimiter) + "]");
  }
  void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx) override {
    Record(ctx, path, "NthColumnExcel " + Text(path) + " " + std::to_string(n));
  }
  void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y,
                          const core::EngineContext& ctx) override {
    Record(ctx, path, "StartXYExcel " + Text(path) + " " + std::to_string(x) + " " + std::to_string(y));
  }

  std::vector<std::string> calls;
  // The hook runs after the call is recorded, so a call whose hook throws still appears in
  // `calls`.
  std::function<void(std::string_view path)> on_call;  // may throw, or click again

 private:
  static std::string Text(std::string_view s) { return std::string(s); }
  void Record(const core::EngineContext& ctx, std::string_view path, std::string call) {
    // Engines must see the window's own output choice and dialogs, read when they save.
    EXPECT_EQ(&ctx.output, &output_);
    EXPECT_EQ(&ctx.dialogs, &dialogs_);
    calls.push_back(std::move(call));
    if (on_call) on_call(path);
  }
  const core::OutputChoice& output_;
  const core::Dialogs& dialogs_;
};

// These are the dialog lines as LoggingDialogs writes them: "? prompt|title" for an input box and
// "! text" for a message.
const std::string kAskX = "? Enter X: |Input X";
const std::string kAskY = "? Enter Y: |Input Y";
const std::string kAskN = "? Enter Nth: |Input Nth";
const std::string kAskChar = "? Enter character: |Input Character";
const std::string kNumeric = "! Must be a numeric entry.";
const std::string kRange = "! Must be a number from -32768 to 32767.";
const std::string kDone = "! Done.";
const std::string kNoFolder = "! Folder does not exist. Please select another folder.";
const std::string kNoFiles = "! You forgot to select input file.";

const char* const kBetween = "Delete Between Start X Column and End Y Column";
const char* const kNth = "Delete Nth Column";
const char* const kAfterNth = "Delete Everything After Nth Specified Character";
const char* const kBeforeNth = "Delete Everything Before Nth Specified Character";

// This builds the report expected when a failure is caught in Form1.PushButton3_Click at the given
// step.
std::string Report(std::string_view description, int step) {
  return core::ComposeErrorReport(description, "Form1.PushButton3_Click", step);
}

class BatchRunTest : public testing::Test {
 protected:
  void Run(std::vector<std::optional<std::string>> answers = {}) {
    // Answers are queued before the click, and each input box takes the next one in order.
    for (auto& a : answers) dialogs.QueueInput(std::move(a));
    run.PushButton3_Click();
  }
  // Only what the dialogs showed and asked, in order.
  Log DialogLog() const {
    Log out;
    for (const auto& e : log)
      if (e[0] == '?' || e[0] == '!') out.push_back(e);
    return out;
  }

  // The members are built in declaration order, and each refers to ones declared above it, so this
  // order must stay.
  Log log;
  FakeHost host{log};
  LoggingDialogs dialogs{log};
  RecordingEngines engines{host, dialogs};
  BatchRun run{host, dialogs, engines};
};

// ---- start checks --------------------------------------------------------------------------

enum class Folder { Existing, Missing, AFile, Empty };

struct StartCase {
  const char* name;
  bool to_folder;
  bool in_place;
  Folder folder;
  bool with_files;
  Log dialog_log;
};

TEST_F(BatchRunTest, StartChecksComeBeforeAnythingElse) {
  const std::filesystem::path base = std::filesystem::path(testing::TempDir()) / "batch_run_start";
  std::filesystem::create_directories(base / "out");
  // The file lets a folder text name something that exists but is not a directory.
  std::ofstream(base / "file.txt") << "x";

  // Taken together, the cases show that the folder is checked before the list, and is checked
  // unless in_place is set. For example, "in place, folder missing" still runs, while "neither
  // option, no folder" stops at the folder message.
  const StartCase cases[] = {
      {"folder missing, empty list", true, false, Folder::Missing, false, {kNoFolder}},
      {"in place, no folder text, empty list", false, true, Folder::Empty, false, {kNoFiles}},
      {"folder names a file", true, false, Folder::AFile, true, {kNoFolder}},
      {"folder exists, empty list", true, false, Folder::Existing, false, {kNoFiles}},
      {"folder exists", true, false, Folder::Existing, true, {kAskN, kDone}},
      {"in place, folder missing", false, true, Folder::Missing, true, {kAskN, kDone}},
      // Only the folder is tested, not which option names it.
      {"neither option, folder exists", false, false, Folder::Existing, true, {kAskN, kDone}},
      {"neither option, no folder", false, false, Folder::Empty, true, {kNoFolder}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    FakeHost host(log);
    LoggingDialogs dialogs(log);
    RecordingEngines engines(host, dialogs);
    BatchRun run(host, dialogs, engines);
    host.to_folder = c.to_folder;
    host.in_place = c.in_place;
    switch (c.folder) {
      case Folder::Existing: host.folder = (base / "out").string(); break;
      case Folder::Missing: host.folder = (base / "missing").string(); break;
      case Folder::AFile: host.folder = (base / "file.txt").string(); break;
      case Folder::Empty: host.folder = ""; break;
    }
    host.selector = kNth;
    if (c.with_files) host.items = {"/d/a.txt"};
    // An answer is queued in every case, but only runs that get as far as the prompt use it.
    dialogs.QueueInput("2");

    run.PushButton3_Click();

    // The scripted dialogs saw exactly as many events as the log holds dialog lines, so nothing
    // was shown that the log missed.
    EXPECT_EQ(dialogs.events().size(), c.dialog_log.size());
    Log seen;
    for (const auto& e : log)
      if (e[0] == '?' || e[0] == '!') seen.push_back(e);
    EXPECT_EQ(seen, c.dialog_log);
    EXPECT_FALSE(run.running());
    // A run that reached "Done." made exactly one engine call, for the single listed file.
    const bool ran = c.dialog_log.back() == kDone;
    EXPECT_EQ(engines.calls.size(), ran ? 1u : 0u);
    // Early exits leave the pointer and the bar alone.
    if (!ran) {
      // Here the whole log equals the dialog lines, so no busy or progress entries were written.
      EXPECT_EQ(log, c.dialog_log);
    }
  }
}

// ---- prompts -------------------------------------------------------------------------------

struct PromptCase {
  const char* selector;
  std::vector<std::optional<std::string>> answers;
  Log dialog_log;
  std::vector<std::string> calls;
};

TEST_F(BatchRunTest, PromptsAskUntilAnswered) {
  const std::nullopt_t cancel = std::nullopt;
  // In the first case "abc" is refused as not numeric, and Y=3 is refused against X=5, but Y=5 is
  // accepted: Y equal to X passes, and only a smaller Y is refused.
  const PromptCase cases[] = {
      {kBetween,
       {"abc", "5", "3", "5"},
       {kAskX, kNumeric, kAskX, kAskY, "! Y must be greater than 5", kAskY, kDone},
       {"StartXY /d/a.txt 5 5 [ ]"}},
      // X is quoted as typed, not as converted.
      {kBetween,
       {"05", "3", "abc", "7"},
       {kAskX, kAskY, "! Y must be greater than 05", kAskY, kNumeric, kAskY, kDone},
       {"StartXY /d/a.txt 5 7 [ ]"}},
      {kBetween, {"40000", "2.5", "3.5"}, {kAskX, kRange, kAskX, kAskY, kDone}, {"StartXY /d/a.txt 2 4 [ ]"}},
      {kBetween, {"5", "40000", "6"}, {kAskX, kAskY, kRange, kAskY, kDone}, {"StartXY /d/a.txt 5 6 [ ]"}},
      {kBetween, {"-3", "0"}, {kAskX, kAskY, kDone}, {"StartXY /d/a.txt -3 0 [ ]"}},
      // Y is compared with X after both are rounded: 1.5 and 2.5 are both 2.
      {kBetween, {"2.5", "1.5"}, {kAskX, kAskY, kDone}, {"StartXY /d/a.txt 2 2 [ ]"}},
      {kNth, {"abc", "", "3"}, {kAskN, kAskN, kAskN, kDone}, {"NthColumn /d/a.txt 3 [ ]"}},
      {kNth, {"40000", "1e1"}, {kAskN, kRange, kAskN, kDone}, {"NthColumn /d/a.txt 10 [ ]"}},
      {kNth, {"-1"}, {kAskN, kDone}, {"NthColumn /d/a.txt -1 [ ]"}},
      {kAfterNth, {"2", "", "ab"}, {kAskN, kAskChar, kAskChar, kDone}, {"After /d/a.txt 2 [ab]"}},
      {kBeforeNth, {"x", "1", ";"}, {kAskN, kAskN, kAskChar, kDone}, {"Before /d/a.txt 1 [;]"}},
      {"Delete Everything After 2nd Comma", {}, {kDone}, {"After /d/a.txt 2 [,]"}},
      // No entry selected, or a text that is not an entry: nothing asked, nothing done, still "Done.".
      {"", {}, {kDone}, {}},
      {"delete nth column", {}, {kDone}, {}},
      // Cancels end the run before any file. A cancelled X or Y is first told it is not numeric.
      {kBetween, {cancel}, {kAskX, kNumeric}, {}},
      {kBetween, {"abc", cancel}, {kAskX, kNumeric, kAskX, kNumeric}, {}},
      {kBetween, {"5", cancel}, {kAskX, kAskY, kNumeric}, {}},
      {kBetween, {"5", "3", cancel}, {kAskX, kAskY, "! Y must be greater than 5", kAskY, kNumeric}, {}},
      {kNth, {cancel}, {kAskN}, {}},
      {kAfterNth, {cancel}, {kAskN}, {}},
      {kAfterNth, {"2", cancel}, {kAskN, kAskChar}, {}},
      {kBeforeNth, {"2", "", cancel}, {kAskN, kAskChar, kAskChar}, {}},
  };
  for (const PromptCase& c : cases) {
    std::string trace = std::string(c.selector) + ":";
    for (const auto& a : c.answers) trace += " " + (a ? "'" + *a + "'" : std::string("cancel"));
    SCOPED_TRACE(trace);
    Log log;
    FakeHost host(log);
    LoggingDialogs dialogs(log);
    RecordingEngines engines(host, dialogs);
    BatchRun run(host, dialogs, engines);
    host.selector = c.selector;
    host.items = {"/d/a.txt"};
    for (const auto& a : c.answers) dialogs.QueueInput(a);

    run.PushButton3_Click();

    Log seen;
    for (const auto& e : log)
      if (e[0] == '?' || e[0] == '!') seen.push_back(e);
    EXPECT_EQ(seen, c.dialog_log);
    EXPECT_EQ(engines.calls, c.calls);
    EXPECT_FALSE(run.running());
    // A cancelled run ends without the bar being moved, and the busy pointer is switched on first
    // and off last.
    if (c.dialog_log.back() != kDone) {
      // Cancelled: the pointer is back, the bar untouched.
      EXPECT_TRUE(host.progress.empty());
      EXPECT_EQ(log.front(), "busy on");
      EXPECT_EQ(log.back(), "busy off");
    }
  }
}

// ---- answers given as data -------------------------------------------------------------------

struct GivenCase {
  const char* selector;
  Answers answers;
  std::optional<Refusal> refusal;  // what comes back instead of a run
  std::vector<std::string> calls;
};

// The command line's way in: the same checks as the prompts, nothing asked, the same dispatch.
TEST_F(BatchRunTest, AnswersGivenAsDataAreCheckedAsThePromptsCheckThem) {
  using F = AnswerField;
  // Answers hold x, y, n and character in that order; a refusal names the first field that fails,
  // with the same text the prompt would show.
  const GivenCase cases[] = {
      {kBetween, {"2", "4", "", ""}, std::nullopt, {"StartXY /d/a.txt 2 4 [ ]"}},
      {kBetween, {"abc", "4", "", ""}, Refusal{F::X, "Must be a numeric entry."}, {}},
      {kBetween, {"40000", "abc", "", ""}, Refusal{F::X, "Must be a number from -32768 to 32767."}, {}},
      {kBetween, {"2", "z", "", ""}, Refusal{F::Y, "Must be a numeric entry."}, {}},
      {kBetween, {"05", "3", "", ""}, Refusal{F::Y, "Y must be greater than 05"}, {}},
      {kBetween, {"2.5", "1.5", "", ""}, std::nullopt, {"StartXY /d/a.txt 2 2 [ ]"}},
      {kNth, {"", "", "", ""}, Refusal{F::N, "Must be a numeric entry."}, {}},
      {kNth, {"", "", "1e1", ""}, std::nullopt, {"NthColumn /d/a.txt 10 [ ]"}},
      {kAfterNth, {"", "", "99999", "x"}, Refusal{F::N, "Must be a number from -32768 to 32767."}, {}},
      {kAfterNth, {"", "", "2", ""}, Refusal{F::Character, "Must not be empty."}, {}},
      {kBeforeNth, {"", "", "1", ";"}, std::nullopt, {"Before /d/a.txt 1 [;]"}},
      // What an option does not ask for is not checked.
      {"Delete Everything After 2nd Comma", {"abc", "", "zzz", ""}, std::nullopt, {"After /d/a.txt 2 [,]"}},
  };
  for (const GivenCase& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " x='" + c.answers.x + "' y='" + c.answers.y + "' n='" + c.answers.n +
                 "' char='" + c.answers.character + "'");
    Log log;
    FakeHost host(log);
    LoggingDialogs dialogs(log);
    RecordingEngines engines(host, dialogs);
    BatchRun run(host, dialogs, engines);
    host.selector = c.selector;
    host.items = {"/d/a.txt"};

    // Given answers replace the prompts entirely: a refusal shows nothing, and an accepted run
    // shows only "Done.".
    const std::optional<Refusal> refusal = run.Run(c.answers);

    EXPECT_EQ(refusal.has_value(), c.refusal.has_value());
    if (refusal && c.refusal) {
      EXPECT_EQ(refusal->field, c.refusal->field);
      EXPECT_EQ(refusal->why, c.refusal->why);
    }
    EXPECT_EQ(engines.calls, c.calls);
    Log seen;
    for (const auto& e : log)
      if (e[0] == '?' || e[0] == '!') seen.push_back(e);
    EXPECT_EQ(seen, refusal ? Log{} : Log{kDone});
    EXPECT_FALSE(run.running());
  }
}

// ---- dispatch ------------------------------------------------------------------------------

struct EntryCase {
  const char* text;
  const char* txt_call;  // with X=2, Y=4, N=3 and "|" typed where asked
  const char* csv_call;
  // The steps are the numbers a failure report quotes for the .txt file and the .csv file; only
  // the two column options use different steps for the two files.
  int txt_step;
  int csv_step;
};

// The rows follow OptionTexts order. The column options split .txt on a space and .csv on a comma,
// while every After/Before option keeps its own delimiter for both file types.
const EntryCase kEntries[] = {
    {"Delete Between Start X Column and End Y Column", "StartXY /d/a.txt 2 4 [ ]", "StartXY /d/b.csv 2 4 [,]", 194,
     198},
    {"Delete Nth Column", "NthColumn /d/a.txt 3 [ ]", "NthColumn /d/b.csv 3 [,]", 254, 258},
    {"Delete Everything After 1st Space", "After /d/a.txt 1 [ ]", "After /d/b.csv 1 [ ]", 200, 200},
    {"Delete Everything After 2nd Space", "After /d/a.txt 2 [ ]", "After /d/b.csv 2 [ ]", 202, 202},
    {"Delete Everything After 3rd Space", "After /d/a.txt 3 [ ]", "After /d/b.csv 3 [ ]", 204, 204},
    {"Delete Everything After 1st Comma", "After /d/a.txt 1 [,]", "After /d/b.csv 1 [,]", 206, 206},
    {"Delete Everything After 2nd Comma", "After /d/a.txt 2 [,]", "After /d/b.csv 2 [,]", 208, 208},
    {"Delete Everything After 3rd Comma", "After /d/a.txt 3 [,]", "After /d/b.csv 3 [,]", 210, 210},
    {"Delete Everything After 1st Comma-space", "After /d/a.txt 1 [, ]", "After /d/b.csv 1 [, ]", 212, 212},
    {"Delete Everything After 2nd Comma-space", "After /d/a.txt 2 [, ]", "After /d/b.csv 2 [, ]", 214, 214},
    {"Delete Everything After 3rd Comma-space", "After /d/a.txt 3 [, ]", "After /d/b.csv 3 [, ]", 216, 216},
    {"Delete Everything After 1st Tab", "After /d/a.txt 1 [\t]", "After /d/b.csv 1 [\t]", 218, 218},
    {"Delete Everything After 2nd Tab", "After /d/a.txt 2 [\t]", "After /d/b.csv 2 [\t]", 220, 220},
    {"Delete Everything After 3rd Tab", "After /d/a.txt 3 [\t]", "After /d/b.csv 3 [\t]", 222, 222},
    {"Delete Everything After Nth Specified Character", "After /d/a.txt 3 [|]", "After /d/b.csv 3 [|]", 224, 224},
    {"Delete Everything Before 1st Space", "Before /d/a.txt 1 [ ]", "Before /d/b.csv 1 [ ]", 226, 226},
    {"Delete Everything Before 2nd Space", "Before /d/a.txt 2 [ ]", "Before /d/b.csv 2 [ ]", 228, 228},
    {"Delete Everything Before 3rd Space", "Before /d/a.txt 3 [ ]", "Before /d/b.csv 3 [ ]", 230, 230},
    {"Delete Everything Before 1st Comma", "Before /d/a.txt 1 [,]", "Before /d/b.csv 1 [,]", 232, 232},
    {"Delete Everything Before 2nd Comma", "Before /d/a.txt 2 [,]", "Before /d/b.csv 2 [,]", 234, 234},
    {"Delete Everything Before 3rd Comma", "Before /d/a.txt 3 [,]", "Before /d/b.csv 3 [,]", 236, 236},
    {"Delete Everything Before 1st Comma-space", "Before /d/a.txt 1 [, ]", "Before /d/b.csv 1 [, ]", 238, 238},
    {"Delete Everything Before 2nd Comma-space", "Before /d/a.txt 2 [, ]", "Before /d/b.csv 2 [, ]", 240, 240},
    {"Delete Everything Before 3rd Comma-space", "Before /d/a.txt 3 [, ]", "Before /d/b.csv 3 [, ]", 242, 242},
    {"Delete Everything Before 1st Tab", "Before /d/a.txt 1 [\t]", "Before /d/b.csv 1 [\t]", 244, 244},
    {"Delete Everything Before 2nd Tab", "Before /d/a.txt 2 [\t]", "Before /d/b.csv 2 [\t]", 246, 246},
    {"Delete Everything Before 3rd Tab", "Before /d/a.txt 3 [\t]", "Before /d/b.csv 3 [\t]", 248, 248},
    {"Delete Everything Before Nth Specified Character", "Before /d/a.txt 3 [|]", "Before /d/b.csv 3 [|]", 250, 250},
};

// Answers for whichever prompts an entry asks: X=2, Y=4, or N=3 and "|".
std::vector<std::string> AnswersFor(std::string_view text) {
  if (text == kBetween) return {"2", "4"};
  if (text == kNth) return {"3"};
  if (text == kAfterNth || text == kBeforeNth) return {"3", "|"};
  return {};
}

TEST(BatchRunDispatch, EveryEntryCallsItsEngineAndFailuresAreReportedAtItsStep) {
  // Tying the table to kOptionCount makes an option without a row fail to compile.
  static_assert(std::size(kEntries) == kOptionCount);
  for (int index = 0; index < kOptionCount; ++index) {
    const EntryCase& c = kEntries[index];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OptionTexts()[index], c.text);

    Log log;
    FakeHost host(log);
    LoggingDialogs dialogs(log);
    RecordingEngines engines(host, dialogs);
    BatchRun run(host, dialogs, engines);
    host.selector = c.text;
    // The list holds a text file, a csv, a workbook and an upper-case workbook extension, to cover
    // every dispatch branch.
    host.items = {"/d/a.txt", "/d/b.csv", "/d/book.xlsx", "/d/old.XLS"};
    for (auto& a : AnswersFor(c.text)) dialogs.QueueInput(a);
    // Every engine call fails; each failure costs only its file.
    engines.on_call = [](std::string_view path) { throw core::Error("cannot touch " + std::string(path)); };

    run.PushButton3_Click();

    std::vector<std::string> calls = {c.txt_call, c.csv_call};
    std::vector<std::string> reports = {Report("cannot touch /d/a.txt", c.txt_step),
                                        Report("cannot touch /d/b.csv", c.csv_step)};
    // Only the two column options touch workbooks.
    if (index == 0) {
      calls.insert(calls.end(), {"StartXYExcel /d/book.xlsx 2 4", "StartXYExcel /d/old.XLS 2 4"});
      reports.insert(reports.end(), {Report("cannot touch /d/book.xlsx", 264), Report("cannot touch /d/old.XLS", 264)});
    } else if (index == 1) {
      calls.insert(calls.end(), {"NthColumnExcel /d/book.xlsx 3", "NthColumnExcel /d/old.XLS 3"});
      reports.insert(reports.end(), {Report("cannot touch /d/book.xlsx", 266), Report("cannot touch /d/old.XLS", 266)});
    }
    EXPECT_EQ(engines.calls, calls);
    EXPECT_EQ(dialogs.Reports(), reports);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Done."});
    // Four files give 25, 50, 75 and 100, and the bar is then reset to 0.
    EXPECT_EQ(host.progress, (std::vector<double>{25, 50, 75, 100, 0}));
  }
}

TEST_F(BatchRunTest, FileTypeIsTheUpperCasedTextAfterTheLastDot) {
  host.selector = "Delete Everything After 1st Space";
  // The type is the upper-cased text after the last dot of the whole path. "a.b.csv" is CSV and
  // ".txt" is TXT, while "/my.dir/readme" gives "DIR/README", "a." gives nothing and "a.csv.bak"
  // gives BAK, so none of those run. This option does not take .xlsm or .tsv.
  host.items = {"/data/A.TxT",  "C:\\data\\A.TxT", "/data/b.CSV",    "/data/a.b.csv",      "/data/.txt",
                "/data/a.xlsm", "/data/a.tsv",     "/my.dir/readme", "C:\\my.dir\\readme", "/data/noext",
                "/data/a.",     "/data/a.csv.bak", "/data/txt"};
  Run();
  EXPECT_EQ(engines.calls, (std::vector<std::string>{"After /data/A.TxT 1 [ ]", "After C:\\data\\A.TxT 1 [ ]",
                                                     "After /data/b.CSV 1 [ ]", "After /data/a.b.csv 1 [ ]",
                                                     "After /data/.txt 1 [ ]"}));
  // Skipped files still move the bar, and nobody is told about them.
  EXPECT_EQ(host.progress.size(), host.items.size() + 1);
  EXPECT_EQ(DialogLog(), Log{kDone});
}

TEST_F(BatchRunTest, ProgressShowsEachFileAsItStartsThenResetsBeforeDone) {
  host.selector = "Delete Everything Before 1st Comma";
  host.items = {"/d/1.csv", "/d/2.csv", "/d/3.csv", "/d/4.csv"};
  engines.on_call = [&](std::string_view path) { log.push_back("engine " + std::string(path)); };
  Run();
  // For each file the bar text and value change before its engine runs; after the last file the
  // pointer is restored, the bar reset and relabelled, and only then is "Done." shown.
  EXPECT_EQ(log, (Log{"busy on", "bar text 1 of 4", "progress 25", "engine /d/1.csv", "bar text 2 of 4", "progress 50",
                      "engine /d/2.csv", "bar text 3 of 4", "progress 75", "engine /d/3.csv", "bar text 4 of 4",
                      "progress 100", "engine /d/4.csv", "busy off", "progress 0", "bar text Progress Bar", kDone}));
}

TEST_F(BatchRunTest, ProgressIsARealShareWithTheLastFileAtExactly100) {
  host.selector = "Delete Everything Before 1st Comma";
  host.items = {"/d/1.csv", "/d/2.csv", "/d/3.csv"};
  Run();
  ASSERT_EQ(host.progress.size(), 4u);
  // Each value is an exact fraction, 100 times the number of files done divided by three, while
  // the last file is set to exactly 100.
  EXPECT_DOUBLE_EQ(host.progress[0], 100.0 / 3);
  EXPECT_DOUBLE_EQ(host.progress[1], 200.0 / 3);
  EXPECT_EQ(host.progress[2], 100.0);
}

TEST_F(BatchRunTest, ASecondClickDuringARunChangesNothing) {
  host.selector = kNth;
  host.items = {"/d/a.csv", "/d/b.csv"};
  std::size_t log_before = 0;
  // The hook clicks again only while the first file is being processed; that click must add
  // nothing to the log.
  engines.on_call = [&](std::string_view path) {
    if (path != "/d/a.csv") return;
    EXPECT_TRUE(run.running());
    log_before = log.size();
    run.PushButton3_Click();
    EXPECT_EQ(log.size(), log_before);
  };
  Run({"2"});
  // Both are .csv files, so Nth Column splits them on a comma.
  EXPECT_EQ(engines.calls, (std::vector<std::string>{"NthColumn /d/a.csv 2 [,]", "NthColumn /d/b.csv 2 [,]"}));
  EXPECT_FALSE(run.running());

  // Nothing of a run survives it: the next one asks again.
  engines.on_call = nullptr;
  log.clear();
  engines.calls.clear();
  // The new answer "1" is used, which shows the earlier N was not kept.
  Run({"1"});
  EXPECT_EQ(DialogLog(), (Log{kAskN, kDone}));
  EXPECT_EQ(engines.calls, (std::vector<std::string>{"NthColumn /d/a.csv 1 [,]", "NthColumn /d/b.csv 1 [,]"}));
}

TEST_F(BatchRunTest, ListsLongerThanA16BitCounterAreRunToTheEnd) {
  host.selector = "Delete Everything After 1st Tab";
  // 40000 is above 32767, the largest value a signed 16-bit counter holds.
  const std::int64_t count = 40000;
  host.count = count;
  host.item_source = [&](std::int64_t i) {
    // Only the last item is a .txt file; the .tsv items are skipped by this option but still move
    // the bar.
    return i == count ? std::string("/d/last.txt") : "/d/" + std::to_string(i) + ".tsv";
  };
  Run();
  EXPECT_EQ(engines.calls, std::vector<std::string>{"After /d/last.txt 1 [\t]"});
  ASSERT_EQ(host.progress.size(), static_cast<std::size_t>(count) + 1);
  // The value for the last item, at index count-1, is exactly 100; the final entry is the reset.
  EXPECT_EQ(host.progress[count - 1], 100.0);
  EXPECT_EQ(DialogLog(), Log{kDone});
}

TEST_F(BatchRunTest, AValueThatDoesNotConvertNeverReachesAnEngine) {
  // The selector changes after the prompts, so the option now needs an N nobody was asked for.
  int reads = 0;
  host.selector_source = [&] {
    // The first read, at prompt time, picks an option that asks nothing; every later read, at
    // dispatch, picks Nth Column, whose N was never given. Its conversion fails, so the run
    // reports step 254 for the .txt file and 266 for the workbook.
    return ++reads == 1 ? std::string("Delete Everything After 1st Space") : std::string(kNth);
  };
  host.items = {"/d/a.txt", "/d/b.xlsx"};
  Run();
  EXPECT_TRUE(engines.calls.empty());
  ASSERT_EQ(dialogs.Reports().size(), 2u);
  EXPECT_NE(dialogs.Reports()[0].find("at line 254"), std::string::npos);
  EXPECT_NE(dialogs.Reports()[1].find("at line 266"), std::string::npos);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Done."});
}

// An input box that cannot be shown.
class BrokenInputDialogs : public core::ScriptedDialogs {
 public:
  std::optional<std::string> InputBox(std::string_view, std::string_view) override {
    // Each attempt is counted before the throw, so the test can check the box was tried exactly
    // once.
    ++asked;
    throw core::Error("no input box");
  }
  int asked = 0;
};

TEST(BatchRunFailures, AnInputBoxThatFailsIsReportedAndEndsTheRunLikeACancel) {
  Log log;
  FakeHost host(log);
  BrokenInputDialogs dialogs;
  RecordingEngines engines(host, dialogs);
  BatchRun run(host, dialogs, engines);
  host.selector = kNth;
  host.items = {"/d/a.txt"};
  run.PushButton3_Click();
  EXPECT_EQ(dialogs.asked, 1);
  // The failure is reported at step 168, and the run then ends as a cancel does: no file is
  // touched and no "Done." is shown.
  EXPECT_EQ(dialogs.Reports(), std::vector<std::string>{Report("no input box", 168)});
  EXPECT_TRUE(engines.calls.empty());
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_FALSE(run.running());
  // The busy pointer is switched on and back off, and the progress bar is never touched.
  EXPECT_EQ(log, (Log{"busy on", "busy off"}));
}

TEST_F(BatchRunTest, HelpShowsItsMessageOnly) {
  run.PushButton4_Click();
  // The help button shows only this message: nothing is asked and no engine runs.
  EXPECT_EQ(DialogLog(), Log{"! 'Delete Everything After/Before...' are applicable only for txt and csv files."});
  EXPECT_TRUE(engines.calls.empty());
}

TEST_F(BatchRunTest, OpenDocumentSpreadsheetsGoToTheWorkbookEngine) {
  host.selector = "Delete Nth Column";
  // .ods counts as a workbook whatever its letter case, but .odt does not, so that file is
  // skipped.
  host.items = {"/d/sheet.ods", "/d/Other.ODS", "/d/a.odt"};
  dialogs.QueueInput("2");
  Run();
  EXPECT_EQ(engines.calls,
            (std::vector<std::string>{"NthColumnExcel /d/sheet.ods 2", "NthColumnExcel /d/Other.ODS 2"}));
}

}  // namespace
}  // namespace batch
