// The main window: its controls, start-up, stored choices, pointer rule and the run it hosts.
#include "app/form1.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOptionButton>

#include "app/hand_cursor.h"
#include "app/main_module.h"
#include "batch/catalogue.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/step_trap.h"

namespace app {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kClientWidth = 8040;
constexpr int kClientHeight = 7410;
constexpr int kFileColumnWidth = 7000;
constexpr char kIdleProgressText[] = "Progress Bar";
// How often a run brings the window up to date at most: about one picture of a 60 Hz screen.
constexpr qint64 kRefreshIntervalMs = 16;
// Below this a caption would be harder to read than cut.
constexpr double kSmallestCaptionPoints = 7.0;

Form1Services WithDefaults(Form1Services services) {
  if (services.program_dir.isEmpty()) services.program_dir = QCoreApplication::applicationDirPath();
  if (!services.settings) services.settings = OpenUserSettings();
  if (!services.draw) services.draw = DrawOneToHundred;
  if (!services.open_url) services.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!services.desktop_folder) services.desktop_folder = GetDesktopFolder;
  // Closing ends the program on the spot, even inside a handler that lets the window process
  // its messages; every setting is already on disk.
  if (!services.end_program) services.end_program = [] { std::_Exit(EXIT_SUCCESS); };
  if (!services.yield) services.yield = [] { QCoreApplication::processEvents(); };
  if (!services.repaint) services.repaint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  return services;
}

QFont ArialBold(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Sets an option button without the exclusive group refusing to clear the chosen one.
void SetOption(QRadioButton& option, bool chosen) {
  if (chosen) {
    option.setChecked(true);
    return;
  }
  option.setAutoExclusive(false);
  option.setChecked(false);
  option.setAutoExclusive(true);
}

}  // namespace

Form1::Form1() : Form1(Services{}) {}

