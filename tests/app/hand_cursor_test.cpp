// Tests of reading cursor files: the hotspot, the shipped hand, and bytes that are no cursor.
#include "app/hand_cursor.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QtEndian>

#include "core/error.h"

namespace {

// Appends v in little-endian order, low byte first, as the cursor file format stores its numbers.
void Put16(QByteArray& b, quint16 v) {
  b.append(static_cast<char>(v & 0xff));
  b.append(static_cast<char>(v >> 8));
}
// Writes the low 16-bit half before the high half, so 40 becomes the bytes 28 00 00 00.
void Put32(QByteArray& b, quint32 v) {
  Put16(b, static_cast<quint16>(v & 0xffff));
  Put16(b, static_cast<quint16>(v >> 16));
}

// A cursor file of one opaque red square, as a drawing program writes it.
QByteArray CursorBytes(int size, int hot_x, int hot_y, quint16 type = 2) {
  // The image starts with a 40-byte bitmap header. Its height is written doubled because the
  // colour rows and the mask rows follow each other.
  QByteArray image;
  Put32(image, 40);
  Put32(image, static_cast<quint32>(size));
  Put32(image, static_cast<quint32>(size * 2));
  Put16(image, 1);
  Put16(image, 32);
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  // Each 32-bit pixel is stored blue, green, red, alpha, so 00 00 ff ff is opaque red.
  for (int i = 0; i < size * size; ++i) image.append("\x00\x00\xff\xff", 4);
  // Mask rows are padded to whole 32-bit words. For size 16 that is (16+31)/32*4 = 4 bytes a row,
  // or 64 bytes of all-zero mask.
  const int mask_row = ((size + 31) / 32) * 4;
  image.append(QByteArray(static_cast<qsizetype>(mask_row) * size, '\0'));

  // Six header bytes (reserved, type, count) come first, then one 16-byte directory entry. The
  // image offset is therefore 6 + 16 = 22.
  QByteArray file;
  Put16(file, 0);
  Put16(file, type);
  Put16(file, 1);
  file.append(static_cast<char>(size));
  file.append(static_cast<char>(size));
  file.append('\0');
  file.append('\0');
  Put16(file, static_cast<quint16>(hot_x));
  Put16(file, static_cast<quint16>(hot_y));
  Put32(file, static_cast<quint32>(image.size()));
  Put32(file, 22);
  return file + image;
}

using CursorFile = testing::Test;

TEST_F(CursorFile, KeepsTheHotspotTheFileGives) {
  const QCursor cursor = app::CursorFromBytes(CursorBytes(16, 3, 11));
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(3, 11));
  EXPECT_EQ(cursor.pixmap().size(), QSize(16, 16));
}

// Type 1 marks an icon, whose two hotspot fields are not used. A 16-pixel square is expected to
// get the centre (8, 8) instead.
TEST_F(CursorFile, AnIconFileHasItsHotspotInTheCentre) {
  EXPECT_EQ(app::CursorFromBytes(CursorBytes(16, 1, 32, 1)).hotSpot(), QPoint(8, 8));
}

// For size 16 the image is 40 + 1024 + 64 = 1128 bytes and the file 1150. Setting the offset's low
// byte to 0x7f gives 127, and 127 + 1128 passes the end. Byte 4 is the low byte of the image
// count, and bytes 22 to 61 hold the bitmap header.
TEST_F(CursorFile, BytesThatAreNoCursorAreAnError) {
  QByteArray wrong_type = CursorBytes(16, 0, 0);
  wrong_type[2] = 3;
  QByteArray past_end = CursorBytes(16, 0, 0);
  past_end[6 + 12] = 0x7f;  // image offset far beyond the file
  QByteArray no_images = CursorBytes(16, 0, 0);
  no_images[4] = 0;
  QByteArray garbage_image = CursorBytes(16, 0, 0);
  garbage_image.replace(22, 40, QByteArray(40, '\x5a'));
  // The cases also cover an empty array, a header that gives no count, and the first 60 bytes of
  // an otherwise valid file.
  const QByteArray cases[] = {QByteArray(),  QByteArray("\0\0\2\0", 4),     wrong_type, past_end, no_images,
                              garbage_image, CursorBytes(16, 0, 0).left(60)};
  int i = 0;
  for (const QByteArray& bytes : cases) EXPECT_THROW(app::CursorFromBytes(bytes), core::Error) << "case " << i++;
}

TEST_F(CursorFile, MissingFileIsAnError) {
  EXPECT_THROW(app::ReadCursorFile(QStringLiteral("/nonexistent/HAND-M.CUR")), core::Error);
}

TEST_F(CursorFile, TheShippedHandPointsWithAnOpaqueFingertip) {
  // PELLARINE_ASSETS is the build's path to the shipped assets. The hand must decode to 32×32
  // pixels.
  const QCursor hand = app::ReadCursorFile(QStringLiteral(PELLARINE_ASSETS "/HAND-M.CUR"));
  const QImage image = hand.pixmap().toImage();
  ASSERT_EQ(image.size(), QSize(32, 32));
  const QPoint hot = hand.hotSpot();
  EXPECT_EQ(qAlpha(image.pixel(hot)), 255) << "hotspot " << hot.x() << "," << hot.y();
  // The tip is the top of the drawing: nothing opaque above the hotspot.
  for (int y = 0; y < hot.y(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

}  // namespace
