// Reads a Windows cursor file (.CUR) into a Qt cursor, keeping the file's hotspot.
#include "app/hand_cursor.h"

#include <algorithm>
#include <cstdint>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include "core/error.h"

namespace app {

namespace {

constexpr qsizetype kDirectorySize = 6;
constexpr qsizetype kEntrySize = 16;
constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2;

std::uint16_t U16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

std::uint32_t U32(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

[[noreturn]] void Invalid() { throw core::Error("Invalid picture"); }

}  // namespace

QCursor CursorFromBytes(const QByteArray& bytes) {
  if (bytes.size() < kDirectorySize + kEntrySize) Invalid();
  const std::uint16_t type = U16(bytes, 2);
  if (U16(bytes, 0) != 0 || (type != kTypeIcon && type != kTypeCursor) || U16(bytes, 4) == 0) Invalid();
  const std::uint16_t hot_x = U16(bytes, kDirectorySize + 4);
  const std::uint16_t hot_y = U16(bytes, kDirectorySize + 6);
  const std::uint32_t length = U32(bytes, kDirectorySize + 8);
  const std::uint32_t offset = U32(bytes, kDirectorySize + 12);
  if (length == 0 || offset > static_cast<std::uint64_t>(bytes.size()) ||
      length > static_cast<std::uint64_t>(bytes.size()) - offset)
    Invalid();

  // Qt reads the icon form of the format; a cursor differs from it only in the type field and in
  // the two entry fields that hold the hotspot instead of planes and bit count.
  QByteArray icon = bytes;
  icon[2] = static_cast<char>(kTypeIcon);
  const std::uint16_t count = U16(bytes, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const qsizetype entry = kDirectorySize + i * kEntrySize;
    if (entry + kEntrySize > icon.size()) Invalid();
    if (type == kTypeCursor) {
      icon[entry + 4] = 1;  // planes
      icon[entry + 5] = 0;
      icon[entry + 6] = 0;  // bit count: taken from the image itself
      icon[entry + 7] = 0;
    }
  }
  QBuffer buffer(&icon);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  const QImage image = reader.read();
  if (image.isNull()) Invalid();

  int x = image.width() / 2;
  int y = image.height() / 2;
  if (type == kTypeCursor) {
    x = std::min<int>(hot_x, image.width() - 1);
    y = std::min<int>(hot_y, image.height() - 1);
  }
  return QCursor(QPixmap::fromImage(image), x, y);
}

QCursor ReadCursorFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Invalid();
  return CursorFromBytes(file.readAll());
}

}  // namespace app