Form1::Form1(Services services)
    : services_(WithDefaults(std::move(services))),
      settings_(std::move(services_.settings)),
      own_dialogs_(services_.dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(services_.dialogs ? *services_.dialogs : *own_dialogs_),
      run_(*this, dialogs_, services_.engines ? *services_.engines : batch::RealEngines()),
      own_open_files_(services_.open_files ? nullptr : std::make_unique<QtOpenFilesDialog>(this)),
      open_files_(services_.open_files ? *services_.open_files : *own_open_files_),
      own_folder_dialogs_(services_.folder_dialogs ? nullptr : std::make_unique<QtFolderDialogs>(this)),
      folder_dialogs_(services_.folder_dialogs ? *services_.folder_dialogs : *own_folder_dialogs_),
      list_settings_(settings_.store()),
      PushButton4_(this),
      ListView1_(this),
      PushButton1_(this),
      PushButton2_(this),
      PushButton5_(this),
      PushButton6_(this),
      Frame1_(this),
      Combo1_(&Frame1_),
      Frame5_(this),
      Option1_(&Frame5_),
      Frame2_(&Frame5_),
      Text1_(&Frame2_),
      PushButton7_(&Frame2_),
      Option2_(&Frame5_),
      PushButton3_(this),
      ProgressBar1_(this) {
  BuildControls();
}

Form1::~Form1() {
  // The controls are destroyed after this body and send events on their way out; none of them
  // may reach the filter of a window that is half gone.
  for (auto it = hover_areas_.cbegin(); it != hover_areas_.cend(); ++it) it.key()->removeEventFilter(this);
  ListView1_.removeEventFilter(this);
  if (busy_override_) QApplication::restoreOverrideCursor();
}

int Form1::PxX(int twips) const { return qRound(twips * static_cast<double>(logicalDpiX()) / kTwipsPerInch); }
int Form1::PxY(int twips) const { return qRound(twips * static_cast<double>(logicalDpiY()) / kTwipsPerInch); }

void Form1::Place(QWidget& widget, int left, int top, int width, int height) {
  widget.setGeometry(PxX(left), PxY(top), PxX(width), PxY(height));
}

void Form1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(PxX(kClientWidth), PxY(kClientHeight));
  setFont(ArialBold(9));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  struct Button {
    QPushButton& button;
    const char* name;
    const char* caption;
    int left, top, width, height;
  };
  const Button buttons[] = {
      {PushButton4_, "PushButton4", "Help", 120, 120, 7800, 405},
      {PushButton1_, "PushButton1", "Add File(s)", 120, 2595, 3840, 405},
      {PushButton2_, "PushButton2", "Add All File(s) In Folder", 4080, 2595, 3840, 405},
      {PushButton5_, "PushButton5", "Clear List", 120, 3120, 3840, 405},
      {PushButton6_, "PushButton6", "Load Sample/Example Files", 4080, 3120, 3840, 405},
      {PushButton7_, "PushButton7", "...", 6000, 300, 600, 345},
      {PushButton3_, "PushButton3", "Start Deleting", 120, 6360, 7800, 405},
  };
  for (const Button& b : buttons) {
    b.button.setObjectName(QString::fromLatin1(b.name));
    b.button.setText(QString::fromLatin1(b.caption));
    b.button.setFont(ArialBold(11.25));
    b.button.setAutoDefault(false);
    Place(b.button, b.left, b.top, b.width, b.height);
    hover_areas_.insert(&b.button, HoverArea::PushButton);
  }

  Place(ListView1_, 120, 630, 7800, 1875);

  Frame1_.setObjectName(QStringLiteral("Frame1"));
  Frame1_.setTitle(QStringLiteral("Delete Options"));
  Place(Frame1_, 120, 3580, 7800, 795);
  Combo1_.setObjectName(QStringLiteral("Combo1"));
  Combo1_.setEditable(false);
  Combo1_.setMaxVisibleItems(batch::kOptionCount);
  Place(Combo1_, 240, 300, 7320, 345);

  Frame5_.setObjectName(QStringLiteral("Frame5"));
  Frame5_.setTitle(QStringLiteral("Save Option"));
  Place(Frame5_, 120, 4420, 7800, 1815);
  Option1_.setObjectName(QStringLiteral("Option1"));
  Option1_.setText(QStringLiteral("Save results to this folder:"));
  Place(Option1_, 240, 300, 3615, 255);
  Option1_.setChecked(true);
  Frame2_.setObjectName(QStringLiteral("Frame2"));
  Place(Frame2_, 480, 510, 6840, 795);
  Text1_.setObjectName(QStringLiteral("Text1"));
  Place(Text1_, 240, 300, 5670, 345);
  Option2_.setObjectName(QStringLiteral("Option2"));
  Option2_.setText(QStringLiteral("Save results in folder of original file"));
  Place(Option2_, 240, 1410, 3615, 255);

  ProgressBar1_.setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1_.setRange(0, 100);
  ProgressBar1_.setValue(0);
  ProgressBar1_.setTextVisible(true);
  ProgressBar1_.setAlignment(Qt::AlignCenter);
  ProgressBar1_.setFormat(QString::fromLatin1(kIdleProgressText));
  Place(ProgressBar1_, 120, 6880, 7800, 405);

  // Set on each control itself: the platform theme may give option buttons a palette of their
  // own that would win over the window's.
  for (QWidget* w : std::initializer_list<QWidget*>{&Frame1_, &Frame5_, &Frame2_, &Option1_, &Option2_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
  }
  // Only the frames on the window fill their background. What lies inside "Save Option" shows
  // the frame behind it: a style may shade a frame's inside, and a control filling its own
  // rectangle would leave a patch of another colour there.
  Frame1_.setAutoFillBackground(true);
  Frame5_.setAutoFillBackground(true);

  // Keyboard order of the controls that take the focus.
  QWidget* const chain[] = {&ListView1_,   &Combo1_,      &PushButton4_, &PushButton1_, &PushButton2_, &PushButton3_,
                            &PushButton5_, &PushButton6_, &Text1_,       &PushButton7_, &Option1_,     &Option2_};
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
  ListView1_.setFocus();

  // The hover rule needs plain mouse moves; a move handled here must not reach the window
  // behind the control as well, or the window's rule would undo the control's.
  for (QWidget* w : std::initializer_list<QWidget*>{&Frame1_, &Frame2_, &Frame5_, &Text1_})
    hover_areas_.insert(w, HoverArea::Background);
  hover_areas_.insert(ListView1_.viewport(), HoverArea::Background);
  hover_areas_.insert(this, HoverArea::Background);
  for (auto it = hover_areas_.cbegin(); it != hover_areas_.cend(); ++it) {
    auto* widget = static_cast<QWidget*>(it.key());
    widget->setMouseTracking(true);
    if (widget != this) widget->setAttribute(Qt::WA_NoMousePropagation);
    widget->installEventFilter(this);
  }

  // Controls without a handler leave the pointer alone, so their moves must not reach the
  // frame or window around them either.
  for (QWidget* w : std::initializer_list<QWidget*>{&Option1_, &Option2_, &Combo1_, &ProgressBar1_})
    w->setAttribute(Qt::WA_NoMousePropagation);

  connect(&PushButton1_, &QPushButton::clicked, this, &Form1::PushButton1_Click);
  connect(&PushButton2_, &QPushButton::clicked, this, &Form1::PushButton2_Click);
  connect(&PushButton3_, &QPushButton::clicked, this, &Form1::PushButton3_Click);
  connect(&PushButton4_, &QPushButton::clicked, this, &Form1::PushButton4_Click);
  connect(&PushButton5_, &QPushButton::clicked, this, &Form1::PushButton5_Click);
  connect(&PushButton6_, &QPushButton::clicked, this, &Form1::PushButton6_Click);
  connect(&PushButton7_, &QPushButton::clicked, this, &Form1::PushButton7_Click);
  // The Delete key reaches the list itself; its mouse and drop events reach its viewport, which
  // the filter above already watches.
  ListView1_.installEventFilter(this);
  // Like the option buttons they stand for, these report a click when they become chosen,
  // whether by the user or by start-up restoring them.
  connect(&Option1_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option1_Click();
  });
  connect(&Option2_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option2_Click();
  });
  connect(&Combo1_, &QComboBox::currentIndexChanged, this, &Form1::Combo1_Click);
  // The selector is a pick-only list, so its text never changes by typing and Combo1_Change
  // has nothing to connect to.
  connect(&Text1_, &QLineEdit::textChanged, this, &Form1::Text1_Change);
}

