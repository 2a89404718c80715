// Recording the sample files at first start, and loading them into the file list on request.
#include "app/samples/sample_files.h"

#include <vector>

#include <QSettings>

#include "core/dialogs.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/step_trap.h"
#include "file_list/folder_scan.h"

namespace samples {

namespace {

QString Latin1(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }

// Joins without doubling the separator when the program sits in the root folder.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != core::kSeparator) path.push_back(core::kSeparator);
  path.append(name);
  return path;
}

std::vector<std::string> SplitAtBars(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    pieces.emplace_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return pieces;
}

}  // namespace

SnapshotSetting SnapshotIn(QSettings& settings) {
  return {[&settings](const QString& fallback) { return settings.value(Latin1(kSnapshotKey), fallback).toString(); },
          [&settings](const QString& value) {
            settings.setValue(Latin1(kSnapshotKey), value);
            settings.sync();
            return settings.status() == QSettings::NoError;
          }};
}

std::string SamplesFolder(std::string_view program_dir) { return JoinPath(program_dir, kSamplesFolderName); }

void RecordSampleFiles(std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield) {
  const std::string folder = SamplesFolder(program_dir);
  std::string record;
  for (const std::string& name : file_list::ListFiles(folder, "*.*")) {
    if (!record.empty()) record.push_back('|');
    record += JoinPath(folder, name);
  }
  if (record.empty()) return;

  const std::string scrambled = ScrambleText(record, kScramblerMask, yield);
  const QString previous = snapshot.read(QString());
  if (!snapshot.write(Latin1(scrambled))) {
    snapshot.write(previous);
    throw core::Error("The list of sample files could not be stored in the settings.");
  }
}

void AddSampleFiles(file_list::FileListModel& list, core::Dialogs& dialogs, const OpenFolderFn& open_folder,
                    std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield) {
  // A character above 255 (a hand-edited value) becomes '?', which names no recorded path.
  const QByteArray stored = snapshot.read(Latin1(kSnapshotDefault)).toLatin1();
  const std::string record =
      UnscrambleText(std::string_view(stored.constData(), std::size_t(stored.size())), kScramblerMask, yield);

  for (const std::string& path : SplitAtBars(record)) {
    if (core::FileExists(path) && !file_list::ListHasItem(list, path)) list.Append(path);
  }

  if (!dialogs.AskYesNo(kOpenFolderQuestion)) return;
  const std::string folder = SamplesFolder(program_dir) + core::kSeparator;
  if (!open_folder(folder)) dialogs.Message(std::string(kFolderNotOpened) + folder);
}

void PushButton6_Click(file_list::FileListModel& list, core::Dialogs& dialogs, const OpenFolderFn& open_folder,
                       std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield) {
  core::StepTrap trap(dialogs, std::string(kLoadLocation));
  trap.Step(100, [&] { AddSampleFiles(list, dialogs, open_folder, program_dir, snapshot, yield); });
}

}  // namespace samples
