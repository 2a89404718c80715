/* The window's skin: a light, flat look with one blue accent. */

QWidget#Form1 {
  background: #f4f6f9;
}

QGroupBox {
  background: #ffffff;
  border: 1px solid #d5dbe3;
  border-radius: 6px;
  margin-top: 8px;
  padding-top: 4px;
  color: #2b3441;
}
QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 10px;
  padding: 0 4px;
  background: #f4f6f9;
}
QGroupBox#Frame2 {
  border: none;
  margin-top: 0;
  padding-top: 0;
}

QPushButton {
  background: #2f6fdb;
  color: #ffffff;
  border: 1px solid #2a63c4;
  border-radius: 5px;
  padding: 0 8px;
}
QPushButton:hover {
  background: #3d7ff0;
}
QPushButton:pressed {
  background: #2457b0;
}
QPushButton:focus {
  border: 2px solid #9ec1ff;
}
QPushButton:disabled {
  background: #c6cfdb;
  border-color: #c6cfdb;
  color: #f4f6f9;
}
QPushButton#PushButton3 {
  background: #1f9d63;
  border-color: #1a8754;
}
QPushButton#PushButton3:hover {
  background: #25b472;
}
QPushButton#PushButton3:pressed {
  background: #17774a;
}

QTreeWidget {
  background: #ffffff;
  border: 1px solid #d5dbe3;
  border-radius: 4px;
  selection-background-color: #dce8fd;
  selection-color: #1b2533;
  font-weight: normal;
}
QHeaderView {
  background: #eef2f7;
  border: none;
}
QHeaderView::section {
  background: #eef2f7;
  color: #2b3441;
  border: none;
  border-bottom: 1px solid #d5dbe3;
  padding: 3px 6px;
  font-weight: bold;
}

QComboBox, QLineEdit {
  background: #ffffff;
  border: 1px solid #c3ccd8;
  border-radius: 4px;
  padding: 1px 6px;
  color: #1b2533;
}
QComboBox:focus, QLineEdit:focus {
  border: 1px solid #2f6fdb;
}
QComboBox:disabled, QLineEdit:disabled {
  background: #eef1f5;
  color: #8a94a3;
}
QComboBox::drop-down {
  border: none;
  width: 26px;
}
QComboBox::down-arrow {
  image: url(down-arrow.png);
  width: 10px;
  height: 6px;
}
QComboBox::down-arrow:disabled {
  image: url(down-arrow-disabled.png);
}
QComboBox QAbstractItemView {
  background: #ffffff;
  border: 1px solid #c3ccd8;
  selection-background-color: #dce8fd;
  selection-color: #1b2533;
}

QRadioButton {
  background: transparent;
  color: #2b3441;
  spacing: 6px;
}
QRadioButton::indicator {
  width: 12px;
  height: 12px;
  border: 2px solid #8a94a3;
  border-radius: 8px;
  background: #ffffff;
}
QRadioButton::indicator:hover {
  border-color: #2f6fdb;
}
QRadioButton::indicator:checked {
  width: 6px;
  height: 6px;
  border: 5px solid #2f6fdb;
}

QProgressBar {
  background: #e6ebf2;
  border: 1px solid #d5dbe3;
  border-radius: 5px;
  color: #2b3441;
  text-align: center;
}
QProgressBar::chunk {
  background: #57a0f5;
  border-radius: 4px;
}

QDialog {
  background: #f4f6f9;
}
QDialog QLabel {
  color: #1b2533;
}
QDialogButtonBox {
  dialogbuttonbox-buttons-have-icons: 0;
}
QDialog QPushButton {
  min-width: 76px;
  min-height: 26px;
}