void Form1::Form_Load() {
  core::StepTrap trap(dialogs_, "Form1.Form_Load");
  trap.Step(100, [&] { ApplySkin(); });
  trap.Step(102, [&] {
    setWindowTitle(Text(kProductName));
    setWindowIcon(ProgramIcon());
    SetAppTitle();
  });
  const QString cursor_path = QDir(services_.program_dir).filePath(QString::fromLatin1(kHandCursorFile));
  bool has_cursor_file = false;
  trap.Step(104, [&] { has_cursor_file = core::FileExists(cursor_path.toStdString()); });
  if (has_cursor_file) trap.Step(106, [&] { hand_ = ReadCursorFile(cursor_path); });
  trap.Step(108, [&] { OpenWebSiteOccasionally(services_.draw, services_.open_url); });
  trap.Step(110, [&] {
    if (settings_.Get(QString::fromLatin1(keys::kSnapshot), QString()).isEmpty()) RecordSampleFiles();
  });
  trap.Step(128, [&] { ListView1_.AddColumnHeader(QStringLiteral("File(s)")); });
  trap.Step(130, [&] { ListView1_.setColumnWidth(0, PxX(kFileColumnWidth)); });

  // The selector's fill takes two step numbers per option from 132 on; the steps after it follow
  // the fill, wherever the catalogue's size makes it end (188 with 28 options).
  const auto& options = batch::OptionTexts();
  constexpr int kFillStep = 132;
  for (int i = 0; i < batch::kOptionCount; ++i) {
    trap.Step(kFillStep + 2 * i, [&] {
      // Filling must not pick an entry: the pick comes from the stored setting below.
      const QSignalBlocker quiet(Combo1_);
      Combo1_.addItem(Text(options[static_cast<std::size_t>(i)]));
      Combo1_.setCurrentIndex(-1);
    });
  }
  const int after_fill = kFillStep + 2 * batch::kOptionCount;
  trap.Step(after_fill, [&] {
    const int index = ToInteger(settings_.Get(QString::fromLatin1(keys::kCombo), QStringLiteral("0")));
    if (index < 0 || index >= Combo1_.count()) throw core::Error("Invalid property value");
    Combo1_.setCurrentIndex(index);
  });
  trap.Step(after_fill + 2, [&] {
    // The default is worked out first, so a desktop that cannot be found leaves the box empty.
    const QString desktop = QString::fromStdString(services_.desktop_folder());
    Text1_.setText(settings_.Get(QString::fromLatin1(keys::kOutputFolder), desktop));
  });
  trap.Step(after_fill + 4, [&] {
    SetOption(Option1_, ToBoolean(settings_.Get(QString::fromLatin1(keys::kOption1), QStringLiteral("1"))));
  });
  trap.Step(after_fill + 6, [&] {
    SetOption(Option2_, ToBoolean(settings_.Get(QString::fromLatin1(keys::kOption2), QStringLiteral("0"))));
  });
  bool option1_chosen = false;
  trap.Step(after_fill + 8, [&] { option1_chosen = Option1_.isChecked(); });
  if (option1_chosen)
    trap.Step(after_fill + 10, [&] { Frame2_.setEnabled(true); });
  else
    trap.Step(after_fill + 12, [&] { Frame2_.setEnabled(false); });
}

