// Reads a Windows cursor file (.CUR) into a Qt cursor, keeping the file's hotspot.
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QString>

namespace app {

// The hand cursor beside the program.
inline constexpr char kHandCursorFile[] = "HAND-M.CUR";
// The picture the file list shows while an entry is being moved.
inline constexpr char kDragCursorFile[] = "drag.ico";

// The cursor held in the bytes of a .CUR (or .ICO) file: its first image, with the hotspot the
// file gives (the centre for an icon). Throws core::Error for bytes that are no such file.
QCursor CursorFromBytes(const QByteArray& bytes);

// CursorFromBytes over the file's content; a file that cannot be read throws core::Error.
QCursor ReadCursorFile(const QString& path);

}  // namespace app
