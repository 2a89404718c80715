// The main window: its controls, start-up, stored choices, pointer rule and the run it hosts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QUrl>
#include <QWidget>

#include "app/list_view1.h"
#include "app/mouse_pointer.h"
#include "app/qt_dialogs.h"
#include "app/qt_file_dialogs.h"
#include "app/samples/sample_files.h"
#include "app/settings.h"
#include "batch/batch_run.h"
#include "batch/engines.h"
#include "batch/run_host.h"
#include "core/dialogs.h"
#include "file_list/add_files.h"
#include "file_list/folder_buttons.h"
#include "file_list/list_editing.h"
#include "file_list/settings_store.h"

namespace app {

// What the main window uses from outside; every empty member gets the real thing.
struct Form1Services {
  QString program_dir;                                 // the program's folder
  std::unique_ptr<QSettings> settings;                 // the user's settings store
  core::Dialogs* dialogs = nullptr;                    // Qt boxes owned by the window
  batch::Engines* engines = nullptr;                   // the text and spreadsheet engines
  std::function<int()> draw;                           // 1..100, for the web-site visit
  std::function<bool(const QUrl&)> open_url;           // QDesktopServices::openUrl; false when it failed
  std::function<std::string()> desktop_folder;         // GetDesktopFolder
  std::function<void()> end_program;                   // ends the process at once
  file_list::OpenFilesDialog* open_files = nullptr;    // "Add File(s)": a QFileDialog
  file_list::FolderDialogs* folder_dialogs = nullptr;  // folder browser and extension prompt
  std::function<void()> yield;                         // QCoreApplication::processEvents
  // Brings the window up to date during a run: paints and window-system events, while clicks
  // and keys wait (processEvents with ExcludeUserInputEvents).
  std::function<void()> repaint;
};

class Form1 : public QWidget, public batch::RunHost {
  Q_OBJECT

 public:
  using Services = Form1Services;

  Form1();
  explicit Form1(Services services);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The start-up sequence; runs before the window is first shown.
  void Form_Load();

  // The window's mouse pointer: 0 arrow, 11 hourglass, 99 the hand.
  int MousePointer() const { return static_cast<int>(pointer_); }
  // Whether start-up read a hand cursor; without one the hand shows as the arrow.
  bool HasCustomCursor() const { return hand_.has_value(); }
  // Whether the skin style sheet was applied.
  bool SkinApplied() const { return skin_applied_; }
  // The run-under-way flag of "Start Deleting".
  bool RunUnderWay() const { return run_.running(); }

  ListView1& listView1() { return ListView1_; }
  QComboBox& combo1() { return Combo1_; }
  QRadioButton& option1() { return Option1_; }
  QRadioButton& option2() { return Option2_; }
  QLineEdit& text1() { return Text1_; }
  QGroupBox& frame2() { return Frame2_; }
  QProgressBar& progressBar1() { return ProgressBar1_; }
  Settings& settings() { return settings_; }
  core::Dialogs& dialogs() { return dialogs_; }
  const QString& programDir() const { return services_.program_dir; }

  // Run host: what the run and the folder scan read and change.
  bool SaveToFolder() const override;
  bool SaveInPlace() const override;
  std::string FolderText() const override;
  std::string SelectorText() const override;
  std::int64_t ListCount() const override;
  std::string ListItem(std::int64_t index) const override;
  void SetBusy(bool busy) override;
  void SetProgress(double value) override;
  void SetProgressText(std::string_view text) override;

 public slots:
  void PushButton3_Click();
  void PushButton4_Click();
  void Option1_Click();
  void Option2_Click();
  void Combo1_Click();
  void Combo1_Change();
  void Text1_Change();

  // The file list and the buttons that fill and empty it.
  void PushButton1_Click();
  void PushButton2_Click();
  void PushButton5_Click();
  void PushButton6_Click();
  void PushButton7_Click();
  void ListView1_KeyDown(int key);
  void ListView1_DblClick();
  void ListView1_ItemClick(std::int64_t item);
  void ListView1_MouseDown();
  void ListView1_MouseUp();
  void ListView1_MouseMove(QPoint at);
  // Sets the drop effect: none unless the data is a list of local files.
  void ListView1_OLEDragOver(QDragMoveEvent& event) const;
  void ListView1_OLEDragDrop(QDropEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ApplySkin();
  // Makes every caption fit its control with the font the system really has.
  void FitCaptions();
  void RecordSampleFiles();
  samples::SnapshotSetting Snapshot();
  bool Busy() const { return pointer_ == app::MousePointer::Hourglass; }
  void RemoveSelectedListItem(const char* location);
  bool ListViewportEvent(QEvent* event);
  void OptionClick();
  void SetPointer(app::MousePointer pointer);
  int PxX(int twips) const;
  int PxY(int twips) const;
  void Place(QWidget& widget, int left, int top, int width, int height);

  Services services_;
  Settings settings_;
  std::unique_ptr<QtDialogs> own_dialogs_;
  core::Dialogs& dialogs_;
  batch::BatchRun run_;
  std::unique_ptr<QtOpenFilesDialog> own_open_files_;
  file_list::OpenFilesDialog& open_files_;
  std::unique_ptr<QtFolderDialogs> own_folder_dialogs_;
  file_list::FolderDialogs& folder_dialogs_;
  file_list::QSettingsStore list_settings_;
  file_list::MoveGesture gesture_;

  // Containers come before what they hold, so the held controls are destroyed first.
  QPushButton PushButton4_;
  ListView1 ListView1_;
  QPushButton PushButton1_;
  QPushButton PushButton2_;
  QPushButton PushButton5_;
  QPushButton PushButton6_;
  QGroupBox Frame1_;
  QComboBox Combo1_;
  QGroupBox Frame5_;
  QRadioButton Option1_;
  QGroupBox Frame2_;
  QLineEdit Text1_;
  QPushButton PushButton7_;
  QRadioButton Option2_;
  QPushButton PushButton3_;
  QProgressBar ProgressBar1_;

  QHash<QObject*, HoverArea> hover_areas_;
  app::MousePointer pointer_ = app::MousePointer::Default;
  bool busy_override_ = false;
  std::optional<QCursor> hand_;
  bool skin_applied_ = false;
  bool centred_ = false;
  QElapsedTimer since_refresh_;  // since the run last brought the window up to date
};

}  // namespace app