void Form1::ApplySkin() {
  const std::optional<QString> skin = ReadSkin(services_.program_dir);
  if (!skin) return;
  // The skinned window takes the system's button-face colour in place of the white design.
  QPalette face = palette();
  face.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
  setPalette(face);
  for (QWidget* w : std::initializer_list<QWidget*>{&Frame1_, &Frame2_, &Frame5_, &Option1_, &Option2_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, face.color(QPalette::Window));
    w->setPalette(p);
  }
  setStyleSheet(*skin);
  skin_applied_ = true;
}

void Form1::RecordSampleFiles() {
  samples::RecordSampleFiles(QFile::encodeName(services_.program_dir).toStdString(), Snapshot(), services_.yield);
}

samples::SnapshotSetting Form1::Snapshot() {
  const QString key = QString::fromLatin1(keys::kSnapshot);
  return {[this, key](const QString& fallback) { return settings_.Get(key, fallback); },
          [this, key](const QString& value) { return settings_.Set(key, value); }};
}

void Form1::OptionClick() {
  settings_.Set(QString::fromLatin1(keys::kOption1), BooleanText(Option1_.isChecked()));
  settings_.Set(QString::fromLatin1(keys::kOption2), BooleanText(Option2_.isChecked()));
  Frame2_.setEnabled(Option1_.isChecked());
}

void Form1::Option1_Click() { OptionClick(); }
void Form1::Option2_Click() { OptionClick(); }

void Form1::Combo1_Click() {
  settings_.Set(QString::fromLatin1(keys::kCombo), QString::number(Combo1_.currentIndex()));
}

void Form1::Combo1_Change() { Combo1_Click(); }

void Form1::Text1_Change() { settings_.Set(QString::fromLatin1(keys::kOutputFolder), Text1_.text()); }

void Form1::PushButton3_Click() { run_.PushButton3_Click(); }

void Form1::PushButton4_Click() { run_.PushButton4_Click(); }

bool Form1::SaveToFolder() const { return Option1_.isChecked(); }
bool Form1::SaveInPlace() const { return Option2_.isChecked(); }
// The run and the engines see the folder with "~" standing for the home folder; the box and the
// stored setting keep what was typed.
std::string Form1::FolderText() const { return core::ExpandHome(Text1_.text().toStdString()); }

std::string Form1::SelectorText() const {
  return Combo1_.currentIndex() < 0 ? std::string() : Combo1_.currentText().toStdString();
}

std::int64_t Form1::ListCount() const { return ListView1_.Count(); }
std::string Form1::ListItem(std::int64_t index) const { return ListView1_.Item(index); }

void Form1::SetBusy(bool busy) {
  since_refresh_.invalidate();  // a run or a scan starts or ends: its first picture shows at once
  if (busy) {
    pointer_ = app::MousePointer::Hourglass;
    if (!busy_override_) QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_override_ = true;
    return;
  }
  if (busy_override_) QApplication::restoreOverrideCursor();
  busy_override_ = false;
  SetPointer(app::MousePointer::Default);
}

void Form1::SetProgress(double value) {
  ProgressBar1_.setValue(std::clamp(qRound(value), 0, 100));
  // The run sets the bar between files: the moment to bring the whole window up to date. Pending
  // window-system events come first (a box that just closed or a window moved away leaves parts
  // to paint; the desktop asks whether the program still answers), then everything stale is
  // painted, the bar with it. Small files go by faster than a screen shows pictures, so a
  // picture is made at most once a frame; the first and the last file always show.
  const bool edge = value <= 0 || value >= 100 || !since_refresh_.isValid();
  if (!edge && since_refresh_.elapsed() < kRefreshIntervalMs) return;
  services_.repaint();
  ProgressBar1_.repaint();
  since_refresh_.start();
}

void Form1::SetProgressText(std::string_view text) {
  QString format = Text(text);
  format.replace(QLatin1Char('%'), QLatin1String("%%"));  // shown as typed, not as a placeholder
  // Painted with the value, which the run sets next, or by the box that ends the run.
  ProgressBar1_.setFormat(format);
}

void Form1::SetPointer(app::MousePointer pointer) {
  pointer_ = pointer;
  if (pointer == app::MousePointer::Custom && hand_)
    setCursor(*hand_);
  else
    unsetCursor();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    const auto area = hover_areas_.constFind(watched);
    if (area != hover_areas_.cend()) {
      const app::MousePointer next = HoverPointer(pointer_, *area);
      if (next != pointer_) SetPointer(next);
    }
  }
  if (event->type() == QEvent::KeyPress && hover_areas_.value(watched) == HoverArea::PushButton) {
    // Return and Enter press the focused button as Space does, on a window that has no default
    // button for them to go to.
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
      // A held key clicks once, as Space does.
      if (!press->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  if (watched == ListView1_.viewport() && ListViewportEvent(event)) return true;
  if (watched == &ListView1_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    ListView1_KeyDown(key);
    if (key == Qt::Key_Delete) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::FitCaptions() {
  // The design assumes Arial's widths; a system whose sans-serif font is wider would cut the
  // last word off a caption. Option buttons grow into the room their frame has; push buttons
  // cannot, so their font shrinks until the caption fits.
  for (QRadioButton* option : {&Option1_, &Option2_}) {
    const int room = option->parentWidget()->contentsRect().right() - option->x() - PxX(120);
    const int wanted = option->sizeHint().width();
    if (wanted > option->width()) option->resize(std::min(wanted, std::max(room, option->width())), option->height());
  }
  for (QPushButton* button :
       {&PushButton4_, &PushButton1_, &PushButton2_, &PushButton5_, &PushButton6_, &PushButton7_, &PushButton3_}) {
    QStyleOptionButton option;
    option.initFrom(button);
    const int margins = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                        2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    QFont font = button->font();
    while (QFontMetrics(font).horizontalAdvance(button->text()) + margins > button->width() &&
           font.pointSizeF() > kSmallestCaptionPoints) {
      font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    if (font != button->font()) button->setFont(font);
  }
}

void Form1::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    FitCaptions();
    if (const QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      const QSize frame = frameGeometry().size();
      move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    }
  }
  QWidget::showEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  services_.end_program();
}

}  // namespace app
